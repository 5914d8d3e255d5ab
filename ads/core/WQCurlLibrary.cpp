/*
 * Binds libcurl's entry points into a table of function pointers and starts the library behind a
 * one-time gate. wqCurl() does both inside a static's initialiser, so threads that arrive
 * meanwhile wait, then share the one result, failure included. wqCurlError() passes the same gate
 * before it reads the reason.
 */
#include "ads/core/WQCurlLibrary.h"

#include "core/base/Log.h"
#include "core/util/SharedLibrary.h"

const char* const kWQCurlLibraryFile = "libcurl.so.4";

namespace {

// Written only while wqCurl()'s static is being initialised, so later reads need no lock.
std::string& loadError() {
    static std::string error;
    return error;
}

}  // namespace

bool wqLoadCurlLibrary(const char* file, WQCurlLibrary* out, std::string* error) {
    ge2d::SharedLibrary library;
    if (!library.open(file, error)) return false;
    // Filled locally first: a failed load leaves the caller's table as it was.
    WQCurlLibrary table;
    library.bind("curl_global_init", &table.global_init);
    library.bind("curl_easy_init", &table.easy_init);
    library.bind("curl_easy_setopt", &table.easy_setopt);
    library.bind("curl_easy_getinfo", &table.easy_getinfo);
    library.bind("curl_easy_cleanup", &table.easy_cleanup);
    library.bind("curl_easy_strerror", &table.easy_strerror);
    library.bind("curl_slist_append", &table.slist_append);
    library.bind("curl_slist_free_all", &table.slist_free_all);
    library.bind("curl_multi_init", &table.multi_init);
    library.bind("curl_multi_cleanup", &table.multi_cleanup);
    library.bind("curl_multi_add_handle", &table.multi_add_handle);
    library.bind("curl_multi_remove_handle", &table.multi_remove_handle);
    library.bind("curl_multi_perform", &table.multi_perform);
    library.bind("curl_multi_poll", &table.multi_poll);
    library.bind("curl_multi_wakeup", &table.multi_wakeup);
    library.bind("curl_multi_info_read", &table.multi_info_read);
    // A missing entry point is reported here, after every name has been bound.
    if (!library.finish(error)) return false;
    *out = table;
    return true;
}

const WQCurlLibrary* wqCurl() {
    static WQCurlLibrary table;
    // A function-local static: loaded and initialised once, whichever worker asks first.
    static const bool loaded = [] {
        if (!wqLoadCurlLibrary(kWQCurlLibraryFile, &table, &loadError())) {
            ge2d::logMessage("WQSDK: %s: no transfers", loadError().c_str());
            return false;
        }
        const CURLcode init = table.global_init(CURL_GLOBAL_DEFAULT);
        if (init != CURLE_OK) {
            loadError() = std::string("cannot start libcurl (") + table.easy_strerror(init) + ")";
            ge2d::logMessage("WQSDK: %s: no transfers", loadError().c_str());
            return false;
        }
        return true;
    }();
    // The table may be filled even when global initialisation failed, so the flag decides, not the
    // pointers.
    return loaded ? &table : nullptr;
}

std::string wqCurlError() {
    // May itself trigger the load.
    return wqCurl() ? std::string() : loadError();
}
