#pragma once
// A controller still booting: its loopback address swallows connects (as SilentHosts) until
// open(), then accepts them and relays each one to a simulated controller elsewhere.
#include "tests/devices/silent_hosts.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

class LateDevice
{
public:
    ~LateDevice()
    {
        if (!opened_ && listener_ >= 0) ::close(listener_);
        if (filler_ >= 0) ::close(filler_);
    }
    bool listen(const QString &ip, quint16 port)
    {
        return SilentHosts::swallow(ip, port, listener_, filler_);
    }

    // From now on connects to it reach `ip`:`port`.
    bool open(const QString &ip, quint16 port)
    {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, ip, port] {
            while (QTcpSocket *in = server_.nextPendingConnection()) {
                auto *out = new QTcpSocket(in);
                QObject::connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
                QObject::connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
                QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                QObject::connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
                out->connectToHost(QHostAddress(ip), port);
            }
        });
        opened_ = server_.setSocketDescriptor(listener_);  // the server owns it from now on
        return opened_;
    }

private:
    QTcpServer server_;
    int listener_ = -1;
    int filler_ = -1;
    bool opened_ = false;
};
