#pragma once
// Configuration records as JSON objects, one member per field (for ktzrpn-cli --json).
#include "config/config_records.h"

#include <QJsonObject>

QJsonObject DeviceConfigJson(const DeviceConfig &config);
QJsonObject ControlConfigJson(const ControlConfig &config);
