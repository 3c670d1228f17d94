/*
 * Pins down how HttpFileParser reads and writes the text of a single request. A table of inputs
 * fixes how Parse finds the request line and then reads headers, content type and body, including
 * line-end, white-space and case edge cases. Serialize is checked against its exact output layout.
 * Round trips then show which fields survive Parse(Serialize(x)), which the format cannot hold,
 * and that any parsed model comes back unchanged after one more round. The last test reads back
 * the template written into new files.
 */
#include "HttpFileParser.h"

#include "../support/QtPrinters.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

namespace {

using Headers = std::vector<std::pair<QString, QString>>;

// One table row: the input text and every field Parse must produce from it. name is only used to
// label a failing row through SCOPED_TRACE.
struct ParseCase {
    const char* name;
    QString text;
    QString method;
    QString url;
    Headers headers;
    QString contentType;
    QString body;
};

// Copies the headers, in the order the collection yields them, into a plain vector, so that
// EXPECT_EQ compares both the contents and the order.
Headers HeadersOf(const HttpRequestModel& request)
{
    Headers headers;
    for (const auto& entry : request.Headers)
        headers.push_back(entry);
    return headers;
}

// Builds a model field by field. Headers go in through Set in the order given, and that order is
// the one Serialize writes them in, after the Content-Type line.
HttpRequestModel Request(QString method, QString url, Headers headers, QString contentType,
                         std::optional<QString> body)
{
    HttpRequestModel request;
    request.Method = std::move(method);
    request.Url = std::move(url);
    for (auto& [name, value] : headers)
        request.Headers.Set(name, value);
    request.ContentType = std::move(contentType);
    request.Body = std::move(body);
    return request;
}

// The defaults of a fresh model (see HttpModelsTest). A row that expects them shows that the text
// left the field unset.
const QString Json = QStringLiteral("application/json");
const QString Get = QStringLiteral("GET");

} // namespace

TEST(HttpFileParser, ParseTable)
{
    const std::vector<ParseCase> cases = {
        {"empty text", u""_s, Get, u""_s, {}, Json, u""_s},
        {"only comments and blanks", u"### a\n// b\n   \n# c\n"_s, Get, u""_s, {}, Json, u""_s},
        {"full request with CR LF",
         u"### Request\r\nPOST https://x.test/a\r\nContent-Type: text/plain\r\nAccept: */*\r\n\r\nhello\r\nworld\r\n"_s,
         u"POST"_s, u"https://x.test/a"_s, {{u"Accept"_s, u"*/*"_s}}, u"text/plain"_s,
         u"hello\r\nworld"_s},
        {"lone CR line ends", u"PUT http://h\rA: 1\r\rbody\r"_s, u"PUT"_s, u"http://h"_s,
         {{u"A"_s, u"1"_s}}, Json, u"body"_s},
        {"protocol version stays in the URL", u"GET http://h/p HTTP/1.1"_s, Get,
         u"http://h/p HTTP/1.1"_s, {}, Json, u""_s},
        {"tab alone between method and URL", u"GET\thttp://h\nA: 1"_s, Get, u""_s, {}, Json, u""_s},
        {"tab then space splits at the space", u"GET\t http://h"_s, u"GET\t"_s, u"http://h"_s, {},
         Json, u""_s},
        {"two spaces keep one in the URL", u"GET  http://h"_s, Get, u" http://h"_s, {}, Json, u""_s},
        {"lower-case method is no request line", u"get http://h\nA: 1"_s, Get, u""_s, {}, Json, u""_s},
        {"HTTP in capitals is no request line", u"GET HTTP://h"_s, Get, u""_s, {}, Json, u""_s},
        {"request line after skipped lines", u"hello\nGET\thttp://a\nDELETE http://b\nA: 1"_s,
         u"DELETE"_s, u"http://b"_s, {{u"A"_s, u"1"_s}}, Json, u""_s},
        {"indented request line", u"   GET   http://h  "_s, Get, u"  http://h"_s, {}, Json, u""_s},
        {"header line without colon opens the body", u"GET http://h\nnot a header\nA: 1\n  x"_s, Get,
         u"http://h"_s, {}, Json, u"not a header\r\nA: 1\r\n  x"_s},
        {"second request line among headers is a header", u"GET http://a\nPOST http://b\n"_s, Get,
         u"http://a"_s, {{u"POST http"_s, u"//b"_s}}, Json, u""_s},
        {"blank line opens the body", u"GET http://h\n\nA: 1\n"_s, Get, u"http://h"_s, {}, Json,
         u"A: 1"_s},
        {"empty header value", u"GET http://h\nX-Empty:\n"_s, Get, u"http://h"_s,
         {{u"X-Empty"_s, u""_s}}, Json, u""_s},
        {"repeated header keeps first position", u"GET http://h\nA: 1\nB: 2\nA: 3"_s, Get, u"http://h"_s,
         {{u"A"_s, u"3"_s}, {u"B"_s, u"2"_s}}, Json, u""_s},
        {"lower-case content-type sets ContentType", u"GET http://h\ncontent-type: text/xml\n"_s, Get,
         u"http://h"_s, {}, u"text/xml"_s, u""_s},
        {"later Content-Type wins", u"GET http://h\nContent-Type: a/b\nCONTENT-TYPE: c/d"_s, Get,
         u"http://h"_s, {}, u"c/d"_s, u""_s},
        {"header names and values are trimmed", u"GET http://h\n  Name \u00A0:\u2003 value \t\n"_s, Get,
         u"http://h"_s, {{u"Name"_s, u"value"_s}}, Json, u""_s},
        {"empty header name is kept", u"GET http://h\n: v\n"_s, Get, u"http://h"_s,
         {{u""_s, u"v"_s}}, Json, u""_s},
        {"colon in header name cuts it", u"GET http://h\na:b: c\n"_s, Get, u"http://h"_s,
         {{u"a"_s, u"b: c"_s}}, Json, u""_s},
        {"body keeps blank lines, drops comments, keeps indentation",
         u"POST http://h\n\n  first\n\n    second\n  # gone\n// gone\nthird  \n\n"_s, u"POST"_s,
         u"http://h"_s, {}, Json, u"first\r\n\r\n    second\r\nthird"_s},
        {"unicode white space is trimmed", u"\u2028GET http://h\u3000"_s, Get, u"http://h"_s, {}, Json,
         u""_s},
        {"comment among headers", u"GET http://h\n# note: x\nA: 1"_s, Get, u"http://h"_s,
         {{u"A"_s, u"1"_s}}, Json, u""_s},
    };

    // Each row runs under its own name, so a failure names the case, not just the loop.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpRequestModel request = HttpFileParser::Parse(c.text);
        EXPECT_EQ(request.Method, c.method);
        EXPECT_EQ(request.Url, c.url);
        EXPECT_EQ(HeadersOf(request), c.headers);
        EXPECT_EQ(request.ContentType, c.contentType);
        // Parse always yields a body, possibly empty, even for empty text. A fresh model, by
        // contrast, has none.
        ASSERT_TRUE(request.Body.has_value());
        EXPECT_EQ(*request.Body, c.body);
    }
}

TEST(HttpFileParser, SerializeWritesTheFixedLayout)
{
    // The empty content type still gets its Content-Type line, the header with an empty value is
    // still written as "X: ", and the body's own LF line ends are left as they are.
    const HttpRequestModel request = Request(u"POST"_s, u"https://x.test/{{id}}"_s,
                                             {{u"Accept"_s, u"*/*"_s}, {u"X"_s, u""_s}}, u""_s,
                                             u"{\n  \"a\": 1\n}"_s);
    // The layout: a "### Request" line, the request line, Content-Type first, then headers in set
    // order, a blank line, and the body followed by CR LF.
    EXPECT_EQ(HttpFileParser::Serialize(request),
              u"### Request\r\nPOST https://x.test/{{id}}\r\nContent-Type: \r\nAccept: */*\r\nX: \r\n"
              "\r\n{\n  \"a\": 1\n}\r\n"_s);
}

TEST(HttpFileParser, SerializeWritesNoBodySectionForAbsentOrBlankBody)
{
    // An absent body, one of only spaces, and an empty body all produce the same text: no blank
    // separator line and no body section.
    for (const std::optional<QString>& body : {std::optional<QString>(), std::optional<QString>(u"   "_s),
                                               std::optional<QString>(u""_s)}) {
        const HttpRequestModel request = Request(Get, u"http://h"_s, {{u"A"_s, u"1"_s}}, Json, body);
        EXPECT_EQ(HttpFileParser::Serialize(request),
                  u"### Request\r\nGET http://h\r\nContent-Type: application/json\r\nA: 1\r\n"_s);
    }
}

// Cases the format keeps exactly: a URL with leading spaces, because only the first space
// separates it from the method; a CR LF body with an inner blank line; and {{...}} placeholders in
// the URL, the header name and its value.
TEST(HttpFileParser, RoundTripKeepsWhatTheFormatPromises)
{
    // Each model is set up the way Parse would produce it, with a present body and a non-empty
    // content type.
    const std::vector<HttpRequestModel> requests = {
        Request(Get, u"https://h/p"_s, {}, Json, u""_s),
        Request(u"POST"_s, u"http://h"_s, {{u"A"_s, u"1"_s}, {u"b"_s, u"two words"_s}},
                u"text/plain"_s, u"x"_s),
        Request(u"PATCH"_s, u"  https://h"_s, {}, u"application/xml"_s,
                u"<a>\r\n  <b/>\r\n\r\n</a>"_s),
        Request(u"DELETE"_s, u"https://h/{{id}}"_s, {{u"{{name}}"_s, u"{{value}}"_s}}, Json, u""_s),
    };
    for (const HttpRequestModel& request : requests) {
        SCOPED_TRACE(request.Method.toStdString());
        // Compares whole models with HttpRequestModel's equality, so every field counts.
        EXPECT_EQ(HttpFileParser::Parse(HttpFileParser::Serialize(request)), request);
    }
}

TEST(HttpFileParser, RoundTripLosesWhatTheFormatCannotHold)
{
    // A URL without the http prefix is no request line: the text reads as defaults.
    const HttpRequestModel unrecognised =
        HttpFileParser::Parse(HttpFileParser::Serialize(Request(Get, u"{{base}}/x"_s, {}, Json, u"b"_s)));
    // "{{base}}/x" does not start with "http", so no line counts as a request line and the URL and
    // method stay at their defaults.
    EXPECT_EQ(unrecognised.Url, QString());
    EXPECT_EQ(unrecognised.Method, Get);

    // A Content-Type header comes back as the content type, not as a header.
    const HttpRequestModel contentType = HttpFileParser::Parse(HttpFileParser::Serialize(
        Request(Get, u"http://h"_s, {{u"content-TYPE"_s, u"text/csv"_s}}, Json, std::nullopt)));
    // A header named content-TYPE, in any case, is written and read back as the Content-Type line,
    // so it moves into ContentType.
    EXPECT_EQ(contentType.ContentType, u"text/csv"_s);
    // The header list ends up empty, because the only header became the content type.
    EXPECT_TRUE(contentType.Headers.IsEmpty());

    // Body lines that look like comments are dropped; LF inside becomes CR LF.
    const HttpRequestModel body = HttpFileParser::Parse(
        HttpFileParser::Serialize(Request(u"POST"_s, u"http://h "_s, {}, Json, u" a\n# c\nb "_s)));
    // The trailing space after the URL is lost, since the request line is trimmed when read.
    EXPECT_EQ(body.Url, u"http://h"_s);
    // Serialize writes " a\n# c\nb " as it is; Parse then trims the ends, drops "# c" as a comment
    // and joins what remains with CR LF, giving "a\r\nb".
    EXPECT_EQ(*body.Body, u"a\r\nb"_s);
}

TEST(HttpFileParser, ReparsingSerializedTextIsStable)
{
    // Inputs with mixed line ends, a tab between method and URL, padded Content-Type names,
    // repeated content types, header lines without a colon and comment-only bodies.
    const QString texts[] = {
        u""_s,
        u"GET http://h\rA: 1\r\nB: 2\n\rbody\r\n"_s,
        u"GET\thttp://a\nPOST http://b\n  Content-Type : text/plain \n\n # c\n x\n\n y \n"_s,
        u"x\r\r\nPUT  https://h HTTP/1.1\ncontent-type: a\nContent-Type: b\n:v\nbody: 1"_s,
        u"GET http://h\n// comment\n\n\n#c\n\n"_s,
        u"PATCH https://h\nA:1\nB\nC: 3\n"_s,
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const HttpRequestModel once = HttpFileParser::Parse(text);
        // Whatever the first Parse dropped or normalised, the serialized form of its result must
        // read back to that same result.
        EXPECT_EQ(HttpFileParser::Parse(HttpFileParser::Serialize(once)), once);
    }
}

TEST(HttpFileParser, NewFileTemplateReadsBackAsTheSampleRequest)
{
    // The file name passed in becomes the text of the first comment line.
    const QString text = HttpFileParser::NewFileTemplate(u"login.http"_s);
    // The template's text uses LF line ends only.
    EXPECT_TRUE(text.startsWith(u"### login.http\nGET https://"_s));
    EXPECT_TRUE(text.endsWith(u"/json\n"_s));
    EXPECT_FALSE(text.contains(u'\r'));
    // Exactly two line ends: the comment line, then a GET line whose URL ends in "/json".
    EXPECT_EQ(text.count(u'\n'), 2);

    const HttpRequestModel request = HttpFileParser::Parse(text);
    EXPECT_EQ(request.Method, Get);
    EXPECT_TRUE(request.Url.startsWith(u"https://"_s));
    EXPECT_TRUE(request.Url.endsWith(u"/json"_s));
    EXPECT_TRUE(request.Headers.IsEmpty());
    EXPECT_EQ(request.ContentType, Json);
    // No body lines follow the request line, so the parsed body is present but empty.
    EXPECT_EQ(*request.Body, QString());
}
