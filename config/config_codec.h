#pragma once
// Decoding of the configuration blocks, the encoding of a write from the editor texts, the
// editor texts of a configuration and the defaults.
#include "config/config_fields.h"
#include "config/config_records.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>

// Editor texts by control name. Check boxes read "да" when checked, "нет" otherwise; a
// combo box gives the text of its item (empty when none is selected). In texts produced
// for display, a null string means "leave the editor as it is".
using EditorTexts = QHash<QString, QString>;

struct ConfigEncodeResult {
    bool ok = false;
    QByteArray data;  // the register values of the block, high byte first
    QString error;    // why a text did not convert or does not fit its register
    QString field;    // the field that failed: "RS485Speed", "Drive[1].K" (drives from 0)
    // Coefficient texts as normalised to the locale's separator; they go back into the editors.
    EditorTexts normalised;
};

// Decoding: `data` points at the block's first register.
void decodeDeviceConfigRegisters(const uint8_t *data, DeviceConfig &out);    // 26 registers
void decodeControlConfigRegisters(const uint8_t *data, ControlConfig &out);  // 100 registers
void decodeCoeffsRegisters(const uint8_t *data, ControlConfig &out);         // 6 registers from 919
// 36 registers, one character in the low byte of each; empty for a block that echoes its
// register numbers (940, 941) and for a text that does not convert.
QString decodeFirmwareName(const uint8_t *data);

// The sent copy of a write: the decode rules run over the very bytes built for it, so that
// the read-back compares values after quantisation. False when `data` is too short.
bool decodeBuiltDeviceConfig(const QByteArray &data, DeviceConfig &sent);
bool decodeBuiltControlConfig(const QByteArray &data, ControlConfig &sent);

// Encoding: the 52 bytes of registers 800..825 and the 200 bytes of registers 826..925.
// A text that is not a number, or a value its register cannot hold, fails the whole block.
ConfigEncodeResult encodeDeviceTexts(const EditorTexts &texts);
// The coefficient editors' texts are normalised (decimal separator) before conversion.
ConfigEncodeResult encodeControlTexts(const EditorTexts &texts);

// The window's combo boxes of numbers (address, speed, number of drives, transformer type)
// offer their items only (address 0 would leave the device unreachable): texts from elsewhere
// (a file, a script) are checked here before they are encoded. ok, or the first field whose
// text is none of its items (`field`, `error`); `data` stays empty.
ConfigEncodeResult checkOfferedDeviceValues(const EditorTexts &texts);
ConfigEncodeResult checkOfferedControlValues(const EditorTexts &texts);

// What the editors show for a configuration (display rules: decimals, general form, locale
// separator, item texts; a code without an item gives a null text).
EditorTexts deviceConfigTexts(const DeviceConfig &config);
EditorTexts controlConfigTexts(const ControlConfig &config);  // coefficients included
EditorTexts coefficientTexts(const ControlConfig &config);    // the six phase coefficients

// The texts of the editors when the window opens.
EditorTexts initialDeviceTexts();
EditorTexts initialControlTexts();

DeviceConfig defaultDeviceConfig();
ControlConfig defaultControlConfig();

PhaseCoefficients coefficientsOf(const ControlConfig &config);

// Every control name of each page (drives expanded), in table order.
QStringList deviceControlNames();
QStringList controlControlNames();

// Texts of the check boxes.
extern const char *const kYesText;  // "да"
extern const char *const kNoText;   // "нет"
