#pragma once
// The read-back check of a configuration write: the sent copy against the block read back,
// field by field in a fixed order; the first difference gives a mismatch code and its message.
#include "config/config_records.h"

#include <QString>

constexpr int kNoConfigMismatch = -1;

// Codes 0, 8..29.
int deviceConfigMismatch(const DeviceConfig &sent, const DeviceConfig &read);
// Codes 1..4, 32 x drive + 5..36, 101..107 (coefficients), 108 + drive, 111 + drive.
int controlConfigMismatch(const ControlConfig &sent, const ControlConfig &read);

// "Обнаружено несовпадение значений для ..."; empty for an unknown code.
QString deviceMismatchMessage(int code);
QString controlMismatchMessage(int code);
