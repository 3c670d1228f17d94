/*
 * Serves scripted HTTP responses for tests on the loopback address, over plain TCP or TLS, inside
 * the caller's event loop. Listen hands each accepted socket to Accept, which keeps a Connection
 * holding the socket, its unparsed bytes and any response being streamed. Read cuts whole requests
 * out of that buffer and either holds them or passes them to Answer. Answer writes the handler's
 * head, then Feed tops the socket up on each bytesWritten until Next gives an empty piece, and End
 * clears the stream and closes if asked. Every received byte and each request are recorded for the
 * test.
 */
#include "TestHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

using namespace Qt::StringLiterals;

// One accepted socket and its state. A QPointer makes a socket deleted after it disconnects read
// as null, so Answer, Feed and End skip it.
struct TestHttpServer::Connection {
    QPointer<QTcpSocket> Socket;
    QByteArray Buffer;
    // The response being streamed, if any.
    Streamed Streaming;
};

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// The length of the first complete request in buffer, or -1 while it is not.
qsizetype CompleteRequestLength(const QByteArray& buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return -1;
    // Only Content-Length adds a body, so a request without it is headers alone. Example: with
    // "\r\n\r\n" found at index 26 and Content-Length: 5, the request is complete once the buffer
    // holds 26 + 4 + 5 = 35 bytes.
    qsizetype bodyLength = 0;
    for (const QByteArray& line : buffer.left(end).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // The header name is matched in any case; mid(15) skips the 15 characters of
        // "content-length:".
        if (trimmed.toLower().startsWith("content-length:"))
            bodyLength = trimmed.mid(15).trimmed().toLongLong();
    }
    const qsizetype total = end + 4 + bodyLength;
    return buffer.size() >= total ? total : -1;
}

} // namespace

TestHttpServer::TestHttpServer(QObject* parent)
    : QObject(parent)
{
    Listen(new QTcpServer(this));
}

TestHttpServer::TestHttpServer(const QString& certificatePath, const QString& keyPath, QObject* parent)
    : QObject(parent)
    , _tls(true)
{
    auto* server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(ReadFile(certificatePath)));
    configuration.setPrivateKey(QSslKey(ReadFile(keyPath), QSsl::Rsa));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    Listen(server);
}

TestHttpServer::~TestHttpServer()
{
    qDeleteAll(_connections);
}

void TestHttpServer::Listen(QTcpServer* server)
{
    _server = server;
    connect(_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // Drains every queued socket each time, since one signal may stand for several
        // connections.
        while (QTcpSocket* socket = _server->nextPendingConnection())
            Accept(socket);
    });
    if (!_server->listen(QHostAddress::LocalHost))
        throw std::runtime_error("cannot listen on 127.0.0.1");
}

void TestHttpServer::Accept(QTcpSocket* socket)
{
    ++_connectionCount;
    auto* connection = new Connection{socket, {}, {}};
    _connections.append(connection);
    connect(socket, &QTcpSocket::readyRead, this, [this, connection] { Read(*connection); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, connection] { Feed(*connection); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that arrived before readyRead was connected would otherwise wait for the next signal.
    if (socket->bytesAvailable() > 0)
        Read(*connection);
}

void TestHttpServer::Read(Connection& connection)
{
    const QByteArray bytes = connection.Socket->readAll();
    _received += bytes;
    connection.Buffer += bytes;
    // Loops because one read may carry several pipelined requests. A partial request left after
    // the last whole one stays in Buffer.
    for (qsizetype length; (length = CompleteRequestLength(connection.Buffer)) >= 0;) {
        const QByteArray request = connection.Buffer.left(length);
        connection.Buffer.remove(0, length);
        _requests.append(request);
        if (_holding)
            _held.append({&connection, request});
        else
            Answer(connection, request);
        // Emitted after the request is recorded and answered or held, so a listener already finds
        // it in Requests().
        emit OnRequest();
    }
}

void TestHttpServer::Answer(Connection& connection, const QByteArray& request)
{
    // With no handler set, the request is recorded but never answered.
    if (!connection.Socket || !_handler)
        return;
    connection.Streaming = _handler(request);
    connection.Socket->write(connection.Streaming.Head);
    if (connection.Streaming.Next)
        Feed(connection);
    else
        End(connection);
}

void TestHttpServer::Feed(Connection& connection)
{
    // Enough queued to keep the socket busy until the next call.
    constexpr qint64 Queued = 1024 * 1024;
    while (connection.Socket && connection.Streaming.Next && connection.Socket->bytesToWrite() < Queued) {
        const QByteArray piece = connection.Streaming.Next();
        if (piece.isEmpty()) {
            End(connection);
            return;
        }
        connection.Socket->write(piece);
    }
}

void TestHttpServer::End(Connection& connection)
{
    // Either the response or the server-wide setting can ask for a close. Clearing Streaming keeps
    // a later bytesWritten from feeding an ended response.
    const bool close = connection.Streaming.Close || _closeAfterResponse;
    connection.Streaming = {};
    if (close && connection.Socket)
        connection.Socket->disconnectFromHost();
}

quint16 TestHttpServer::Port() const
{
    return _server->serverPort();
}

QString TestHttpServer::Url(const QString& path) const
{
    return (_tls ? u"https"_s : u"http"_s) + u"://127.0.0.1:"_s + QString::number(Port()) + path;
}

void TestHttpServer::Respond(const QByteArray& response)
{
    _handler = [response](const QByteArray&) { return Streamed{response}; };
}

void TestHttpServer::RespondWith(Handler handler)
{
    _handler = [handler = std::move(handler)](const QByteArray& request) { return Streamed{handler(request)}; };
}

void TestHttpServer::StreamWith(StreamHandler handler)
{
    _handler = std::move(handler);
}

void TestHttpServer::SetCloseAfterResponse(bool close)
{
    _closeAfterResponse = close;
}

void TestHttpServer::Hold()
{
    _holding = true;
}

void TestHttpServer::Release()
{
    _holding = false;
    // Takes the list before answering, so it is not walked while being changed; held requests are
    // answered in arrival order.
    const auto held = std::exchange(_held, {});
    for (const auto& [connection, request] : held)
        Answer(*connection, request);
}

QByteArray TestHttpServer::Received() const
{
    return _received;
}

QList<QByteArray> TestHttpServer::Requests() const
{
    return _requests;
}

int TestHttpServer::ConnectionCount() const
{
    return _connectionCount;
}
