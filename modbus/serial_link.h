#pragma once
// What the request engine needs of the serial port. The serial component provides an
// adapter; tests may provide their own.
#include "modbus/modbus_link.h"

#include <QByteArray>

class SerialLink : public ModbusLink
{
public:
    bool isTcp() const final { return false; }
    virtual bool write(const QByteArray &frame) = 0;
    bool write(const uint8_t *frame, int length) final
    {
        return write(QByteArray::fromRawData(reinterpret_cast<const char *>(frame), length));
    }
};
// The engine receives bytes through RequestEngine::onSerialData(chunk), called on the
// window thread by whoever handles the port's data-received event.
