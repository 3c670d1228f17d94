/*
 * Checks the text of the std::runtime_error that CurlLibrary throws when it cannot load. One case
 * is a file the dynamic loader cannot open, and the other is a library that opens but lacks curl's
 * functions.
 */
#include "CurlLibrary.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Quorvel::Core;

namespace {

// Returns the message of the error thrown while constructing the library, or "loaded" when
// construction succeeds.
std::string LoadError(const char* fileName)
{
    try {
        CurlLibrary library(fileName);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "loaded";
}

} // namespace

TEST(CurlLibraryTest, AMissingLibraryIsAnErrorNamingItAndTheReason)
{
    EXPECT_EQ(LoadError("libquorvel-absent.so.4"),
              "The HTTP library libquorvel-absent.so.4 could not be loaded: "
              "libquorvel-absent.so.4: cannot open shared object file: No such file or directory");
}

TEST(CurlLibraryTest, ALibraryWithoutCurlsFunctionsIsAnErrorNamingTheFirstMissing)
{
    const std::string error = LoadError("libc.so.6");
    EXPECT_TRUE(error.starts_with("The HTTP library libc.so.6 lacks the function curl_global_init: ")) << error;
    EXPECT_TRUE(error.ends_with("undefined symbol: curl_global_init")) << error;
}
