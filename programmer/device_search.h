#pragma once
// Matching of the HID devices present against the configured product-name prefixes.
#include "programmer/hid_device.h"

#include <QStringList>

// Index in `devices` of the device to use: every device whose product string begins with
// one of the non-empty names matches, and the last match wins; -1 when none matches.
int matchDevice(const QVector<HidDeviceInfo> &devices, const QStringList &names);

// "Не найдено подключенных модулей " + the names that are not the placeholder + " !"
QString noDeviceMessage(const QStringList &names);
