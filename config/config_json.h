#pragma once
// Configuration records as JSON objects, one member per field (for ktzrpn-cli --json).
#include "config/config_records.h"

#include <QJsonObject>

QJsonObject deviceConfigJson(const DeviceConfig &config);
QJsonObject controlConfigJson(const ControlConfig &config);

#include "config/config_codec.h"

// Puts the members of a JSON block (as deviceConfigJson / controlConfigJson give them) into
// editor texts: numbers in the editors' locale, codes as their item texts, 0/1 for check
// boxes. The firmware name is not written and is skipped. False with `error` naming the
// member ("Drives[1].K: ...") when it is unknown or its value cannot be an editor text.
bool applyDeviceJson(const QJsonObject &block, EditorTexts *texts, QString *error);
bool applyControlJson(const QJsonObject &block, EditorTexts *texts, QString *error);
