#pragma once
// The configuration rows of the database (tables ktzvkdeviceconfigparameters and
// ktzvkcontrolconfigparameters) as column values, to and from the editor texts.
#include "config/config_codec.h"

#include <QVariantMap>

// Column name -> value of one row.
using ConfigRow = QVariantMap;

extern const char *const VersionNameColumn;  // "VIVEDDeviceProgramVersionName"
extern const char *const ParityColumn;       // "KTZVKRS485Parity"

// The stored values of the editors: a text that does not convert (or a combo box showing
// none of its items) stores the field's fallback, silently. Floating-point values pass
// through a 32-bit float. The serial number and row number are not part of it.
ConfigRow deviceRowFromTexts(const EditorTexts &texts);
ConfigRow controlRowFromTexts(const EditorTexts &texts);

// The editor texts of a stored row (display rules; a value without an item gives a null
// text, which leaves its combo box as it was). The firmware name, device type and protocol
// version are not among them.
EditorTexts deviceTextsFromRow(const ConfigRow &row);
EditorTexts controlTextsFromRow(const ConfigRow &row);
