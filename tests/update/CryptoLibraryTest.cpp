/*
 * Checks that constructing CryptoLibrary loads the named shared library. Otherwise it throws
 * std::runtime_error with the file name and either the loader's message or the function the
 * library lacks.
 */
#include "CryptoLibrary.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using Quorvel::Update::CryptoLibrary;

namespace {

// Returns the exception text, or "loaded" when construction does not throw.
std::string LoadError(const char* fileName)
{
    try {
        CryptoLibrary library(fileName);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "loaded";
}

} // namespace

TEST(CryptoLibrary, LoadsTheSystemsLibraryAndNamesWhatIsMissingOtherwise)
{
    EXPECT_EQ(LoadError("libcrypto.so.3"), "loaded");
    EXPECT_EQ(LoadError("libquorvel-absent.so.3"),
              "The crypto library libquorvel-absent.so.3 could not be loaded: "
              "libquorvel-absent.so.3: cannot open shared object file: No such file or directory");
    const std::string error = LoadError("libc.so.6");
    EXPECT_TRUE(error.starts_with("The crypto library libc.so.6 lacks the function EVP_MD_CTX_new: ")) << error;
}
