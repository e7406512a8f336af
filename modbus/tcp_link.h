#pragma once
// The TCP client link: a non-blocking QTcpSocket whose received bytes go straight into a
// callback, read into a stack buffer (no copies on the way in).
#include "modbus/modbus_link.h"

#include <QObject>
#include <QTcpSocket>

#include <functional>

class TcpLink : public QObject, public ModbusLink
{
    Q_OBJECT
public:
    explicit TcpLink(QObject *parent = nullptr);
    bool isTcp() const override { return true; }
    bool isOpen() const override { return socket_->state() == QAbstractSocket::ConnectedState; }
    bool write(const uint8_t *frame, int length) override;
    void discardInput() override;
    QTcpSocket *socket() { return socket_; }
    // Receives every chunk read from the socket.
    std::function<void(const uint8_t *data, int length)> onData;

private:
    void readAvailable();
    QTcpSocket *socket_;
};
