/*
 * Binds each CryptoLibrary function pointer to its OpenSSL symbol in a library loaded at run time,
 * and gives the process one shared instance through LoadOnce.
 */
#include "CryptoLibrary.h"

#include "SharedLibrary.h"

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

CryptoLibrary::CryptoLibrary(const char* fileName)
{
    Core::SharedLibrary library(fileName, u"crypto library"_s);
    library.Resolve("EVP_MD_CTX_new", MdCtxNew);
    library.Resolve("EVP_MD_CTX_free", MdCtxFree);
    library.Resolve("EVP_DigestVerifyInit", DigestVerifyInit);
    library.Resolve("EVP_DigestVerify", DigestVerify);
    library.Resolve("d2i_PUBKEY", D2iPubkey);
    library.Resolve("EVP_PKEY_get_base_id", PkeyGetBaseId);
    library.Resolve("EVP_PKEY_free", PkeyFree);
    library.Keep();
}

const CryptoLibrary& CryptoLibrary::Instance()
{
    // Version 3 of libcrypto, the series that has EVP_PKEY_get_base_id.
    return Core::SharedLibrary::LoadOnce<CryptoLibrary>("libcrypto.so.3");
}

} // namespace Quorvel::Update
