#pragma once
// WQCurlLibrary: libcurl, loaded when the SDK's transport first sends something. A game
// start pays nothing for it and the thirty libraries under it (TLS, Kerberos, LDAP, SSH):
// the first transfer loads it on the transport's worker thread and initialises it once.
// curl's headers still give the types and constants.
//
// wqCurl() loads it on first call and keeps it for the rest of the process. When it cannot
// be loaded or lacks an entry point, wqCurl() returns null and logs why once ("WQSDK: cannot
// load libcurl ..."); wqCurlError() then says why, and later calls return null at once.

#include <curl/curl.h>

#include <string>

struct WQCurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
};

// The shared object wqCurl() loads.
extern const char* const kWQCurlLibraryFile;

// The loaded and initialised table, or null (logged once) when libcurl cannot be loaded.
const WQCurlLibrary* wqCurl();
// Why wqCurl() returned null; empty while it has not failed.
std::string wqCurlError();

// Fills `out` from the shared object `file` (no global initialisation). False, with the
// reason in `error`, when the file cannot be loaded or lacks an entry point.
bool wqLoadCurlLibrary(const char* file, WQCurlLibrary* out, std::string* error);
