#include "programmer/hidapi_device.h"

#include <hidapi.h>

#include <cstring>

namespace {
QString fromWide(const wchar_t *s)
{
    return s ? QString::fromWCharArray(s) : QString();
}
}  // namespace

HidapiDevice::HidapiDevice() : initialised_(hid_init() == 0)
{ }

HidapiDevice::~HidapiDevice()
{
    close();
    if (initialised_) hid_exit();
}

std::optional<QVector<HidDeviceInfo>> HidapiDevice::enumerate()
{
    if (!initialised_) return std::nullopt;
    QVector<HidDeviceInfo> list;
    // Enumeration reads the product strings without opening the nodes: hidraw nodes the
    // user may not open are normal.
    hid_device_info *all = hid_enumerate(0, 0);
    for (hid_device_info *d = all; d; d = d->next) {
        HidDeviceInfo info;
        info.path = QString::fromLocal8Bit(d->path);
        info.product = fromWide(d->product_string);
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        list << info;
    }
    hid_free_enumeration(all);
    return list;
}

bool HidapiDevice::open(const QString &path)
{
    close();
    if (!initialised_) return false;
    dev_ = hid_open_path(path.toLocal8Bit().constData());
    return dev_ != nullptr;
}

void HidapiDevice::close()
{
    if (dev_) hid_close(dev_);
    dev_ = nullptr;
}

bool HidapiDevice::writeReport(const quint8 *data, int size)
{
    if (!dev_ || size <= 0) return false;
    // Byte 0 is the report number; hidraw sends the rest for an unnumbered report.
    return hid_write(dev_, data, static_cast<size_t>(size)) == size;
}

int HidapiDevice::readReport(quint8 *data, int size, int timeoutMs)
{
    if (!dev_ || size < 2) return -1;
    // hid_read gives the report without its number byte: put it back at byte 0.
    const int got = hid_read_timeout(dev_, data + 1, static_cast<size_t>(size - 1), timeoutMs);
    if (got <= 0) return got;  // 0 = time-out, -1 = error
    data[0] = 0;
    if (got + 1 < size) std::memset(data + 1 + got, 0, static_cast<size_t>(size - 1 - got));
    return got + 1;
}
