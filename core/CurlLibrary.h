#pragma once

#include <curl/curl.h>

namespace Quorvel::Core {

// The libcurl functions that the sender and the update downloads call, found at run time rather than
// linked: libcurl and its dependencies (OpenSSL, nghttp2, Kerberos, LDAP ...)
// then cost nothing until the first send. Each is named after its libcurl
// function without the "curl_" prefix. The library stays loaded for the life
// of the process, since the exit-time clean-up still calls into it.
class CurlLibrary {
public:
    // Loads fileName and resolves every function; throws std::runtime_error
    // with the message the user sees when either fails.
    explicit CurlLibrary(const char* fileName);

    // The process's copy of "libcurl.so.4", loaded by the first call. A
    // failure is kept: that call and every later one throw the same error.
    // Safe from any thread: a call while another thread loads waits for it.
    static const CurlLibrary& Instance();
    // Whether Instance() would return (or throw) at once.
    static bool IsLoaded();

    decltype(&curl_global_init) GlobalInit = nullptr;
    decltype(&curl_global_cleanup) GlobalCleanup = nullptr;
    decltype(&curl_free) Free = nullptr;

    decltype(&curl_easy_init) EasyInit = nullptr;
    decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
    decltype(&curl_easy_reset) EasyReset = nullptr;
    decltype(&curl_easy_setopt) EasySetopt = nullptr;
    decltype(&curl_easy_getinfo) EasyGetinfo = nullptr;
    decltype(&curl_easy_perform) EasyPerform = nullptr;
    decltype(&curl_easy_strerror) EasyStrerror = nullptr;

    decltype(&curl_multi_init) MultiInit = nullptr;
    decltype(&curl_multi_cleanup) MultiCleanup = nullptr;
    decltype(&curl_multi_setopt) MultiSetopt = nullptr;
    decltype(&curl_multi_add_handle) MultiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) MultiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) MultiPerform = nullptr;
    decltype(&curl_multi_poll) MultiPoll = nullptr;
    decltype(&curl_multi_info_read) MultiInfoRead = nullptr;

    decltype(&curl_url) Url = nullptr;
    decltype(&curl_url_cleanup) UrlCleanup = nullptr;
    decltype(&curl_url_set) UrlSet = nullptr;
    decltype(&curl_url_get) UrlGet = nullptr;
    decltype(&curl_url_strerror) UrlStrerror = nullptr;

    decltype(&curl_slist_append) SlistAppend = nullptr;
    decltype(&curl_slist_free_all) SlistFreeAll = nullptr;
};

} // namespace Quorvel::Core
