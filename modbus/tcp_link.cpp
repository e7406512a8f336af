#include "modbus/tcp_link.h"

#include <sys/socket.h>

#include <cerrno>

TcpLink::TcpLink(QObject *parent) : QObject(parent), socket_(new QTcpSocket(this))
{
    connect(socket_, &QTcpSocket::readyRead, this, &TcpLink::readAvailable);
    // Requests are small and answered one at a time: never hold one back (Nagle).
    connect(socket_, &QTcpSocket::connected, this,
        [this] { socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
}

bool TcpLink::write(const uint8_t *frame, int length)
{
    // A request fits the kernel's send buffer: hand it over at once, without the socket's
    // write buffer and notifier. Whatever is left (or an error) goes the socket's own way.
    const qintptr fd = socket_->socketDescriptor();
    if (fd >= 0 && socket_->bytesToWrite() == 0 && isOpen()) {
        const ssize_t n = ::send(static_cast<int>(fd), frame, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (n == length) return true;
        if (n > 0) {
            frame += n;
            length -= static_cast<int>(n);
        }
    }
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
    while (socket_->bytesAvailable() > 0) {
        const qint64 n = socket_->read(reinterpret_cast<char *>(chunk), sizeof chunk);
        if (n <= 0) break;
        if (onData) onData(chunk, static_cast<int>(n));
    }
}
