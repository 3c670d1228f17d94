#include "CryptoLibrary.h"

#include "Fail.h"

#include <dlfcn.h>

#include <type_traits>
#include <variant>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

CryptoLibrary::CryptoLibrary(const char* fileName)
{
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        Fail(u"The crypto library %1 could not be loaded: %2"_s.arg(QString::fromUtf8(fileName), QString::fromUtf8(dlerror())));
    const auto resolve = [library, fileName](const char* name, auto& function) {
        void* address = dlsym(library, name);
        if (!address) {
            const QString error = QString::fromUtf8(dlerror());
            dlclose(library);
            Fail(u"The crypto library %1 lacks the function %2: %3"_s.arg(QString::fromUtf8(fileName), QString::fromUtf8(name), error));
        }
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    };
    resolve("EVP_MD_CTX_new", MdCtxNew);
    resolve("EVP_MD_CTX_free", MdCtxFree);
    resolve("EVP_sha256", Sha256);
    resolve("EVP_DigestInit_ex", DigestInitEx);
    resolve("EVP_DigestUpdate", DigestUpdate);
    resolve("EVP_DigestFinal_ex", DigestFinalEx);
    resolve("EVP_DigestVerifyInit", DigestVerifyInit);
    resolve("EVP_DigestVerify", DigestVerify);
    resolve("d2i_PUBKEY", D2iPubkey);
    resolve("EVP_PKEY_get_base_id", PkeyGetBaseId);
    resolve("EVP_PKEY_free", PkeyFree);
}

const CryptoLibrary& CryptoLibrary::Instance()
{
    static const std::variant<CryptoLibrary, std::runtime_error> loaded = []() -> std::variant<CryptoLibrary, std::runtime_error> {
        try {
            return CryptoLibrary("libcrypto.so.3");
        } catch (const std::runtime_error& error) {
            return error;
        }
    }();
    if (const auto* error = std::get_if<std::runtime_error>(&loaded))
        throw *error;
    return std::get<CryptoLibrary>(loaded);
}

} // namespace Quorvel::Update
