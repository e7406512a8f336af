#pragma once
// What the request engine needs of the serial port. The serial component provides an
// adapter; tests may provide their own.
#include <QByteArray>

class SerialLink
{
public:
    virtual ~SerialLink() = default;
    virtual bool isOpen() const = 0;
    // Queues the frame for sending; false when the port refused it.
    virtual bool write(const QByteArray &frame) = 0;
    // Drops bytes received but not yet delivered (before each try).
    virtual void discardInput() = 0;
};
// The engine receives bytes through RequestEngine::onSerialData(chunk), called on the
// window thread by whoever handles the port's data-received event.
