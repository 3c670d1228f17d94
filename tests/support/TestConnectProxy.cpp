/*
 * Runs an HTTP CONNECT proxy on loopback for tests. Every request head is recorded. A CONNECT to
 * host:port opens a socket to that target and relays bytes both ways until either side closes. Any
 * other request gets 405 and is closed.
 */
#include "TestConnectProxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

TestConnectProxy::TestConnectProxy(QObject* parent)
    : QObject(parent)
    , _server(new QTcpServer(this))
{
    connect(_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = _server->nextPendingConnection())
            Accept(socket);
    });
    // Listening with no port picks a free one, and Url reads it back from the server.
    if (!_server->listen(QHostAddress::LocalHost))
        throw std::runtime_error("cannot listen on 127.0.0.1");
}

QString TestConnectProxy::Url() const
{
    return u"http://127.0.0.1:"_s + QString::number(_server->serverPort());
}

QList<QByteArray> TestConnectProxy::Requests() const
{
    return _requests;
}

void TestConnectProxy::Accept(QTcpSocket* client)
{
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    // These are shared pointers so the lambda's copies share one buffer and one connection handle,
    // which lets it disconnect itself once the head is complete.
    auto head = std::make_shared<QByteArray>();
    auto reading = std::make_shared<QMetaObject::Connection>();
    *reading = connect(client, &QTcpSocket::readyRead, this, [this, client, head, reading] {
        *head += client->readAll();
        // The head may arrive over several reads, so it keeps accumulating until the blank line.
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        disconnect(*reading);
        const QByteArray request = head->left(end + 4);
        // Bytes sent after the head but before the tunnel reply are kept and forwarded first once
        // the target is connected.
        const QByteArray early = head->mid(end + 4);
        _requests.append(request);
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray authority = words.value(1);
        // The port follows the last colon: "example.com:443" gives host example.com and port 443.
        const qsizetype colon = authority.lastIndexOf(':');
        if (words.value(0) != "CONNECT" || colon < 0) {
            client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        // As a child of the client, this socket is deleted together with the client.
        auto* server = new QTcpSocket(client);
        connect(server, &QTcpSocket::connected, client, [client, server, early] {
            client->write("HTTP/1.1 200 Connection established\r\nProxy-Agent: quorvel-test\r\n\r\n");
            // Reading the client here picks up whatever arrived while connecting, because relaying
            // to the target starts only now.
            server->write(early + client->readAll());
            connect(client, &QTcpSocket::readyRead, server, [client, server] { server->write(client->readAll()); });
        });
        connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
        // A disconnect on either side closes the other side.
        connect(server, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, server, [server] { server->disconnectFromHost(); });
        server->connectToHost(QString::fromLatin1(authority.left(colon)), authority.mid(colon + 1).toUShort());
    });
}
