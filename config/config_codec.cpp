/*
 * Converts configuration register blocks to and from records and editor texts, driven entirely by
 * the field tables from deviceConfigFields, controlConfigFields and driveConfigFields. Decoding
 * reads each field's big-endian word or word pair at its register offset, rescales it by its
 * encoding and stores it in the record. Encoding parses each field's text according to its editor
 * kind, applies the reverse scaling, checks the register's range and writes into a zero-filled
 * block. Drive fields repeat once per drive at a shifted base. Display texts, initial texts,
 * defaults, offered-value checks and control names walk the same tables.
 */
#include "config/config_codec.h"

#include "common/byte_order.h"
#include "common/cp1251.h"
#include "config/number_text.h"
#include "modbus/round_to_power.h"

#include <QStringList>

#include <climits>
#include <cmath>
#include <limits>

// Used both for display and for parsing: encodeField turns any checkbox text other than this one
// into 0.
const char *const kYesText = "да";
const char *const kNoText = "нет";

namespace {

// Scaled encodings take their text as a real number in encodeField; all the others require integer
// text.
bool isScaled(ConfigEncoding e)
{
    return e == ConfigEncoding::X01 || e == ConfigEncoding::X001 || e == ConfigEncoding::CoefA ||
        e == ConfigEncoding::CoefB;
}

// Callers pass both the integer and the real form, and the field's accessor decides which one
// lands: the real member when one exists, otherwise the integer member.
template<class R>
void store(const ConfigField<R> &f, R &rec, int32_t i, float r)
{
    if (f.access.real)
        *f.access.real(rec) = r;
    else
        *f.access.integer(rec) = i;
}

template<class R>
void decodeField(const ConfigField<R> &f, const uint8_t *block, R &rec)
{
    // Each register is two bytes, so f.reg is the field's word offset within the block.
    const uint8_t *p = block + 2 * f.reg;
    const uint16_t w = GetWordBE(p);
    switch (f.encoding) {
    case ConfigEncoding::U16:
    case ConfigEncoding::Flag:
        store(f, rec, int32_t(w), float(w));
        break;
    // Reads two registers starting at f.reg; a value above INT32_MAX wraps negative in the int32_t
    // cast.
    case ConfigEncoding::U32: {
        const uint32_t v = GetDWordBE(p);
        store(f, rec, int32_t(v), float(v));
        break;
    }
    // Register 0 decodes to -32768, and 32768 decodes to 0.
    case ConfigEncoding::OffsetBinary16:
        store(f, rec, int32_t(w) - 32768, float(int32_t(w) - 32768));
        break;
    // Example: register 123 gives 12.3.
    case ConfigEncoding::X01:
        store(f, rec, 0, float(w * 0.1));
        break;
    case ConfigEncoding::X001:
        store(f, rec, 0, float(w * 0.01));
        break;
    // Example: register 33768 gives (33768 - 32768) * 0.001 = 1.0.
    case ConfigEncoding::CoefA:
        store(f, rec, 0, float((int32_t(w) - 32768) * 0.001));
        break;
    case ConfigEncoding::CoefB:
        store(f, rec, 0, float(int32_t(w) - 32768));
        break;
    // Example: word 0x0004 with bit 2 gives 1.
    case ConfigEncoding::Bit:
        store(f, rec, (w >> f.bit) & 1, float((w >> f.bit) & 1));
        break;
    }
}

// "1..247", or the items one by one: "600, 1200, 2400".
QString itemsText(ChoiceSet set)
{
    const QVector<ChoiceItem> &items = choiceItems(set);
    // A range "first..last" is used only when there are more than three items and each code is one
    // more than the previous one.
    bool run = items.size() > 3;
    for (int i = 1; run && i < items.size(); ++i) run = items[i].code == items[i - 1].code + 1;
    if (run) return QStringLiteral("%1..%2").arg(items.first().text, items.last().text);
    QStringList texts;
    for (const ChoiceItem &item : items) texts << item.text;
    return texts.join(QStringLiteral(", "));
}

QString fieldLabel(const char *caption, int drive)
{
    // `drive` is zero-based but shown one-based; a negative value labels a field that belongs to
    // no drive.
    const QString name = QString::fromUtf8(caption);
    if (drive < 0) return QStringLiteral("поле «%1»").arg(name);
    return QStringLiteral("поле «%1» привода %2").arg(name).arg(drive + 1);
}

// Puts one field into the block; false with `error` set when it does not convert or fit.
template<class R>
bool encodeField(const ConfigField<R> &f, int drive, const QString &text, uint8_t *block, QString *error)
{
    const QString where = fieldLabel(f.caption, drive);
    double value = 0;
    switch (f.editor) {
    case EditorKind::CheckBox:
        value = text == QString::fromUtf8(kYesText) ? 1 : 0;
        break;
    case EditorKind::ChoiceCombo:
        value = choiceCode(f.choices, text, nullptr);
        break;
    case EditorKind::Edit:
    case EditorKind::ReadOnlyEdit:
    case EditorKind::NumberCombo:
        if (isScaled(f.encoding)) {
            if (!parseEditorDouble(text, &value)) {
                *error = QStringLiteral("«%1» не является числом (%2)").arg(text, where);
                return false;
            }
        } else {
            qint64 v = 0;
            if (!parseEditorInteger(text, &v)) {
                *error = QStringLiteral("«%1» не является целым числом (%2)").arg(text, where);
                return false;
            }
            value = double(v);
        }
        break;
    }

    // Single-register encodings allow 0..65535 after offset and scaling. Example for CoefA: "-1.5"
    // gives -1500 + 32768 = 31268, which is in range.
    double reg = 0;
    double low = 0, high = 65535;
    switch (f.encoding) {
    case ConfigEncoding::U16:
    case ConfigEncoding::Flag:
        reg = value;
        break;
    case ConfigEncoding::U32:
        // A 32-bit register pair: unsigned, or the signed reading of the same bits.
        reg = value;
        low = double(std::numeric_limits<int32_t>::min());
        high = double(std::numeric_limits<uint32_t>::max());
        break;
    case ConfigEncoding::OffsetBinary16:
        reg = value + 32768;
        break;
    case ConfigEncoding::X01:
        // The scaled value is rounded by RoundToPower to power 0 and then truncated, so "12.34"
        // stores 123.
        reg = std::trunc(RoundToPower(value * 10, 0));
        break;
    case ConfigEncoding::X001:
        reg = std::trunc(RoundToPower(value * 100, 0));
        break;
    case ConfigEncoding::CoefA:
        reg = std::trunc(RoundToPower(value * 1000 + 32768, 0));
        break;
    case ConfigEncoding::CoefB:
        reg = std::trunc(RoundToPower(value + 32768, 0));
        break;
    case ConfigEncoding::Bit:
        reg = value;
        high = 1;
        break;
    }
    // Written as a negated comparison so that a NaN value also fails the check.
    if (!(reg >= low && reg <= high)) {
        *error = QStringLiteral("значение «%1» не помещается в регистр (%2)").arg(text, where);
        return false;
    }

    uint8_t *p = block + 2 * f.reg;
    if (f.encoding == ConfigEncoding::U32) {
        // Going through int64_t lets negative values down to INT32_MIN store their
        // two's-complement bits: -1 becomes 0xFFFFFFFF.
        PutDWordBE(uint32_t(int64_t(reg)), p);
    } else if (f.encoding == ConfigEncoding::Bit) {
        // ORs into the existing word, so several Bit fields that share a register combine; this
        // relies on the block starting zeroed.
        PutWordBE(uint16_t(GetWordBE(p) | (uint16_t(reg) << f.bit)), p);
    } else {
        PutWordBE(uint16_t(reg), p);
    }
    return true;
}

// False with `error` set when a number list's text is none of its items.
template<class R>
bool offered(const ConfigField<R> &f, const QString &text, QString *error)
{
    // Only number lists are checked. Their text must parse as an integer within int range whose
    // code choiceText knows.
    if (f.editor != EditorKind::NumberCombo) return true;
    qint64 v = 0;
    if (parseEditorInteger(text, &v) && v >= INT_MIN && v <= INT_MAX &&
        !choiceText(f.choices, int(v)).isNull())
        return true;
    *error = QStringLiteral("«%1» нет среди значений %2 (%3)")
                 .arg(text, itemsText(f.choices), fieldLabel(f.caption, -1));
    return false;
}

template<class R>
ConfigEncodeResult offeredValues(const QVector<ConfigField<R>> &fields, const EditorTexts &texts)
{
    ConfigEncodeResult result;
    for (const ConfigField<R> &f : fields) {
        // Set before each check so that a failure names its field; it is cleared once every field
        // has passed.
        result.field = QLatin1String(f.name);
        if (!offered(f, texts.value(f.controlName()), &result.error)) return result;
    }
    result.field.clear();
    result.ok = true;
    return result;
}

template<class R>
QString displayText(const ConfigField<R> &f, const R &rec)
{
    // Integer displays truncate through qint64, while real edits are formatted to f.decimals
    // places.
    const double v = f.value(rec);
    switch (f.editor) {
    case EditorKind::CheckBox:
        return QString::fromUtf8(v != 0 ? kYesText : kNoText);
    case EditorKind::ChoiceCombo:
        return choiceText(f.choices, int(v));
    case EditorKind::NumberCombo:
        return QString::number(qint64(v));
    case EditorKind::Edit:
    case EditorKind::ReadOnlyEdit:
        return f.isReal() ? formatRounded(v, f.decimals) : QString::number(qint64(v));
    }
    return QString();
}

template<class R>
void setDefault(const ConfigField<R> &f, R &rec)
{
    // For integer members, defaultValue is truncated by the int32_t cast.
    store(f, rec, int32_t(f.defaultValue), float(f.defaultValue));
}

template<class R>
QString initialText(const ConfigField<R> &f)
{
    // A field without an initial text gets an empty string rather than a null QString.
    return f.initialText ? QString::fromUtf8(f.initialText) : QString(QLatin1String(""));
}

int driveBase(int drive)
{
    // The register index of drive `drive`'s first register; drives lie back to back, each
    // kDriveConfigRegisters long.
    return kFirstDriveRegister + kDriveConfigRegisters * drive;
}

}  // namespace

void decodeDeviceConfigRegisters(const uint8_t *data, DeviceConfig &out)
{
    for (const DeviceField &f : deviceConfigFields()) decodeField(f, data, out);
}

void decodeControlConfigRegisters(const uint8_t *data, ControlConfig &out)
{
    for (const ControlField &f : controlConfigFields()) decodeField(f, data, out);
    // Drive fields decode against a pointer shifted to the drive's base, so their f.reg is
    // relative to the drive.
    for (int d = 0; d < kConfigDriveCount; ++d)
        for (const DriveField &f : driveConfigFields()) decodeField(f, data + 2 * driveBase(d), out.Drive[d]);
}

void decodeCoeffsRegisters(const uint8_t *data, ControlConfig &out)
{
    // `data` starts at the coefficient registers, so the pointer moves back to let the fields'
    // block offsets land on them. Only servicePage fields are read, and these must fall inside the
    // data that was given.
    const uint8_t *block = data - 2 * kCoeffsRegisterInControlBlock;  // the rows count from 826
    for (const ControlField &f : controlConfigFields())
        if (f.servicePage) decodeField(f, block, out);
}

QString decodeFirmwareName(const uint8_t *data)
{
    // When the first two words hold 940 and 941, no name is decoded and the result is empty.
    if (GetWordBE(data) == 940 && GetWordBE(data + 2) == 941) return QString();
    QByteArray bytes;
    for (int k = 0; k < kFirmwareConfigRegisters; ++k) {
        // Only the low byte of each register carries a character.
        const char c = char(data[2 * k + 1]);
        if (c == '\0') break;  // a text from the device ends at its first NUL
        bytes.append(c);
    }
    return fromCp1251(bytes);
}

bool decodeBuiltDeviceConfig(const QByteArray &data, DeviceConfig &sent)
{
    // A short reply decodes nothing and leaves `sent` untouched.
    if (data.size() < 2 * kDeviceConfigRegisters) return false;
    decodeDeviceConfigRegisters(reinterpret_cast<const uint8_t *>(data.constData()), sent);
    return true;
}

bool decodeBuiltControlConfig(const QByteArray &data, ControlConfig &sent)
{
    if (data.size() < 2 * kControlConfigRegisters) return false;
    decodeControlConfigRegisters(reinterpret_cast<const uint8_t *>(data.constData()), sent);
    return true;
}

ConfigEncodeResult encodeDeviceTexts(const EditorTexts &texts)
{
    ConfigEncodeResult result;
    // The zero fill keeps registers that no field covers at 0 and gives the Bit fields a clean
    // word to OR into.
    result.data = QByteArray(2 * kDeviceConfigRegisters, '\0');  // register 802 stays 0
    auto *block = reinterpret_cast<uint8_t *>(result.data.data());
    for (const DeviceField &f : deviceConfigFields()) {
        if (!encodeField(f, -1, texts.value(f.controlName()), block, &result.error)) {
            result.field = QLatin1String(f.name);
            // The partial block is dropped so that no caller can send it.
            result.data.clear();
            return result;
        }
    }
    result.ok = true;
    return result;
}

ConfigEncodeResult encodeControlTexts(const EditorTexts &texts)
{
    ConfigEncodeResult result;
    result.data = QByteArray(2 * kControlConfigRegisters, '\0');
    auto *block = reinterpret_cast<uint8_t *>(result.data.data());
    // Returns a copy of `result` with its data cleared; result.field and result.error were set
    // before the failing encode.
    auto fail = [&result] {
        result.data.clear();
        return result;
    };
    const QVector<ControlField> &unit = controlConfigFields();
    // Unit fields first, then the drives, then the coefficients: the first failure in that
    // order is the one reported.
    for (const ControlField &f : unit) {
        if (f.reg >= kCoeffsRegisterInControlBlock) continue;
        result.field = QLatin1String(f.name);
        if (!encodeField(f, -1, texts.value(f.controlName()), block, &result.error)) return fail();
    }
    for (int d = 0; d < kConfigDriveCount; ++d) {
        for (const DriveField &f : driveConfigFields()) {
            // The drive index is zero-based here, while the error message's label counts from 1.
            result.field = QStringLiteral("Drive[%1].%2").arg(d).arg(QLatin1String(f.name));
            if (!encodeField(f, d, texts.value(f.controlName(d)), block + 2 * driveBase(d), &result.error))
                return fail();
        }
    }
    for (const ControlField &f : unit) {
        if (f.reg < kCoeffsRegisterInControlBlock) continue;
        const QString name = f.controlName();
        // Coefficient texts are encoded with their decimal separator normalised, and each
        // normalised text is recorded. On failure, the entries up to and including the failing
        // field remain in result.normalised.
        const QString text = normaliseDecimalSeparator(texts.value(name));
        result.normalised.insert(name, text);
        result.field = QLatin1String(f.name);
        if (!encodeField(f, -1, text, block, &result.error)) return fail();
    }
    result.field.clear();
    result.ok = true;
    return result;
}

EditorTexts deviceConfigTexts(const DeviceConfig &config)
{
    EditorTexts texts;
    for (const DeviceField &f : deviceConfigFields()) texts.insert(f.controlName(), displayText(f, config));
    return texts;
}

EditorTexts controlConfigTexts(const ControlConfig &config)
{
    EditorTexts texts;
    for (const ControlField &f : controlConfigFields()) texts.insert(f.controlName(), displayText(f, config));
    for (int d = 0; d < kConfigDriveCount; ++d)
        for (const DriveField &f : driveConfigFields())
            texts.insert(f.controlName(d), displayText(f, config.Drive[d]));
    return texts;
}

EditorTexts coefficientTexts(const ControlConfig &config)
{
    EditorTexts texts;
    for (const ControlField &f : controlConfigFields())
        if (f.servicePage) texts.insert(f.controlName(), displayText(f, config));
    return texts;
}

EditorTexts initialDeviceTexts()
{
    EditorTexts texts;
    for (const DeviceField &f : deviceConfigFields()) texts.insert(f.controlName(), initialText(f));
    // The device type and program version edits are not in the field table, so their starting
    // texts are added separately.
    texts.insert(QLatin1String(kDeviceTypeEditName), QStringLiteral("9"));
    texts.insert(QLatin1String(kProgramVersionEditName), QStringLiteral("1.00"));
    return texts;
}

EditorTexts initialControlTexts()
{
    EditorTexts texts;
    for (const ControlField &f : controlConfigFields()) texts.insert(f.controlName(), initialText(f));
    for (int d = 0; d < kConfigDriveCount; ++d)
        for (const DriveField &f : driveConfigFields()) texts.insert(f.controlName(d), initialText(f));
    return texts;
}

DeviceConfig defaultDeviceConfig()
{
    DeviceConfig config;
    for (const DeviceField &f : deviceConfigFields()) setDefault(f, config);
    return config;
}

ControlConfig defaultControlConfig()
{
    ControlConfig config;
    for (const ControlField &f : controlConfigFields()) setDefault(f, config);
    // Every drive in the Drive array gets the same per-field defaults.
    for (DriveConfig &drive : config.Drive)
        for (const DriveField &f : driveConfigFields()) setDefault(f, drive);
    return config;
}

ConfigEncodeResult checkOfferedDeviceValues(const EditorTexts &texts)
{
    return offeredValues(deviceConfigFields(), texts);
}

ConfigEncodeResult checkOfferedControlValues(const EditorTexts &texts)
{
    return offeredValues(controlConfigFields(), texts);
}

PhaseCoefficients coefficientsOf(const ControlConfig &config)
{
    PhaseCoefficients c;
    // Index 0, 1 and 2 hold phases A, B and C for both coefficient arrays.
    c.CoefA[0] = config.CoefAPhaseA;
    c.CoefA[1] = config.CoefAPhaseB;
    c.CoefA[2] = config.CoefAPhaseC;
    c.CoefB[0] = config.CoefBPhaseA;
    c.CoefB[1] = config.CoefBPhaseB;
    c.CoefB[2] = config.CoefBPhaseC;
    return c;
}

QStringList deviceControlNames()
{
    QStringList names;
    // Follows the table order used by deviceConfigTexts.
    for (const DeviceField &f : deviceConfigFields()) names << f.controlName();
    return names;
}

QStringList controlControlNames()
{
    QStringList names;
    for (const ControlField &f : controlConfigFields()) names << f.controlName();
    // Unit fields first, then each drive's fields in drive order, matching controlConfigTexts.
    for (int d = 0; d < kConfigDriveCount; ++d)
        for (const DriveField &f : driveConfigFields()) names << f.controlName(d);
    return names;
}
