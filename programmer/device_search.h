#pragma once
// Matching of the HID devices present against the configured product-name prefixes.
#include "programmer/hid_device.h"

#include <QStringList>

// Indexes in `devices` of every device whose product string begins with one of the
// non-empty names, in enumeration order.
QVector<int> matchingDevices(const QVector<HidDeviceInfo> &devices, const QStringList &names);

// Index in `devices` of the device to use: the last match wins; -1 when none matches.
int matchDevice(const QVector<HidDeviceInfo> &devices, const QStringList &names);

// "Не найдено подключенных модулей " + the names that are not the placeholder + " !"
QString noDeviceMessage(const QStringList &names);

// What to check when no programmer is found: the product-name prefix, the udev rule where
// the package installs it and how to reload it. Said beside the message, never in it.
QString noDeviceHint();
