#include "modbus/tcp_link.h"

TcpLink::TcpLink(QObject *parent) : QObject(parent), socket_(new QTcpSocket(this))
{
    connect(socket_, &QTcpSocket::readyRead, this, &TcpLink::readAvailable);
    // Requests are small and answered one at a time: never hold one back (Nagle).
    connect(socket_, &QTcpSocket::connected, this,
        [this] { socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
}

bool TcpLink::write(const uint8_t *frame, int length)
{
    if (socket_->write(reinterpret_cast<const char *>(frame), length) != length) return false;
    socket_->flush();
    return true;
}

void TcpLink::discardInput()
{
    if (socket_->bytesAvailable() > 0) socket_->skip(socket_->bytesAvailable());
}

void TcpLink::readAvailable()
{
    // readyRead is not raised again for bytes left unread: take everything.
    uint8_t chunk[1024];
    for (;;) {
        const qint64 n = socket_->read(reinterpret_cast<char *>(chunk), sizeof chunk);
        if (n <= 0) break;
        if (onData) onData(chunk, static_cast<int>(n));
    }
}
