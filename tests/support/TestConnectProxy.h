#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// An HTTP proxy on 127.0.0.1 for tests that tunnels CONNECT requests: it
// answers "200 Connection established" with a header of its own, then
// passes bytes both ways unchanged. Anything but CONNECT gets a 405.
class TestConnectProxy : public QObject {
    Q_OBJECT

public:
    explicit TestConnectProxy(QObject* parent = nullptr);

    // "http://127.0.0.1:PORT", as proxy variables take it.
    QString Url() const;
    // The request line and headers of each CONNECT, as received.
    QList<QByteArray> Requests() const;

private:
    void Accept(QTcpSocket* client);

    QTcpServer* _server = nullptr;
    QList<QByteArray> _requests;
};
