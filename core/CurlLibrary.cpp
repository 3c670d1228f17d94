#include "CurlLibrary.h"

#include <QString>

#include <dlfcn.h>

#include <stdexcept>
#include <type_traits>
#include <variant>

namespace Quorvel::Core {

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

CurlLibrary::CurlLibrary(const char* fileName)
{
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        Fail(u"The HTTP library %1 could not be loaded: %2"_s.arg(QString::fromUtf8(fileName), QString::fromUtf8(dlerror())));
    const auto resolve = [library, fileName](const char* name, auto& function) {
        void* address = dlsym(library, name);
        if (!address)
            Fail(u"The HTTP library %1 lacks the function %2: %3"_s.arg(QString::fromUtf8(fileName), QString::fromUtf8(name),
                                                                       QString::fromUtf8(dlerror())));
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    };
    try {
        resolve("curl_global_init", GlobalInit);
        resolve("curl_global_cleanup", GlobalCleanup);
        resolve("curl_free", Free);

        resolve("curl_easy_init", EasyInit);
        resolve("curl_easy_cleanup", EasyCleanup);
        resolve("curl_easy_reset", EasyReset);
        resolve("curl_easy_setopt", EasySetopt);
        resolve("curl_easy_getinfo", EasyGetinfo);
        resolve("curl_easy_perform", EasyPerform);
        resolve("curl_easy_strerror", EasyStrerror);

        resolve("curl_multi_init", MultiInit);
        resolve("curl_multi_cleanup", MultiCleanup);
        resolve("curl_multi_setopt", MultiSetopt);
        resolve("curl_multi_add_handle", MultiAddHandle);
        resolve("curl_multi_remove_handle", MultiRemoveHandle);
        resolve("curl_multi_perform", MultiPerform);
        resolve("curl_multi_poll", MultiPoll);
        resolve("curl_multi_info_read", MultiInfoRead);

        resolve("curl_url", Url);
        resolve("curl_url_cleanup", UrlCleanup);
        resolve("curl_url_set", UrlSet);
        resolve("curl_url_get", UrlGet);
        resolve("curl_url_strerror", UrlStrerror);

        resolve("curl_slist_append", SlistAppend);
        resolve("curl_slist_free_all", SlistFreeAll);
    } catch (const std::runtime_error&) {
        dlclose(library);
        throw;
    }
}

const CurlLibrary& CurlLibrary::Instance()
{
    static const std::variant<CurlLibrary, std::runtime_error> loaded = []() -> std::variant<CurlLibrary, std::runtime_error> {
        try {
            return CurlLibrary("libcurl.so.4");
        } catch (const std::runtime_error& error) {
            return error;
        }
    }();
    if (const auto* error = std::get_if<std::runtime_error>(&loaded))
        throw *error;
    return std::get<CurlLibrary>(loaded);
}

} // namespace Quorvel::Core
