/*
 * Checks RequestUrl. IsPlain picks out URLs that can be taken without libcurl. Parse runs
 * libcurl's URL parser through a CurlLibrary and returns the normalised URL, or throws the
 * parser's own message. The first test holds IsPlain to a table and makes libcurl parse every URL
 * that is called plain. The second pins two normalisations and one error.
 */
#include "RequestUrl.h"

#include "CurlLibrary.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quorvel::Core;

// A plain URL may be sent before libcurl has loaded and is parsed later, so
// libcurl's parser must take every URL called plain.
TEST(RequestUrlTest, PlainUrlsAreTheOnesLibcurlIsSureToTake)
{
    // A false row only means the URL is not plain; libcurl may still accept it. For that reason
    // only the true rows are parsed.
    const struct {
        const char* Url;
        bool Plain;
    } cases[] = {
        {"http://localhost", true},
        {"https://api.example.com/v1/items?id=7&sort=desc#top", true},
        {"http://127.0.0.1:8080/a/../b/./c", true},
        {"https://my_host-1.local:65535/%7Bid%7D?q=%C3%A9", true},
        {"http://x.y:1/", true},
        {"http://0.0.0.0/", true},
        {"http://a#b#c", true},
        {"http://example.com?", true},
        // Left to the parser itself, loaded first.
        {"http://", false},
        {"https://:80/", false},
        {"http://example.com:0/", false},
        {"http://example.com:65536/", false},
        {"http://example.com:080/", false},
        {"http://example.com:/", false},
        {"http://example.com:8o/", false},
        {"http://user:pw@example.com/", false},
        {"http://[::1]:8080/", false},
        {"http://b\xC3\xBC" "cher.de/", false},
        {"http://exa%20mple.com/", false},
        {"http://256.1.1.1/", false},
        {"http://1.2.3/", false},
        {"http://010.1.1.1/", false},
        {"http://0x7f.1/", true},
        {"http://123/", false},
        {"HTTP://example.com/", false},
        {"ftp://example.com/", false},
        {"https://example.com/a b", false},
        {"https://example.com/a%zz", false},
        {"https://example.com/a%4", false},
        {"https://example.com/{x}", false},
        {"https://example.com/\x7F", false},
    };
    // This is the shared CurlLibrary whose parser Parse calls below.
    const CurlLibrary& curl = CurlLibrary::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(RequestUrl::IsPlain(c.Url), c.Plain);
        if (c.Plain) {
            EXPECT_NO_THROW(RequestUrl::Parse(curl, c.Url));
        }
    }
    // Length alone also decides: a path of 65,000 letters is still plain, and one of 70,000 is
    // not.
    const auto withPath = [](qsizetype length) { return QByteArray("http://h/").append(QByteArray(length, 'a')); };
    EXPECT_TRUE(RequestUrl::IsPlain(withPath(65'000)));
    EXPECT_FALSE(RequestUrl::IsPlain(withPath(70'000)));
}

TEST(RequestUrlTest, ParseGivesTheNormalisedUrlOrTheParsersMessage)
{
    const CurlLibrary& curl = CurlLibrary::Instance();
    // The parser folds away ".." with the segment before it, and gives an empty path a "/".
    EXPECT_EQ(RequestUrl::Parse(curl, "http://127.0.0.1:8080/a/../b?x"), "http://127.0.0.1:8080/b?x");
    EXPECT_EQ(RequestUrl::Parse(curl, "https://example.com"), "https://example.com/");
    try {
        RequestUrl::Parse(curl, "https://");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // The message must equal libcurl's own text for CURLUE_NO_HOST, so Parse passes the
        // parser's error through unchanged.
        EXPECT_STREQ(error.what(), curl.UrlStrerror(CURLUE_NO_HOST));
    }
}
