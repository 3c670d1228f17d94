#include "HttpClient.h"

#include "CurlLibrary.h"
#include "TestHttpServer.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace Quorvel::Core;
using namespace std::chrono_literals;

namespace {

// Starts the exchange and runs the event loop until its result comes, for at
// most half a minute.
std::optional<HttpClient::Response> Exchange(HttpClient& client, HttpClient::Request request)
{
    std::optional<HttpClient::Response> result;
    QEventLoop loop;
    client.Start(std::move(request), {}, [&](HttpClient::Response response) {
        EXPECT_EQ(QThread::currentThread(), loop.thread());
        result = std::move(response);
        loop.quit();
    });
    QTimer::singleShot(30s, &loop, &QEventLoop::quit);
    if (!result)
        loop.exec();
    return result;
}

HttpClient::Request Get(const QByteArray& url)
{
    HttpClient::Request request;
    request.Url = url;
    request.Method = "GET";
    request.Timeout = 30s;
    request.ParseUrl = true;
    return request;
}

} // namespace

// A URL that came before libcurl had loaded is read on the client's thread:
// it goes out as the same request, and a refusal ends in the parser's message.
TEST(HttpClientTest, AUrlLeftToTheClientsThreadIsReadThere)
{
    TestHttpServer server;
    server.Respond("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    HttpClient client;

    const QByteArray url = server.Url(QStringLiteral("/a/../b/./c?x=1#top")).toUtf8();
    const std::optional<HttpClient::Response> sent = Exchange(client, Get(url));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->Result, HttpClient::Outcome::Completed);
    EXPECT_EQ(sent->Body, QStringLiteral("ok"));
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(server.Requests().first().startsWith("GET /b/c?x=1 HTTP/1.1\r\n")) << server.Requests().first().toStdString();

    const std::optional<HttpClient::Response> refused = Exchange(client, Get("http://"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Result, HttpClient::Outcome::Failed);
    EXPECT_EQ(refused->Error, QString::fromUtf8(CurlLibrary::Instance().UrlStrerror(CURLUE_NO_HOST)));
    EXPECT_EQ(server.Requests().size(), 1);

    // The client goes on as before after such a refusal.
    const QByteArray large(1024 * 1024, 'x');
    server.Respond("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(large.size()) + "\r\n\r\n" + large);
    const std::optional<HttpClient::Response> after = Exchange(client, Get(url));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Result, HttpClient::Outcome::Completed);
    EXPECT_EQ(after->Body, QString::fromLatin1(large));
}
