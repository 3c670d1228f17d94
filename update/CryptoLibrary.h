#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace Quorvel::Update {

// The OpenSSL functions that check a release's Ed25519 signature, found at
// run time rather than linked: loading libcrypto takes milliseconds, which a
// start then does not pay unless it checks a package. Hashes are Qt's. Each is named after its OpenSSL
// function without the "EVP_" prefix, in PascalCase.
class CryptoLibrary {
public:
    // Loads fileName and resolves every function; throws std::runtime_error
    // when either fails.
    explicit CryptoLibrary(const char* fileName);

    // The process's copy of "libcrypto.so.3", loaded by the first call. A
    // failure is kept: that call and every later one throw the same error.
    static const CryptoLibrary& Instance();

    decltype(&EVP_MD_CTX_new) MdCtxNew = nullptr;
    decltype(&EVP_MD_CTX_free) MdCtxFree = nullptr;
    decltype(&EVP_DigestVerifyInit) DigestVerifyInit = nullptr;
    decltype(&EVP_DigestVerify) DigestVerify = nullptr;
    decltype(&d2i_PUBKEY) D2iPubkey = nullptr;
    decltype(&EVP_PKEY_get_base_id) PkeyGetBaseId = nullptr;
    decltype(&EVP_PKEY_free) PkeyFree = nullptr;
};

} // namespace Quorvel::Update
