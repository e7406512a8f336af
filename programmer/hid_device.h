#pragma once
// Access to USB HID devices: hidapi in the program, a simulated boot loader in the tests.
// One object opens at most one device at a time. Reports are exchanged whole, in the
// layout the programmer's protocol uses: byte 0 is the report number (0), then the data.
#include <QString>
#include <QVector>

#include <optional>

struct HidDeviceInfo {
    QString path;
    QString product;  // the device's product string
    quint16 vendorId = 0;
    quint16 productId = 0;
};

class HidDevice
{
public:
    virtual ~HidDevice() = default;

    // The HID devices present, without opening them; nullopt when the list cannot be had.
    virtual std::optional<QVector<HidDeviceInfo>> enumerate() = 0;

    virtual bool open(const QString &path) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Writes `size` bytes (byte 0 = report number); false when not written completely.
    virtual bool writeReport(const quint8 *data, int size) = 0;
    // Reads one input report into `data` (byte 0 = report number, at most `size` bytes)
    // waiting at most `timeoutMs`. Returns the bytes stored, 0 on time-out, -1 on error.
    virtual int readReport(quint8 *data, int size, int timeoutMs) = 0;
};
