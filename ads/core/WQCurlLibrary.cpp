#include "ads/core/WQCurlLibrary.h"

#include <dlfcn.h>

#include "core/base/Log.h"

const char* const kWQCurlLibraryFile = "libcurl.so.4";

namespace {

std::string& loadError() {
    static std::string error;
    return error;
}

template <typename F>
void bind(void* handle, const char* name, F* slot, std::string* missing) {
    *slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!*slot && missing->empty()) *missing = name;
}

}  // namespace

bool wqLoadCurlLibrary(const char* file, WQCurlLibrary* out, std::string* error) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        *error = std::string("cannot load ") + file + " (" + (why ? why : "unknown reason") + ")";
        return false;
    }
    WQCurlLibrary table;
    std::string missing;
    bind(handle, "curl_global_init", &table.global_init, &missing);
    bind(handle, "curl_easy_init", &table.easy_init, &missing);
    bind(handle, "curl_easy_setopt", &table.easy_setopt, &missing);
    bind(handle, "curl_easy_getinfo", &table.easy_getinfo, &missing);
    bind(handle, "curl_easy_cleanup", &table.easy_cleanup, &missing);
    bind(handle, "curl_easy_strerror", &table.easy_strerror, &missing);
    bind(handle, "curl_slist_append", &table.slist_append, &missing);
    bind(handle, "curl_slist_free_all", &table.slist_free_all, &missing);
    bind(handle, "curl_multi_init", &table.multi_init, &missing);
    bind(handle, "curl_multi_cleanup", &table.multi_cleanup, &missing);
    bind(handle, "curl_multi_add_handle", &table.multi_add_handle, &missing);
    bind(handle, "curl_multi_remove_handle", &table.multi_remove_handle, &missing);
    bind(handle, "curl_multi_perform", &table.multi_perform, &missing);
    bind(handle, "curl_multi_poll", &table.multi_poll, &missing);
    bind(handle, "curl_multi_wakeup", &table.multi_wakeup, &missing);
    bind(handle, "curl_multi_info_read", &table.multi_info_read, &missing);
    if (!missing.empty()) {
        *error = std::string("cannot load ") + file + " (it has no " + missing + ")";
        dlclose(handle);
        return false;
    }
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
    return loaded ? &table : nullptr;
}

std::string wqCurlError() {
    return wqCurl() ? std::string() : loadError();
}
