/*
 * Loads libcurl by file name at run time and stores each resolved entry point in the member of the
 * same name. Instance keeps one such object per process through SharedLibrary.
 */
#include "CurlLibrary.h"

#include "SharedLibrary.h"

using namespace Qt::StringLiterals;

namespace Quorvel::Core {

namespace {

// The only file name Instance tries; no other name is attempted.
constexpr const char* FileName = "libcurl.so.4";

} // namespace

CurlLibrary::CurlLibrary(const char* fileName)
{
    // A failure to load or resolve throws from here, so no constructed object keeps a null member.
    SharedLibrary library(fileName, u"HTTP library"_s);
    library.Resolve("curl_global_init", GlobalInit);
    library.Resolve("curl_global_cleanup", GlobalCleanup);
    library.Resolve("curl_free", Free);

    library.Resolve("curl_easy_init", EasyInit);
    library.Resolve("curl_easy_cleanup", EasyCleanup);
    library.Resolve("curl_easy_reset", EasyReset);
    library.Resolve("curl_easy_setopt", EasySetopt);
    library.Resolve("curl_easy_getinfo", EasyGetinfo);
    library.Resolve("curl_easy_perform", EasyPerform);
    library.Resolve("curl_easy_strerror", EasyStrerror);

    library.Resolve("curl_multi_init", MultiInit);
    library.Resolve("curl_multi_cleanup", MultiCleanup);
    library.Resolve("curl_multi_setopt", MultiSetopt);
    library.Resolve("curl_multi_add_handle", MultiAddHandle);
    library.Resolve("curl_multi_remove_handle", MultiRemoveHandle);
    library.Resolve("curl_multi_perform", MultiPerform);
    library.Resolve("curl_multi_poll", MultiPoll);
    library.Resolve("curl_multi_info_read", MultiInfoRead);

    library.Resolve("curl_url", Url);
    library.Resolve("curl_url_cleanup", UrlCleanup);
    library.Resolve("curl_url_set", UrlSet);
    library.Resolve("curl_url_get", UrlGet);
    library.Resolve("curl_url_strerror", UrlStrerror);

    library.Resolve("curl_slist_append", SlistAppend);
    library.Resolve("curl_slist_free_all", SlistFreeAll);
    // Reached only after every name above has resolved, because any failure throws first.
    library.Keep();
}

const CurlLibrary& CurlLibrary::Instance()
{
    // The first call builds the object from FileName; later calls return that same object, or
    // throw its stored error.
    return SharedLibrary::LoadOnce<CurlLibrary>(FileName);
}

bool CurlLibrary::IsLoaded()
{
    return SharedLibrary::IsLoaded<CurlLibrary>();
}

} // namespace Quorvel::Core
