/*
 * Drives HttpService::SendRequestAsync against local test servers and checks the HttpResponseModel
 * that each returned future yields. One service is shared by all the sends in a test. Some tests
 * therefore depend on what earlier sends left behind, such as a reused connection or the state
 * after a failure. The time-out and the CA file are process-wide settings changed through testing
 * hooks, so the fixture restores them after each test. The tests cover what is refused before
 * sending, the exact bytes the server receives, target encoding, how responses are recorded, large
 * and streamed bodies, size limits, redirects, TLS, proxies, time-outs, cancellation and
 * connection reuse.
 */
#include "HttpService.h"

#include "CancellationTokenSource.h"
#include "CurlLibrary.h"
#include "EnvironmentVariable.h"
#include "ProcessMemory.h"
#include "TestConnectProxy.h"
#include "TestHttpServer.h"

#include "../support/QtPrinters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Time-out and cancellation end in this same message, so tests compare against it without telling
// the two apart.
const QString Cancelled = u"Request timed out or was cancelled."_s;

// The model keeps its default headers and content type. body stays nullopt unless given, and an
// absent body and an empty string behave differently for methods that define a body.
HttpRequestModel MakeRequest(const QString& method, const QString& url, std::optional<QString> body = std::nullopt)
{
    HttpRequestModel request;
    request.Method = method;
    request.Url = url;
    request.Body = std::move(body);
    return request;
}

// Runs the event loop until the send completes, for at most half a minute so
// that a hanging send fails the test instead of the run (the sanitizer
// build on a busy machine needs the margin).
HttpResponseModel Await(QFuture<HttpResponseModel> future)
{
    // A request refused while being built completes its future before SendRequestAsync returns, so
    // no loop is needed then.
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<HttpResponseModel> watcher;
        // Ends the loop when the future finishes, whether with a response or an error record.
        QObject::connect(&watcher, &QFutureWatcher<HttpResponseModel>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        // The deadline belongs to the loop object, so it cannot fire into a later loop once this
        // one has gone.
        QTimer::singleShot(30s, &loop, &QEventLoop::quit);
        // Checked again because the future may have finished after the first check; the loop would
        // then only end at the deadline.
        if (!future.isFinished())
            loop.exec();
    }
    EXPECT_TRUE(future.isFinished()) << "the send did not complete";
    // QFuture::result blocks until a result exists, so an unfinished future gets an empty record
    // instead, and the caller's checks fail with readable values.
    return future.isFinished() ? future.result() : HttpResponseModel();
}

// Content-Length is taken from the body, so the client never has to wait for a close; Ok() sends
// "Content-Length: 2" and then "ok".
QByteArray Ok(const QByteArray& body = "ok")
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// An empty body with Content-Length 0, so the client can follow at once. The reason phrase is
// "Moved" whatever the status.
QByteArray Redirect(int status, const QByteArray& location)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

// The target of a request, from its request line.
QByteArray Target(const QByteArray& request)
{
    // The second space-separated field, so "GET /a HTTP/1.1" gives "/a"; value() returns an empty
    // array when that field is missing.
    return request.split(' ').value(1);
}

// Every failure must carry no response data at all. ErrorMessage and DurationMs are checked by the
// caller.
void ExpectFailedRecord(const HttpResponseModel& response)
{
    EXPECT_EQ(response.StatusCode, 0);
    EXPECT_EQ(response.StatusText, QString());
    EXPECT_TRUE(response.Headers.IsEmpty());
    EXPECT_EQ(response.Body, QString());
    EXPECT_EQ(response.SizeBytes, 0);
}

class HttpServiceTest : public ::testing::Test {
protected:
    // The testing hooks set static state that outlives the test, so both are reset here, even when
    // the test failed halfway.
    void TearDown() override
    {
        HttpService::SetTimeoutForTesting(HttpService::DefaultTimeout);
        HttpService::SetCaFileForTesting(QString());
    }

    // Sends on the fixture's shared service and waits up to half a minute for the record.
    HttpResponseModel Send(const HttpRequestModel& request, CancellationToken token = {})
    {
        return Await(_service.SendRequestAsync(request, token));
    }

    QByteArray HostLine(const TestHttpServer& server) const
    {
        return "Host: 127.0.0.1:" + QByteArray::number(server.Port()) + "\r\n";
    }

    TestHttpServer _server;
    // Lives as long as the test, so sends within one test share its connections and any state left
    // by earlier outcomes.
    HttpService _service;
};

} // namespace

TEST(HttpServiceVerifyUrlTest, AddsHttpsUnlessTheUrlBeginsWithAnExactScheme)
{
    const std::pair<QString, QString> cases[] = {
        {u"http://example.com/a"_s, u"http://example.com/a"_s},
        {u"https://example.com"_s, u"https://example.com"_s},
        {u"example.com/path"_s, u"https://example.com/path"_s},
        {u"localhost:8080"_s, u"https://localhost:8080"_s},
        {u"HTTP://example.com"_s, u"https://HTTP://example.com"_s},
        {u" http://example.com"_s, u"https:// http://example.com"_s},
        {QString(), u"https://"_s},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(HttpService::VerifyUrl(url), expected) << url.toStdString();
}

// Any failure while the request is built ends in a record, not only those
// the sender raises itself: here memory runs out for a large body.
TEST_F(HttpServiceTest, RunningOutOfMemoryWhileBuildingEndsInARecord)
{
#if defined(__SANITIZE_ADDRESS__)
    // The test stops here under the sanitizer; the rest runs only in other builds.
    GTEST_SKIP() << "the sanitizer's allocator cannot run under an address-space limit";
#endif
    // The threadsafe style re-runs the test binary for the child instead of only forking, which a
    // process that already has threads needs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString url = _server.Url();
    const auto sendUnderLimit = [this, &url] {
        // The body is allocated before the limit is set, so its pages already count in the size
        // read from statm.
        const QString body(64 * 1024 * 1024, u'x');
        // Loads libcurl before the limit, so that only the body's copy fails.
        CurlLibrary::Instance();
        QFile statm(u"/proc/self/statm"_s);
        statm.open(QIODevice::ReadOnly);
        // The first field of statm is the program's total size in pages; multiplied by the page
        // size it gives the bytes of address space in use.
        const rlim_t used = statm.readAll().split(' ').value(0).toULongLong() * sysconf(_SC_PAGESIZE);
        // The soft limit leaves 96 MiB above the current use and the hard limit stays unlimited;
        // the child exits afterwards, so no other test runs under it.
        const rlimit limit{used + 96 * 1024 * 1024, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        const QFuture<HttpResponseModel> future = _service.SendRequestAsync(MakeRequest(u"POST"_s, url, body), {});
        // Only a record that is ready at once counts. A pending future counts as no record,
        // printed as "(no record)".
        const std::optional<QString> error = future.isFinished() ? future.result().ErrorMessage : std::nullopt;
        std::fprintf(stderr, "%s\n", qPrintable(error.value_or(u"(no record)"_s)));
        // _Exit ends the child without running destructors or exit handlers. It exits with 0 only
        // for an error that has the prefix and something after it; "Network Error: " is 15
        // characters.
        std::_Exit(error && error->startsWith(u"Network Error: "_s) && error->size() > 15 ? 0 : 1);
    };
    // The child must exit with 0, and its stderr must also contain the prefix it printed.
    EXPECT_EXIT(sendUnderLimit(), ::testing::ExitedWithCode(0), "Network Error: ");
}

// The program may end while the client's thread is still loading libcurl,
// as when the window is closed as soon as it shows.
TEST(HttpServiceExitTest, TheProgramEndsCleanlyWhileTheClientStillLoads)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Prepare begins loading on the client's thread, and exit runs static destructors while that
    // may still be under way. The child must exit with 0; the empty pattern accepts any output.
    EXPECT_EXIT(
        {
            HttpService::Prepare();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Requests that cannot be built fail before anything is sent, and the result
// is complete when the call returns.
TEST_F(HttpServiceTest, UnbuildableRequestsFailAtOnceWithoutContactingTheServer)
{
    // A request that must be refused, with the exact message of its record.
    struct Case {
        HttpRequestModel Request;
        QString Error;
    };
    const QString url = _server.Url(u"/x"_s);
    auto withHeader = [&](const QString& value) {
        HttpRequestModel request = MakeRequest(u"GET"_s, url);
        request.Headers.Set(u"X-Value"_s, value);
        return request;
    };
    auto withType = [&](const QString& type) {
        HttpRequestModel request = MakeRequest(u"POST"_s, url, u"{}"_s);
        request.ContentType = type;
        return request;
    };
    // Refused before anything goes out: an empty URL, a space inside the host, methods that are
    // empty, blank or contain a space or CR LF, and media types that are empty, lack a slash or a
    // type, or carry parameters such as a charset.
    const Case cases[] = {
        {MakeRequest(u"GET"_s, QString()), u"Network Error: No host part in the URL"_s},
        {MakeRequest(u"GET"_s, u"http://exa mple.com/"_s), u"Network Error: Bad hostname"_s},
        {MakeRequest(QString(), url), u"Network Error: \"\" is not a valid HTTP method."_s},
        {MakeRequest(u"  "_s, url), u"Network Error: \"  \" is not a valid HTTP method."_s},
        {MakeRequest(u"GE T"_s, url), u"Network Error: \"GE T\" is not a valid HTTP method."_s},
        {MakeRequest(u"GET\r\nX: y"_s, url), u"Network Error: \"GET\r\nX: y\" is not a valid HTTP method."_s},
        {withType(QString()), u"Network Error: \"\" is not a valid media type."_s},
        {withType(u"application"_s), u"Network Error: \"application\" is not a valid media type."_s},
        {withType(u"text/plain; charset=latin1"_s), u"Network Error: \"text/plain; charset=latin1\" is not a valid media type."_s},
        {withType(u"/json"_s), u"Network Error: \"/json\" is not a valid media type."_s},
    };
    for (const Case& c : cases) {
        const QFuture<HttpResponseModel> future = _service.SendRequestAsync(c.Request, {});
        // Refusals must be synchronous: the future is already finished when the call returns.
        ASSERT_TRUE(future.isFinished()) << c.Error.toStdString();
        const HttpResponseModel response = future.result();
        EXPECT_EQ(response.ErrorMessage, c.Error);
        ExpectFailedRecord(response);
        // Even a refusal records a duration, which is zero or more.
        EXPECT_GE(response.DurationMs, 0);
    }

    const QString injected = u"Network Error: The value of the header \"X-Value\" holds a line break, a NUL or a "
                             "non-ASCII character, which cannot be sent."_s;
    // CR LF, a lone LF, a lone CR, an embedded NUL and a non-ASCII letter each refuse the whole
    // request with one message naming the header.
    for (const QString& value : {u"a\r\nX-Injected: 1"_s, u"a\nb"_s, u"a\rb"_s, QString(u"a\0b"_s), u"caf\u00E9"_s}) {
        const QFuture<HttpResponseModel> future = _service.SendRequestAsync(withHeader(value), {});
        ASSERT_TRUE(future.isFinished());
        EXPECT_EQ(future.result().ErrorMessage, injected);
    }
    // A short wait lets any connection attempt reach the server before the count of zero is
    // checked.
    QTest::qWait(20);
    EXPECT_EQ(_server.ConnectionCount(), 0);
}

// The server must see Host, the request's own headers that may be sent, and a
// body with its type and length when one goes out: no header of the client's.
TEST_F(HttpServiceTest, ServerReceivesExactlyTheRequestsOwnBytes)
{
    // One canned answer for every request in this test.
    _server.Respond(Ok());
    struct Case {
        HttpRequestModel Request;
        QByteArray Expected;
    };
    const QString url = _server.Url(u"/path?q=1"_s);
    const QByteArray host = HostLine(_server);

    // GET does not send its body "ignored". The headers content-TYPE, "Bad Name" (which has a
    // space), Content-Length and Expires do not go out. Empty, blank and tab-only values are
    // written as the bare name and a colon. An inner tab survives, and the rest keep their order.
    HttpRequestModel headers = MakeRequest(u"GET"_s, url, u"ignored"_s);
    headers.Headers.Set(u"X-First"_s, u"1"_s);
    headers.Headers.Set(u"content-TYPE"_s, u"text/html"_s);
    headers.Headers.Set(u"Bad Name"_s, u"dropped"_s);
    headers.Headers.Set(u"Content-Length"_s, u"99"_s);
    headers.Headers.Set(u"Expires"_s, u"0"_s);
    headers.Headers.Set(u"X-Empty"_s, QString());
    headers.Headers.Set(u"Accept"_s, u"text/plain"_s);
    headers.Headers.Set(u"Authorization"_s, u"Bearer t\tk"_s);
    headers.Headers.Set(u"X-Blank"_s, u"   "_s);
    headers.Headers.Set(u"X-Tab"_s, u"\t"_s);

    // The model's ContentType wins over a Content-Type header and gets "; charset=utf-8" added.
    // "café" encodes to 5 bytes of UTF-8, hence Content-Length 5.
    HttpRequestModel typed = MakeRequest(u"PUT"_s, url, u"caf\u00E9"_s);
    typed.ContentType = u"text/plain"_s;
    typed.Headers.Set(u"Content-Type"_s, u"text/html"_s);

    // Past the sizes at which libcurl would otherwise add "Expect: 100-continue".
    const QString large(1536 * 1024, u'x');
    // The method check is case-sensitive: lower-case "get" sends its body, while GET drops one. A
    // body of only spaces goes out as it is (length 3). POST, PUT and PATCH with an empty or
    // absent body announce Content-Length 0 with no type. DELETE with a body and PURGE send only
    // the head. The large PATCH body is 1536 KiB, that is 1,572,864 bytes.
    const Case cases[] = {
        {headers,
         "GET /path?q=1 HTTP/1.1\r\n" + host
             + "X-First: 1\r\nX-Empty:\r\nAccept: text/plain\r\nAuthorization: Bearer t\tk\r\nX-Blank:\r\nX-Tab:\r\n\r\n"},
        {MakeRequest(u"POST"_s, url, u"{}"_s),
         "POST /path?q=1 HTTP/1.1\r\n" + host
             + "Content-Type: application/json; charset=utf-8\r\nContent-Length: 2\r\n\r\n{}"},
        {MakeRequest(u"POST"_s, url, u"   "_s),
         "POST /path?q=1 HTTP/1.1\r\n" + host
             + "Content-Type: application/json; charset=utf-8\r\nContent-Length: 3\r\n\r\n   "},
        // Methods that define a body announce an empty one.
        {MakeRequest(u"POST"_s, url, QString(u""_s)), "POST /path?q=1 HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n"},
        {MakeRequest(u"POST"_s, url), "POST /path?q=1 HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n"},
        {MakeRequest(u"PUT"_s, url), "PUT /path?q=1 HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n"},
        {MakeRequest(u"PATCH"_s, url, QString(u""_s)), "PATCH /path?q=1 HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n"},
        {MakeRequest(u"DELETE"_s, url, u"{}"_s), "DELETE /path?q=1 HTTP/1.1\r\n" + host + "\r\n"},
        {MakeRequest(u"PURGE"_s, url), "PURGE /path?q=1 HTTP/1.1\r\n" + host + "\r\n"},
        {MakeRequest(u"get"_s, url, u"{}"_s),
         "get /path?q=1 HTTP/1.1\r\n" + host
             + "Content-Type: application/json; charset=utf-8\r\nContent-Length: 2\r\n\r\n{}"},
        {typed,
         "PUT /path?q=1 HTTP/1.1\r\n" + host
             + "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n\r\ncaf\xC3\xA9"},
        {MakeRequest(u"PATCH"_s, url, large),
         "PATCH /path?q=1 HTTP/1.1\r\n" + host
             + "Content-Type: application/json; charset=utf-8\r\nContent-Length: 1572864\r\n\r\n" + large.toLatin1()},
    };
    for (const Case& c : cases) {
        // Counting requests before and after each send shows that each send reaches the server
        // exactly once.
        const qsizetype before = _server.Requests().size();
        const HttpResponseModel response = Send(c.Request);
        EXPECT_EQ(response.ErrorMessage, std::nullopt);
        EXPECT_EQ(response.StatusCode, 200);
        ASSERT_EQ(_server.Requests().size(), before + 1);
        // The whole request, head and body, must match byte for byte.
        EXPECT_EQ(_server.Requests().last(), c.Expected);
    }
}

// What may not stand in a request target is percent-encoded once, in upper
// case; an escape already written stays as it is.
TEST_F(HttpServiceTest, RequestTargetsAreEncodedOnce)
{
    _server.Respond(Ok());
    // A space becomes %20 and é its UTF-8 %C3%A9. Braces, quotes, |, ^, \, `, < and > are escaped,
    // but : and [ ] stay. A % not followed by two hex digits becomes %25, so %41 stays while %zz
    // becomes %25zz and a trailing %4 becomes %254. A lower-case %2f stays lower-case, tab and DEL
    // are escaped, the fragment is dropped, and a query alone gets a leading "/".
    const std::pair<QString, QByteArray> cases[] = {
        {u"/a b/\u00E9?q=a b"_s, "/a%20b/%C3%A9?q=a%20b"},
        {u"/search?q={\"a\":[1]}"_s, "/search?q=%7B%22a%22:[1]%7D"},
        {u"/{{id}}/items"_s, "/%7B%7Bid%7D%7D/items"},
        {u"/a|b^c\\d`e<f>"_s, "/a%7Cb%5Ec%5Cd%60e%3Cf%3E"},
        {u"/100%?x=%41%zz%4"_s, "/100%25?x=%41%25zz%254"},
        {u"/already%20encoded%2fpath%C3%A9"_s, "/already%20encoded%2fpath%C3%A9"},
        {u"/tab\there\u007F"_s, "/tab%09here%7F"},
        {u"/page?a=1#section 2"_s, "/page?a=1"},
        {u"?only=query"_s, "/?only=query"},
    };
    for (const auto& [target, expected] : cases) {
        SCOPED_TRACE(target.toStdString());
        const qsizetype before = _server.Requests().size();
        const HttpResponseModel response = Send(MakeRequest(u"GET"_s, _server.Url(QString()) + target));
        EXPECT_EQ(response.ErrorMessage, std::nullopt);
        ASSERT_EQ(_server.Requests().size(), before + 1);
        // Only the request line is compared: the text up to the first CR LF.
        EXPECT_EQ(_server.Requests().last().left(_server.Requests().last().indexOf("\r\n")), "GET " + expected + " HTTP/1.1");
    }
}

TEST_F(HttpServiceTest, HeadDoesNotWaitForTheAnnouncedBody)
{
    // A declared 3 GiB body, past the limit that fails a GET in the hostile cases, but HEAD has no
    // body to wait for.
    _server.Respond("HTTP/1.1 200 OK\r\nContent-Length: 3221225472\r\n\r\n");
    const HttpResponseModel response = Send(MakeRequest(u"HEAD"_s, _server.Url(), u"{}"_s));
    EXPECT_EQ(response.ErrorMessage, std::nullopt);
    EXPECT_EQ(response.StatusCode, 200);
    // Nothing follows a HEAD response, so the recorded size is 0 whatever Content-Length says.
    EXPECT_EQ(response.SizeBytes, 0);
    // The "{}" given to HEAD does not go out.
    EXPECT_EQ(_server.Requests().value(0), "HEAD / HTTP/1.1\r\n" + HostLine(_server) + "\r\n");
}

TEST_F(HttpServiceTest, RecordsStatusHeadersAndBodyAsReceived)
{
    // 14 bytes: a byte-order mark (3), {"a":" (6), é (2), "} (2) and one byte 0xFF that is not
    // valid UTF-8.
    const QByteArray body = "\xEF\xBB\xBF{\"a\":\"\xC3\xA9\"}\xFF";
    _server.Respond("HTTP/1.1 404 Not Found\r\n"
                    "X-B: 1\r\n"
                    "Content-Type: application/json\r\n"
                    "Set-Cookie: a=1\r\n"
                    "Expires: 0\r\n"
                    "set-cookie: b=2\r\n"
                    "X-Spaced:   padded value  \r\n"
                    "Content-Length: "
                    + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    const HttpResponseModel response = Send(MakeRequest(u"GET"_s, _server.Url()));

    EXPECT_EQ(response.ErrorMessage, std::nullopt);
    EXPECT_EQ(response.StatusCode, 404);
    EXPECT_EQ(response.StatusText, u"Not Found"_s);
    EXPECT_FALSE(response.IsSuccess());
    // SizeBytes counts raw received bytes (14), not the decoded text.
    EXPECT_EQ(response.SizeBytes, body.size());
    // Decoding keeps the byte-order mark as U+FEFF and turns the invalid byte into U+FFFD.
    EXPECT_EQ(response.Body, u"\uFEFF{\"a\":\"\u00E9\"}\uFFFD"_s);
    const QStringList names = {u"X-B"_s, u"Set-Cookie"_s, u"X-Spaced"_s, u"Content-Type"_s, u"Expires"_s, u"Content-Length"_s};
    // The test pins this exact order, which is not the order on the wire: Content-Type and Expires
    // come after X-Spaced even though they were sent before it.
    EXPECT_EQ(response.Headers.Keys(), names);
    // Set-Cookie and set-cookie join under the first spelling, with their values in order of
    // arrival.
    EXPECT_EQ(*response.Headers.Find(u"Set-Cookie"_s), (QStringList{u"a=1"_s, u"b=2"_s}));
    // Spaces around a value are trimmed; those inside it stay.
    EXPECT_EQ(*response.Headers.Find(u"X-Spaced"_s), QStringList{u"padded value"_s});
    EXPECT_EQ(*response.Headers.Find(u"Content-Length"_s), QStringList{QString::number(body.size())});
    EXPECT_GE(response.DurationMs, 0);
}

TEST_F(HttpServiceTest, ChunkedBodyIsJoinedAndTrailersAreNotHeaders)
{
    // Two chunks of 3 and 2 bytes, a zero chunk, then a trailer line.
    _server.Respond("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "3\r\n\xE2\x82\xAC\r\n2\r\nhi\r\n0\r\nX-Trailer: t\r\n\r\n");
    const HttpResponseModel response = Send(MakeRequest(u"GET"_s, _server.Url()));
    EXPECT_EQ(response.ErrorMessage, std::nullopt);
    EXPECT_EQ(response.Body, u"\u20AChi"_s);
    // 3 + 2 chunk bytes; the chunk framing does not count towards the size.
    EXPECT_EQ(response.SizeBytes, 5);
    // The trailer X-Trailer is not added to the headers.
    EXPECT_EQ(response.Headers.Keys(), QStringList{u"Transfer-Encoding"_s});
}

// A body this large takes many turns of the event loop to arrive and decode,
// pausing and resuming the transfer between them: no byte may be lost,
// doubled or split badly on the way.
TEST_F(HttpServiceTest, LargeBodiesArriveWholeOverManyTurns)
{
    QByteArray body;
    const QByteArray piece = "{\"k\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}\n";
    // The piece is 23 bytes, repeated until the body reaches at least 24 MiB.
    while (body.size() < 24 * 1024 * 1024)
        body += piece;
    const QString expected = QString::fromUtf8(body);

    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 100,003 is not a multiple of 23, so chunk borders fall inside multi-byte characters;
    // number(…, 16) writes it as 186a3.
    for (qsizetype at = 0; at < body.size(); at += 100'003) {
        const QByteArray chunk = body.mid(at, 100'003);
        chunked += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    chunked += "0\r\n\r\n";

    // The same bytes arrive once with a Content-Length and once chunked.
    for (const QByteArray& response : {Ok(body), chunked}) {
        _server.Respond(response);
        const HttpResponseModel received = Send(MakeRequest(u"GET"_s, _server.Url()));
        EXPECT_EQ(received.ErrorMessage, std::nullopt);
        EXPECT_EQ(received.SizeBytes, body.size());
        // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print strings of 24 MiB.
        EXPECT_TRUE(received.Body == expected);
    }
}

// The same UTF-8 text again and again, with characters of two, three and
// four bytes, handed out in blocks of a length that cuts through them.
class RepeatedText {
public:
    // 23 bytes, which decode to 18 UTF-16 units; the emoji takes two.
    static constexpr QByteArrayView Piece = "{\"k\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}\n";

    // _size is the text's total in bytes: 23 times the number of pieces.
    explicit RepeatedText(qsizetype pieces)
        : _size(pieces * Piece.size())
    {
        // Enough copies that a block of BlockSize bytes, starting at any offset below 23, stays
        // inside _source.
        while (_source.size() < BlockSize + Piece.size())
            _source += Piece;
    }

    qsizetype Size() const { return _size; }
    qsizetype Sent() const { return _sent; }

    // The next block; empty once all of the text has gone.
    QByteArray Next()
    {
        // The last block may be shorter; once _sent reaches _size the length is 0 and the block is
        // empty.
        const qsizetype length = std::min(BlockSize, _size - _sent);
        // Starting at _sent modulo 23 continues the text where it stopped. After one block of
        // 65,521 bytes the next one starts at offset 17, since 65,521 = 23 × 2,848 + 17.
        const QByteArray block = _source.mid(_sent % Piece.size(), length);
        _sent += length;
        return block;
    }

    // As the next chunk of a chunked body; the last one ends the body.
    QByteArray NextChunk()
    {
        // Nothing further once the zero-size chunk has gone out.
        if (_ended)
            return {};
        const QByteArray block = Next();
        // An empty block means the text has run out; it is sent as the zero-size chunk that ends
        // the body.
        _ended = block.isEmpty();
        return QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n" + (_ended ? "\r\n" : "");
    }

    // Whether text is the whole text, decoded.
    bool IsWhole(const QString& text) const
    {
        const QString piece = QString::fromUtf8(Piece);
        // The expected length is whole pieces times 18 units; the constructor only makes whole
        // pieces, so _size divides by 23 exactly.
        if (text.size() != _size / Piece.size() * piece.size())
            return false;
        for (qsizetype at = 0; at < text.size(); at += piece.size()) {
            // The text has to be the decoded piece again and again, so a lost, doubled or split
            // character shows up as a mismatch.
            if (QStringView(text).sliced(at, piece.size()) != piece)
                return false;
        }
        return true;
    }

private:
    // Leaves a remainder of 17 when divided by 23, so successive blocks start in the middle of a
    // piece and cut through characters.
    static constexpr qsizetype BlockSize = 65'521;
    QByteArray _source;
    qsizetype _size;
    // Bytes handed out so far, which both the block offset and Sent() depend on.
    qsizetype _sent = 0;
    // Set once the zero-size chunk is built, so NextChunk ends the body only once.
    bool _ended = false;
};

// Runs the event loop until done() holds, for at most half a minute; unlike
// QTest::qWaitFor it does not sleep between turns, so a server on this
// thread keeps writing at full speed.
bool RunUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    // done is tested every millisecond; with no sleep between turns, the server on this thread
    // keeps writing.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // A 1 ms interval: the loop polls at that rate while still serving the server's sockets in
    // between.
    poll.start(1ms);
    QTimer::singleShot(30s, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    // The result after the loop, so a deadline reached before done holds reports false.
    return done();
}

// A body without a declared length, chunked or ended by the close of the
// connection, grows as it arrives; its text is never copied on the way, so
// the process's peak stays close to the size of the text itself.
TEST_F(HttpServiceTest, BodiesOfUnknownLengthArriveWholeWithoutACopy)
{
    struct Case {
        const char* Name;
        bool Chunked;
    };
    // The two ways a body can arrive without a declared length.
    for (const Case c : {Case{"chunked", true}, Case{"close-delimited", false}}) {
        SCOPED_TRACE(c.Name);
        // 100,000,000 / 23 gives 4,347,826 pieces, which is 99,999,998 bytes.
        auto text = std::make_shared<RepeatedText>(100'000'000 / RepeatedText::Piece.size());
        // c is captured by reference; the loop's c outlives the send made in the same pass. Only
        // the close-delimited answer passes the third field, true.
        _server.StreamWith([&c, text](const QByteArray&) -> TestHttpServer::Streamed {
            if (c.Chunked)
                return {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", [text] { return text->NextChunk(); }};
            return {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", [text] { return text->Next(); }, true};
        });
        // Resetting the high-water mark makes VmHWM after the send measure this send's peak, taken
        // against the resident size just before it.
        ProcessMemory::ResetPeak();
        const qint64 before = ProcessMemory::StatusKb("VmRSS:");
        const HttpResponseModel response = Send(MakeRequest(u"GET"_s, _server.Url()));
        const qint64 peak = ProcessMemory::StatusKb("VmHWM:") - before;

        EXPECT_EQ(response.ErrorMessage, std::nullopt);
        EXPECT_EQ(response.SizeBytes, text->Size());
        EXPECT_TRUE(text->IsWhole(response.Body));
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizer's allocator copies at every realloc.
        const qint64 textKb = response.Body.size() * qint64(sizeof(QChar)) / 1024;
        // A quarter above the text, here about 191,066 KB, leaves room for the text but not for a
        // second copy of it.
        EXPECT_LT(peak, textKb * 5 / 4) << "peak " << peak << " KB for a text of " << textKb << " KB";
#endif
    }
}

// One exchange holds no other back: small sends on the same client complete
// while an endless body arrives, a cancel ends that body, and the client then
// takes a large response as before.
TEST_F(HttpServiceTest, SmallSendsCompleteWhileAnEndlessBodyArrives)
{
    // max/64 pieces make a body that never ends within the test; times 23 bytes it still fits in
    // qsizetype.
    auto endless = std::make_shared<RepeatedText>(std::numeric_limits<qsizetype>::max() / 64);
    // Only /endless gets the streamed chunked body; every other target gets the 5-byte "small" at
    // once.
    _server.StreamWith([endless](const QByteArray& request) -> TestHttpServer::Streamed {
        if (Target(request) == "/endless")
            return {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", [endless] { return endless->NextChunk(); }};
        return {Ok("small")};
    });
    CancellationTokenSource source;
    const QFuture<HttpResponseModel> stream = _service.SendRequestAsync(MakeRequest(u"GET"_s, _server.Url(u"/endless"_s)), source.Token());
    // Past the sizes at which the body's text has grown several times.
    ASSERT_TRUE(RunUntil([&endless] { return endless->Sent() >= 64 * 1024 * 1024; }));
    for (int i = 0; i < 5; ++i) {
        const HttpResponseModel small = Send(MakeRequest(u"GET"_s, _server.Url(u"/small"_s)));
        EXPECT_EQ(small.ErrorMessage, std::nullopt);
        EXPECT_EQ(small.Body, u"small"_s);
        // Each small send completes while the endless one is still open.
        EXPECT_FALSE(stream.isFinished());
    }
    // Cancelling ends the stream even though megabytes have already arrived.
    source.Cancel();
    const HttpResponseModel cancelled = Await(stream);
    EXPECT_EQ(cancelled.ErrorMessage, Cancelled);
    // The cancelled record keeps none of the body that had arrived.
    ExpectFailedRecord(cancelled);

    const QByteArray large(1024 * 1024, 'x');
    // A 1 MiB answer afterwards shows the client still receives large bodies after the cancel.
    _server.Respond(Ok(large));
    const HttpResponseModel after = Send(MakeRequest(u"GET"_s, _server.Url()));
    EXPECT_EQ(after.ErrorMessage, std::nullopt);
    EXPECT_TRUE(after.Body == QString::fromLatin1(large));
}

// Servers that misbehave: each send must end in a record, never a crash or a
// hang.
TEST_F(HttpServiceTest, HostileServersEndInARecord)
{
    // 10,000 numbered headers plus Content-Length make 10,001 headers in all.
    QByteArray manyHeaders = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 10'000; ++i)
        manyHeaders += "X-H" + QByteArray::number(i) + ": " + QByteArray::number(i) + "\r\n";
    manyHeaders += "Content-Length: 2\r\n\r\nok";
    // "hello" compressed with gzip.
    const QByteArray gzip = QByteArray::fromHex("1f8b0800000000000003cb48cdc9c90700863ba6361005000000");

    struct Case {
        const char* Name;
        QByteArray Response;
        int Status;
        // Matching only a prefix leaves the detail text free where the detail is not fixed.
        QString Error; // a prefix; empty when the send succeeds
        qint64 Size;
    };
    // A status line without a reason phrase and a 204 without a body succeed. A header line
    // without a colon fails even though the status line arrived. A body cut short, bad chunk
    // sizes, a non-HTTP reply and an immediate close fail. A declared length above 2,147,483,647
    // bytes is refused by name. The gzip body is kept as it arrived, 26 bytes.
    const Case cases[] = {
        {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", 200, {}, 2},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", 204, {}, 0},
        {"header line without a colon", "HTTP/1.1 200 OK\r\nNo colon here\r\nContent-Length: 2\r\n\r\nok", 0,
         u"Network Error: Header without colon"_s, 0},
        {"10,000 headers", manyHeaders, 200, {}, 2},
        {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", 0, u"Network Error: "_s, 0},
        {"broken chunked encoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n", 0, u"Network Error: "_s, 0},
        {"3 GiB declared", "HTTP/1.1 200 OK\r\nContent-Length: 3221225472\r\n\r\nabc", 0,
         u"Network Error: The response body is larger than 2147483647 bytes."_s, 0},
        {"gzip body", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 26\r\n\r\n" + gzip, 200, {}, 26},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", 0, u"Network Error: "_s, 0},
        {"closed at once", "", 0, u"Network Error: "_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh server for each case, so one case's close cannot disturb the next.
        TestHttpServer server;
        server.Respond(c.Response);
        // Closing after the answer makes a short or endless body end at the close instead of at
        // the time-out.
        server.SetCloseAfterResponse(true);
        const HttpResponseModel response = Send(MakeRequest(u"GET"_s, server.Url()));
        EXPECT_EQ(response.StatusCode, c.Status);
        EXPECT_EQ(response.SizeBytes, c.Size);
        if (c.Error.isEmpty()) {
            EXPECT_EQ(response.ErrorMessage, std::nullopt);
        } else {
            ASSERT_TRUE(response.ErrorMessage.has_value());
            EXPECT_TRUE(response.ErrorMessage->startsWith(c.Error)) << response.ErrorMessage->toStdString();
            // Some detail must follow the prefix.
            EXPECT_GT(response.ErrorMessage->size(), QString(u"Network Error: "_s).size());
            ExpectFailedRecord(response);
        }
    }

    TestHttpServer server;
    server.Respond(manyHeaders);
    // All 10,000 numbered headers and Content-Length are kept: 10,001.
    EXPECT_EQ(Send(MakeRequest(u"GET"_s, server.Url())).Headers.Size(), 10'001);
    server.Respond("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 26\r\n\r\n" + gzip);
    const HttpResponseModel compressed = Send(MakeRequest(u"GET"_s, server.Url()));
    // The body is not decompressed: the record holds the compressed bytes, decoded as UTF-8.
    EXPECT_EQ(compressed.Body, QString::fromUtf8(gzip));
    // No Accept-Encoding goes out, so the server has no reason to compress.
    EXPECT_FALSE(server.Requests().last().toLower().contains("accept-encoding"));
}

// libcurl sends a request whose head, with a body short enough to go out in
// the same piece, is under 1 MiB, and takes response header lines under
// 100 KB. Past either, the record says so, instead of libcurl's "Out of
// memory"; a request is refused before anything is sent.
TEST_F(HttpServiceTest, OversizeHeadersAreNamedInBothDirections)
{
    _server.Respond(Ok());
    // A request to /p with one header X-Big whose head, and short body if
    // any, come to size bytes; credentials in the URL go out as a header.
    const auto sized = [this](const QString& method, qsizetype size, std::optional<QString> body, bool credentials = false) {
        QString url = _server.Url(u"/p"_s);
        QByteArray head = method.toLatin1() + " /p HTTP/1.1\r\n" + HostLine(_server) + "X-Big: \r\n";
        if (credentials) {
            url.insert(url.indexOf(u"127."_s), u"user:p%41ss@"_s);
            head += "Authorization: Basic " + QByteArray("user:pAss").toBase64() + "\r\n";
        }
        HttpRequestModel request = MakeRequest(method, url, body);
        if (body)
            head += "Content-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(body->size()) + "\r\n";
        head += "\r\n";
        // Padding = size − head − short body; for "largest head" with GET that makes the whole
        // head 1,048,575 bytes.
        request.Headers.Set(u"X-Big"_s, QString(size - head.size() - (body ? body->size() : 0), u'v'));
        return request;
    };
    const QString tooLarge = u"Network Error: The request's headers are 1 MiB or larger (%1 bytes with the request line), "
                             "more than can be sent."_s;
    const QString tooLargeWithBody = u"Network Error: The request's headers are 1 MiB or larger (%1 bytes with the request line "
                                     "and the short body that goes out with them), more than can be sent."_s;
    // 20 values of 60,000 bytes each, far past the limit in total.
    HttpRequestModel many = MakeRequest(u"GET"_s, _server.Url(u"/p"_s));
    for (char16_t letter = u'A'; letter < u'A' + 20; ++letter)
        many.Headers.Set(u"X-Part-"_s + QChar(letter), QString(60'000, u'v'));
    // A body of 64 KiB or more goes out on its own and does not count.
    const QString longBody(64 * 1024, u'b');
    struct Case {
        const char* Name;
        HttpRequestModel Request;
        std::optional<QString> Error;
    };
    // 1 MiB − 1 passes and 1 MiB fails, with or without a short body or credentials. The long-body
    // case passes even though its total exceeds 1 MiB by the body's size. For twenty headers: a
    // 17-byte request line, the Host line, 20 × 60,012 bytes of headers and the final 2-byte CR
    // LF.
    const Case cases[] = {
        {"largest head", sized(u"GET"_s, 1024 * 1024 - 1, std::nullopt), std::nullopt},
        {"one byte more", sized(u"GET"_s, 1024 * 1024, std::nullopt), tooLarge.arg(1024 * 1024)},
        {"largest head with a short body", sized(u"POST"_s, 1024 * 1024 - 1, u"{}"_s), std::nullopt},
        {"one byte more with a short body", sized(u"POST"_s, 1024 * 1024, u"{}"_s), tooLargeWithBody.arg(1024 * 1024)},
        {"largest head with a long body", sized(u"POST"_s, 1024 * 1024 - 1 + longBody.size(), longBody), std::nullopt},
        {"largest head with credentials in the URL", sized(u"GET"_s, 1024 * 1024 - 1, std::nullopt, true), std::nullopt},
        {"one byte more with credentials in the URL", sized(u"GET"_s, 1024 * 1024, std::nullopt, true), tooLarge.arg(1024 * 1024)},
        {"twenty headers of 60,000 bytes", many, tooLarge.arg(17 + HostLine(_server).size() + 20 * (10 + 60'000 + 2) + 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const qsizetype before = _server.Requests().size();
        const QFuture<HttpResponseModel> future = _service.SendRequestAsync(c.Request, {});
        // Read before Await, since only a refusal is required to be finished at once.
        const bool atOnce = future.isFinished();
        const HttpResponseModel response = Await(future);
        EXPECT_EQ(response.ErrorMessage, c.Error);
        if (c.Error) {
            EXPECT_TRUE(atOnce);
            ExpectFailedRecord(response);
        } else {
            EXPECT_EQ(response.StatusCode, 200);
        }
        // A refused request leaves no trace at the server.
        EXPECT_EQ(_server.Requests().size(), before + (c.Error ? 0 : 1));
    }

    // A header line of size bytes with its line end.
    const auto line = [](qsizetype size) -> QByteArray { return "X-Long: " + QByteArray(size - 10, 'v') + "\r\n"; };
    const QString longHeader = u"Network Error: A response header is 100 KB or longer, more than can be received."_s;
    // 100 KB here is 102,400 bytes: a header line of 102,399 bytes is taken, one of 102,400 is
    // refused, and so is a status line whose reason phrase alone has 102,400 bytes.
    const std::pair<QByteArray, std::optional<QString>> responses[] = {
        {"HTTP/1.1 200 OK\r\n" + line(100 * 1024 - 1) + "Content-Length: 2\r\n\r\nok", std::nullopt},
        {"HTTP/1.1 200 OK\r\n" + line(100 * 1024) + "Content-Length: 2\r\n\r\nok", longHeader},
        {"HTTP/1.1 200 " + QByteArray(100 * 1024, 'R') + "\r\nContent-Length: 2\r\n\r\nok", longHeader},
    };
    for (const auto& [sent, error] : responses) {
        SCOPED_TRACE(sent.size());
        TestHttpServer server;
        server.Respond(sent);
        server.SetCloseAfterResponse(true);
        const HttpResponseModel response = Send(MakeRequest(u"GET"_s, server.Url()));
        EXPECT_EQ(response.ErrorMessage, error);
        if (error) {
            ExpectFailedRecord(response);
        } else {
            const QStringList* values = response.Headers.Find(u"X-Long"_s);
            ASSERT_NE(values, nullptr);
            // 102,399 − 10 = 102,389 bytes of value, i.e. 100 × 1024 − 11.
            EXPECT_TRUE(*values == QStringList{QString(100 * 1024 - 11, u'v')});
        }
    }
}

// Each first outcome leaves the shared client's handle in another state; the
// large response that follows on the same handle must still arrive whole.
TEST_F(HttpServiceTest, EveryOutcomeLeavesTheClientFitForALargeResponse)
{
    // Trusted by nothing yet, because no CA file has been set, so a send to it fails.
    TestHttpServer tls(QStringLiteral(QUORVEL_TEST_FIXTURES "/TestServer.pem"), QStringLiteral(QUORVEL_TEST_FIXTURES "/TestServer.key"));
    tls.Respond(Ok());
    TestHttpServer silent;
    // Takes the request and never answers, for the time-out and cancel cases.
    silent.Hold();
    TestHttpServer malformed;
    malformed.Respond("HTTP/1.1 200 OK\r\nNo colon here\r\n\r\n");
    malformed.SetCloseAfterResponse(true);
    TestHttpServer redirects;
    redirects.RespondWith([](const QByteArray& request) {
        // mid(5) drops "/hop/", and each answer points one number higher, so the chain never ends.
        return Redirect(302, "/hop/" + QByteArray::number(Target(request).mid(5).toInt() + 1));
    });
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port of a listener that is then closed, so a connection to it is refused.
    const quint16 refusedPort = closed.serverPort();
    closed.close();

    const QByteArray large(1024 * 1024, 'x');
    _server.Respond(Ok(large));

    struct Case {
        const char* Name;
        std::function<HttpResponseModel()> First;
    };
    const Case cases[] = {
        {"failed lookup", [&] { return Send(MakeRequest(u"GET"_s, u"http://no-such-host.invalid/"_s)); }},
        {"refused connection", [&] { return Send(MakeRequest(u"GET"_s, u"http://127.0.0.1:%1/"_s.arg(refusedPort))); }},
        {"TLS failure", [&] { return Send(MakeRequest(u"GET"_s, tls.Url())); }},
        {"time-out",
         [&] {
             // Set and restored inside the case, so the cases after it run with the default
             // time-out.
             HttpService::SetTimeoutForTesting(200ms);
             const HttpResponseModel response = Send(MakeRequest(u"GET"_s, silent.Url()));
             HttpService::SetTimeoutForTesting(HttpService::DefaultTimeout);
             return response;
         }},
        {"cancel",
         [&] {
             CancellationTokenSource source;
             // The timer is parented to silent, so it cannot fire after that server is gone.
             QTimer::singleShot(50ms, &silent, [&source] { source.Cancel(); });
             return Send(MakeRequest(u"GET"_s, silent.Url()), source.Token());
         }},
        {"malformed reply", [&] { return Send(MakeRequest(u"GET"_s, malformed.Url())); }},
        {"51st redirect", [&] { return Send(MakeRequest(u"GET"_s, redirects.Url(u"/hop/0"_s))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const HttpResponseModel first = c.First();
        // Every first outcome fails, except the redirect chain, which is returned as its 302 once
        // the limit is reached.
        EXPECT_TRUE(first.ErrorMessage.has_value() || first.StatusCode == 302);
        // The same shared service then takes the 1 MiB answer from the fixture's server.
        const HttpResponseModel second = Send(MakeRequest(u"GET"_s, _server.Url()));
        EXPECT_EQ(second.ErrorMessage, std::nullopt);
        EXPECT_EQ(second.SizeBytes, large.size());
        EXPECT_TRUE(second.Body == QString::fromLatin1(large));
    }
}

TEST_F(HttpServiceTest, FollowsFiftyRedirectsAndReturnsTheFiftyFirst)
{
    // /hop/N redirects to /hop/N-1 (relative), /hop/0 answers.
    _server.RespondWith([](const QByteArray& request) {
        // mid(5) drops "/hop/"; hop counts down to 0, where the chain ends.
        const int hop = Target(request).mid(5).toInt();
        return hop == 0 ? Ok("arrived") : Redirect(302, "/hop/" + QByteArray::number(hop - 1));
    });

    const HttpResponseModel fifty = Send(MakeRequest(u"GET"_s, _server.Url(u"/hop/50"_s)));
    EXPECT_EQ(fifty.ErrorMessage, std::nullopt);
    EXPECT_EQ(fifty.StatusCode, 200);
    EXPECT_EQ(fifty.Body, u"arrived"_s);
    // 50 redirects mean 51 requests, all over one connection.
    EXPECT_EQ(_server.Requests().size(), 51);
    EXPECT_EQ(_server.ConnectionCount(), 1);

    // One hop more than can be followed.
    const HttpResponseModel fiftyOne = Send(MakeRequest(u"GET"_s, _server.Url(u"/hop/51"_s)));
    EXPECT_EQ(fiftyOne.ErrorMessage, std::nullopt);
    // After 50 redirects the 51st is not followed: it comes back as an ordinary 302 record,
    // without an error.
    EXPECT_EQ(fiftyOne.StatusCode, 302);
    EXPECT_EQ(*fiftyOne.Headers.Find(u"Location"_s), QStringList{u"/hop/0"_s});
    // Again 51 requests: from /hop/51 down to /hop/1, where the 302 pointing at /hop/0 is
    // returned.
    EXPECT_EQ(_server.Requests().size(), 51 + 51);
}

TEST_F(HttpServiceTest, RedirectsChangeMethodAndBodyLikeBrowsers)
{
    // /to/N redirects to /end with status N; any other target answers with the request's method as
    // its body.
    _server.RespondWith([](const QByteArray& request) {
        const QByteArray target = Target(request);
        if (target.startsWith("/to/"))
            return Redirect(target.mid(4).toInt(), "/end");
        return Ok(request.left(request.indexOf(' ')));
    });
    struct Case {
        int Status;
        const char* Method;
        const char* EndMethod;
        bool BodyKept;
    };
    // 301 and 302 turn POST into GET and drop the body, 303 turns PUT into GET, 302 keeps PUT with
    // its body, and 307 and 308 keep both the method and the body.
    const Case cases[] = {
        {301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "PUT", "GET", false},
        {302, "PUT", "PUT", true},   {307, "POST", "POST", true}, {308, "POST", "POST", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Status);
        const HttpResponseModel response = Send(
            MakeRequest(QString::fromLatin1(c.Method), _server.Url(u"/to/"_s + QString::number(c.Status)), u"{}"_s));
        EXPECT_EQ(response.Body, QString::fromLatin1(c.EndMethod));
        const QByteArray end = _server.Requests().last();
        EXPECT_EQ(end.endsWith("\r\n\r\n{}"), c.BodyKept) << end.constData();
        // Content-Type goes with the body: it is present exactly when the body was kept.
        EXPECT_EQ(end.contains("Content-Type"), c.BodyKept);
    }
}

TEST_F(HttpServiceTest, CredentialsStayWithTheirHost)
{
    TestHttpServer other;
    other.Respond(Ok());
    _server.RespondWith([&other](const QByteArray& request) {
        const QByteArray target = Target(request);
        if (target == "/near")
            return Redirect(302, "/here");
        if (target == "/away")
            return Redirect(302, other.Url(u"/landed"_s).toUtf8());
        return Ok();
    });
    HttpRequestModel request = MakeRequest(u"GET"_s, _server.Url(u"/near"_s));
    request.Headers.Set(u"Authorization"_s, u"Bearer secret"_s);
    request.Headers.Set(u"Cookie"_s, u"session=1"_s);
    request.Headers.Set(u"X-Kept"_s, u"1"_s);

    EXPECT_EQ(Send(request).StatusCode, 200);
    // On the same host and port, Authorization and Cookie go along with the other headers.
    EXPECT_EQ(_server.Requests().last(),
              "GET /here HTTP/1.1\r\n" + HostLine(_server) + "Authorization: Bearer secret\r\nCookie: session=1\r\nX-Kept: 1\r\n\r\n");

    request.Url = _server.Url(u"/away"_s);
    EXPECT_EQ(Send(request).StatusCode, 200);
    ASSERT_EQ(other.Requests().size(), 1);
    // At another port, Authorization and Cookie are dropped and only X-Kept goes along.
    EXPECT_EQ(other.Requests().first(), "GET /landed HTTP/1.1\r\n" + HostLine(other) + "X-Kept: 1\r\n\r\n");
}

TEST_F(HttpServiceTest, RedirectsOutsideHttpAreReturnedAsTheyAre)
{
    // A redirect to a file: URL, which must not be followed.
    _server.Respond(Redirect(302, "file:///etc/passwd"));
    const HttpResponseModel file = Send(MakeRequest(u"GET"_s, _server.Url()));
    EXPECT_EQ(file.ErrorMessage, std::nullopt);
    EXPECT_EQ(file.StatusCode, 302);
    // The Location is recorded exactly as the server sent it.
    EXPECT_EQ(*file.Headers.Find(u"Location"_s), QStringList{u"file:///etc/passwd"_s});
}

class HttpServiceTlsTest : public HttpServiceTest {
protected:
    // A second server, this one with TLS; the fixture's _server stays plain HTTP.
    TestHttpServer _tls{QStringLiteral(QUORVEL_TEST_FIXTURES "/TestServer.pem"),
                        QStringLiteral(QUORVEL_TEST_FIXTURES "/TestServer.key")};
};

TEST_F(HttpServiceTlsTest, VerifiesCertificatesAndNeverRedirectsDownToHttp)
{
    _tls.Respond(Ok("secure"));
    // Without the test CA the certificate is not trusted, so the send fails.
    const HttpResponseModel untrusted = Send(MakeRequest(u"GET"_s, _tls.Url()));
    ASSERT_TRUE(untrusted.ErrorMessage.has_value());
    EXPECT_TRUE(untrusted.ErrorMessage->startsWith(u"Network Error: "_s)) << untrusted.ErrorMessage->toStdString();
    ExpectFailedRecord(untrusted);

    HttpService::SetCaFileForTesting(QStringLiteral(QUORVEL_TEST_FIXTURES "/TestCa.pem"));
    const HttpResponseModel trusted = Send(MakeRequest(u"GET"_s, _tls.Url()));
    EXPECT_EQ(trusted.ErrorMessage, std::nullopt);
    EXPECT_EQ(trusted.Body, u"secure"_s);

    // An address without a scheme goes over HTTPS.
    const HttpResponseModel schemeless = Send(MakeRequest(u"GET"_s, u"127.0.0.1:%1/"_s.arg(_tls.Port())));
    EXPECT_EQ(schemeless.ErrorMessage, std::nullopt);
    EXPECT_EQ(schemeless.Body, u"secure"_s);

    // The certificate names 127.0.0.1 only.
    const HttpResponseModel wrongName = Send(MakeRequest(u"GET"_s, u"https://localhost:%1/"_s.arg(_tls.Port())));
    ASSERT_TRUE(wrongName.ErrorMessage.has_value());
    EXPECT_TRUE(wrongName.ErrorMessage->startsWith(u"Network Error: "_s));

    _server.Respond(Redirect(302, _tls.Url(u"/up"_s).toUtf8()));
    // A redirect from HTTP up to HTTPS is followed.
    const HttpResponseModel up = Send(MakeRequest(u"GET"_s, _server.Url()));
    EXPECT_EQ(up.StatusCode, 200);
    EXPECT_EQ(up.Body, u"secure"_s);

    _server.Respond(Ok("plain"));
    const qsizetype plainRequests = _server.Requests().size();
    _tls.Respond(Redirect(301, _server.Url(u"/down"_s).toUtf8()));
    const HttpResponseModel down = Send(MakeRequest(u"GET"_s, _tls.Url()));
    EXPECT_EQ(down.ErrorMessage, std::nullopt);
    // A redirect from HTTPS down to HTTP comes back as the record itself, and the plain server
    // gets no request.
    EXPECT_EQ(down.StatusCode, 301);
    EXPECT_EQ(_server.Requests().size(), plainRequests);
}

// The tunnel's own answer is no response: status, headers and redirects are
// the origin server's.
TEST_F(HttpServiceTlsTest, HttpsThroughAProxyReportsTheServersResponse)
{
    TestConnectProxy proxy;
    const EnvironmentVariable httpsProxy("https_proxy", proxy.Url().toUtf8());
    const EnvironmentVariable noProxy("no_proxy", {});
    const EnvironmentVariable noProxyUpper("NO_PROXY", {});
    HttpService::SetCaFileForTesting(QStringLiteral(QUORVEL_TEST_FIXTURES "/TestCa.pem"));
    _tls.RespondWith([](const QByteArray& request) -> QByteArray {
        if (Target(request) == "/start")
            return Redirect(302, "/end");
        return "HTTP/1.1 404 Not Found\r\nX-Origin: yes\r\nContent-Length: 5\r\n\r\nfinal";
    });

    const HttpResponseModel response = Send(MakeRequest(u"GET"_s, _tls.Url(u"/start"_s)));
    EXPECT_EQ(response.ErrorMessage, std::nullopt);
    EXPECT_EQ(response.StatusCode, 404);
    EXPECT_EQ(response.StatusText, u"Not Found"_s);
    // Only the origin's headers appear; nothing from the proxy's answer to CONNECT.
    EXPECT_EQ(response.Headers.Keys(), (QStringList{u"X-Origin"_s, u"Content-Length"_s}));
    EXPECT_EQ(response.Body, u"final"_s);
    ASSERT_FALSE(proxy.Requests().isEmpty());
    // The first thing the proxy sees is the CONNECT for the TLS server's address.
    EXPECT_TRUE(proxy.Requests().first().startsWith(QByteArray("CONNECT 127.0.0.1:" + QByteArray::number(_tls.Port()) + " HTTP/1.1\r\n")));
    // /start and /end both reached the origin through the tunnel.
    EXPECT_EQ(_tls.Requests().size(), 2);
}

TEST_F(HttpServiceTest, TimeOutEndsASendThatGetsNoCompleteResponse)
{
    // A 300 ms time-out for every case below; TearDown puts the default back.
    HttpService::SetTimeoutForTesting(300ms);
    struct Case {
        const char* Name;
        QByteArray Sent;
    };
    // Nothing answered, a body that stops at 3 of its 10 bytes, and a redirect to a target that
    // gets no answer.
    const Case cases[] = {
        {"silent", {}},
        {"headers without the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
        {"silent after a redirect", Redirect(302, "/silent")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestHttpServer server;
        // /silent gets the same empty answer as the silent case; every other target gets the
        // case's bytes.
        server.RespondWith([&c](const QByteArray& request) { return Target(request) == "/silent" ? QByteArray() : c.Sent; });
        const HttpResponseModel response = Send(MakeRequest(u"GET"_s, server.Url()));
        EXPECT_EQ(response.ErrorMessage, Cancelled);
        ExpectFailedRecord(response);
        // The whole time-out, not a millisecond less, however many hops share it.
        EXPECT_GE(response.DurationMs, 300);
        // Less than ten times the time-out, so the end comes from the time-out and not from some
        // other wait.
        EXPECT_LT(response.DurationMs, 3000);
    }
}

TEST_F(HttpServiceTest, CancelEndsTheSendWhileWaitingOrReceiving)
{
    struct Case {
        const char* Name;
        bool Hold;
        QByteArray Sent;
    };
    // A held server, and a body that stops after 1,000,000 of its 4,000,000 bytes.
    const Case cases[] = {
        {"awaiting the response", true, {}},
        {"while the body arrives", false, "HTTP/1.1 200 OK\r\nContent-Length: 4000000\r\n\r\n" + QByteArray(1'000'000, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestHttpServer server;
        server.Respond(c.Sent);
        if (c.Hold)
            server.Hold();
        CancellationTokenSource source;
        const QFuture<HttpResponseModel> future = _service.SendRequestAsync(MakeRequest(u"GET"_s, server.Url()), source.Token());
        // The cancel must come after the request has reached the server.
        ASSERT_TRUE(QTest::qWaitFor([&server] { return server.Requests().size() == 1; }, 5000));
        // Gives the partial body time to reach the client.
        QTest::qWait(50);
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        source.Cancel();
        const HttpResponseModel response = Await(future);
        // The cancel must end the send well within a second.
        EXPECT_LT(sinceCancel.elapsed(), 1000);
        EXPECT_EQ(response.ErrorMessage, Cancelled);
        ExpectFailedRecord(response);
    }
    CancellationTokenSource source;
    // Cancelled before the send below begins.
    source.Cancel();

    // A token cancelled before the send sends nothing that comes back.
    const HttpResponseModel early = Send(MakeRequest(u"GET"_s, _server.Url()), source.Token());
    // Even a token cancelled beforehand ends in the cancellation message.
    EXPECT_EQ(early.ErrorMessage, Cancelled);
}

TEST_F(HttpServiceTest, CancelAfterCompletionChangesNothing)
{
    _server.Respond(Ok("done"));
    CancellationTokenSource source;
    QFuture<HttpResponseModel> future = _service.SendRequestAsync(MakeRequest(u"GET"_s, _server.Url()), source.Token());
    const HttpResponseModel response = Await(future);
    // Cancelling after the record exists changes neither that record nor the service.
    source.Cancel();
    QTest::qWait(20);
    EXPECT_EQ(response.ErrorMessage, std::nullopt);
    // The future's stored result still holds the body.
    EXPECT_EQ(future.result().Body, u"done"_s);
    // The service still sends normally afterwards.
    EXPECT_EQ(Send(MakeRequest(u"GET"_s, _server.Url())).Body, u"done"_s);
}

TEST_F(HttpServiceTest, OverlappingSendsCompleteIndependently)
{
    // Each request is answered with its own target, so answers cannot be swapped unnoticed.
    _server.RespondWith([](const QByteArray& request) { return Ok(Target(request)); });
    // Requests are taken but not answered until Release.
    _server.Hold();
    QList<QFuture<HttpResponseModel>> futures;
    for (int i = 0; i < 20; ++i)
        futures.append(_service.SendRequestAsync(MakeRequest(u"GET"_s, _server.Url(u"/%1"_s.arg(i))), {}));
    // All twenty are on the wire at once before any is answered.
    ASSERT_TRUE(QTest::qWaitFor([this] { return _server.Requests().size() == 20; }, 5000));
    // From here the held requests are answered.
    _server.Release();
    for (int i = 0; i < 20; ++i) {
        const HttpResponseModel response = Await(futures[i]);
        EXPECT_EQ(response.ErrorMessage, std::nullopt);
        // Each future gets the answer to its own path, "/0" to "/19".
        EXPECT_EQ(response.Body, u"/%1"_s.arg(i));
    }
}

TEST_F(HttpServiceTest, SequentialSendsReuseTheConnection)
{
    _server.Respond(Ok());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Send(MakeRequest(u"GET"_s, _server.Url())).StatusCode, 200);
    // Three sends, one after another, go over a single connection.
    EXPECT_EQ(_server.ConnectionCount(), 1);
}
