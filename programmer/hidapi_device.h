/*
 * Declares the hidapi implementation of HidDevice, which holds one open handle and whether library
 * initialisation succeeded.
 */
#pragma once
// HidDevice on hidapi (hidraw backend).
#include "programmer/hid_device.h"

struct hid_device_;

class HidapiDevice : public HidDevice
{
public:
    HidapiDevice();
    ~HidapiDevice() override;

    std::optional<QVector<HidDeviceInfo>> enumerate() override;
    bool open(const QString &path) override;
    void close() override;
    bool isOpen() const override { return dev_ != nullptr; }
    bool writeReport(const quint8 *data, int size) override;
    int readReport(quint8 *data, int size, int timeoutMs) override;

private:
    hid_device_ *dev_ = nullptr;
    // False after a failed hid_init: enumerate and open then fail, and the destructor skips
    // hid_exit.
    bool initialised_ = false;
};
