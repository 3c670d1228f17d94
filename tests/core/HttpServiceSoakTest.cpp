// Many sends in a row and at once against a server that misbehaves in every
// way it can, on one shared client: each send must end in a record, and the
// process must not keep what the sends used.

#include "HttpService.h"

#include "CancellationTokenSource.h"

#include "../support/QtPrinters.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <memory>
#include <random>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Answers each request by the first segment of its path.
class HostileServer : public QObject {
public:
    HostileServer()
    {
        connect(&_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection())
                Accept(socket);
        });
        _server.listen(QHostAddress::LocalHost);
    }

    QString Url(const QString& path) const
    {
        return u"http://127.0.0.1:%1%2"_s.arg(_server.serverPort()).arg(path);
    }

private:
    void Accept(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            for (qsizetype end; (end = buffer->indexOf("\r\n\r\n")) >= 0;) {
                const QByteArray request = buffer->left(end);
                buffer->remove(0, end + 4);
                Answer(socket, request.split(' ').value(1));
            }
        });
    }

    void Answer(QTcpSocket* socket, const QByteArray& target)
    {
        const QByteArray kind = target.split('/').value(1);
        if (kind == "close") {
            socket->disconnectFromHost();
        } else if (kind == "garbage") {
            QByteArray noise(512, '\0');
            for (char& c : noise)
                c = static_cast<char>(_random() & 0xFF);
            socket->write(noise);
            socket->disconnectFromHost();
        } else if (kind == "huge") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\n0123456789");
            socket->disconnectFromHost();
        } else if (kind == "loop") {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n");
        } else if (kind == "trickle") {
            Trickle(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(100, 't'));
        } else if (kind == "ok") {
            const qsizetype size = target.split('/').value(2).toLongLong();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n" + QByteArray(size, 'o'));
        }
        // "stall" gets no answer at all.
    }

    // Sends response a few bytes at a time, a millisecond apart.
    void Trickle(QTcpSocket* socket, const QByteArray& response)
    {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, response] {
            socket->write(response.mid(*sent, 16));
            *sent += 16;
            if (*sent >= response.size())
                timer->deleteLater();
        });
        timer->start(1);
    }

    QTcpServer _server;
    std::mt19937 _random{7};
};

struct Send {
    QFuture<HttpResponseModel> Future;
    std::shared_ptr<CancellationTokenSource> Source;
};

// One send of a kind picked at random; a stalled one is cancelled after a
// few milliseconds.
Send Start(HttpService& service, HostileServer& server, std::mt19937& random)
{
    static const QString kinds[] = {u"/close"_s, u"/garbage"_s, u"/huge"_s, u"/loop"_s, u"/trickle"_s, u"/stall"_s, u"/ok"_s};
    const QString kind = kinds[random() % std::size(kinds)];
    QString path = kind;
    if (kind == u"/ok"_s)
        path += u"/%1"_s.arg(random() % 2 == 0 ? random() % 4096 : 1 << 20);
    auto source = std::make_shared<CancellationTokenSource>();
    if (kind == u"/stall"_s)
        QTimer::singleShot(std::chrono::milliseconds(1 + random() % 20), &server, [source] { source->Cancel(); });
    HttpRequestModel request;
    request.Url = server.Url(path);
    return {service.SendRequestAsync(request, source->Token()), source};
}

bool Finished(const QList<Send>& sends)
{
    for (const Send& send : sends) {
        if (!send.Future.isFinished())
            return false;
    }
    return true;
}

void AwaitAll(const QList<Send>& sends)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &sends] {
        if (Finished(sends))
            loop.quit();
    });
    poll.start(1);
    // A timer of the scope's own: a pending single-shot one would outlive it,
    // and thousands of them would look like a leak of the sender's.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(60s);
    if (!Finished(sends))
        loop.exec();
}

// A record always says what happened: a response, or why there is none.
void ExpectRecord(const Send& send)
{
    ASSERT_TRUE(send.Future.isFinished());
    const HttpResponseModel response = send.Future.result();
    if (response.ErrorMessage)
        EXPECT_EQ(response.StatusCode, 0);
    else
        EXPECT_GE(response.StatusCode, 200);
}

// Resident memory that the allocator could not give back.
qint64 RetainedBytes()
{
    malloc_trim(0);
    QFile statm(u"/proc/self/statm"_s);
    statm.open(QIODevice::ReadOnly);
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace

TEST(HttpServiceSoakTest, EverySendOfAHostileServerEndsInARecordAndLeavesNothingBehind)
{
    HostileServer server;
    HttpService service;
    std::mt19937 random(11);
    const auto overlapping = [&](int count) {
        QList<Send> sends;
        for (int i = 0; i < count; ++i)
            sends.append(Start(service, server, random));
        AwaitAll(sends);
        for (const Send& send : std::as_const(sends))
            ExpectRecord(send);
    };

    // As many overlap first as at the end, so that what many exchanges at
    // once need is in use before the measure is taken.
    overlapping(200);
    const qint64 afterWarmUp = RetainedBytes();
    // Resident memory wanders by a few MB with how the overlapping sends
    // happen to interleave; a leak raises its floor, so the floor of three
    // rounds is what is checked.
    qint64 floor = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 700; ++i) {
            const Send send = Start(service, server, random);
            AwaitAll({send});
            ExpectRecord(send);
        }
        overlapping(200);
        floor = std::min(floor, RetainedBytes());
    }

#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's quarantine holds freed memory on purpose; there, its
    // leak check stands for this one.
    EXPECT_LE(floor, afterWarmUp + afterWarmUp / 10);
#endif
}
