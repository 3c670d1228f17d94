#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

class QTcpServer;
class QTcpSocket;

// A scripted HTTP/1.1 server on 127.0.0.1 for tests, on real sockets and
// driven by the test thread's event loop. It records every byte it receives
// and answers each complete request with raw bytes of the test's choosing.
class TestHttpServer : public QObject {
    Q_OBJECT

public:
    // Gets one complete request, as received, and returns the raw response.
    using Handler = std::function<QByteArray(const QByteArray& request)>;

    // A response made as it goes out: Head at once, then each piece that Next
    // returns, one more whenever the socket has drained, until Next returns
    // an empty one. A body of any length, or an endless one, then costs the
    // server no more than a few pieces.
    struct Streamed {
        Streamed(QByteArray head = {}, std::function<QByteArray()> next = {}, bool close = false)
            : Head(std::move(head))
            , Next(std::move(next))
            , Close(close)
        {
        }

        QByteArray Head;
        std::function<QByteArray()> Next;
        // Closes the connection after the last piece: the body ends there.
        bool Close;
    };
    using StreamHandler = std::function<Streamed(const QByteArray& request)>;

    // Plain HTTP on a free port.
    explicit TestHttpServer(QObject* parent = nullptr);
    // HTTPS with the certificate and key of the PEM files given.
    TestHttpServer(const QString& certificatePath, const QString& keyPath, QObject* parent = nullptr);
    ~TestHttpServer() override;

    quint16 Port() const;
    // "http://127.0.0.1:PORT" (or https) followed by path.
    QString Url(const QString& path = QStringLiteral("/")) const;

    // The same raw response for every request.
    void Respond(const QByteArray& response);
    void RespondWith(Handler handler);
    void StreamWith(StreamHandler handler);
    // Close each connection once its response is written.
    void SetCloseAfterResponse(bool close);
    // Leave requests unanswered (a silent server) until Release().
    void Hold();
    void Release();

    // Every byte received, over all connections, in order of arrival.
    QByteArray Received() const;
    // Each complete request received.
    QList<QByteArray> Requests() const;
    int ConnectionCount() const;

signals:
    void OnRequest();

private:
    struct Connection;

    void Listen(QTcpServer* server);
    void Accept(QTcpSocket* socket);
    void Read(Connection& connection);
    void Answer(Connection& connection, const QByteArray& request);
    void Feed(Connection& connection);
    void End(Connection& connection);

    QTcpServer* _server = nullptr;
    bool _tls = false;
    StreamHandler _handler;
    bool _closeAfterResponse = false;
    bool _holding = false;
    QList<std::pair<Connection*, QByteArray>> _held;
    QByteArray _received;
    QList<QByteArray> _requests;
    QList<Connection*> _connections;
    int _connectionCount = 0;
};
