/*
 * Converts between the editor texts of the configuration pages and database rows keyed by column
 * name, for the device block and the control block in both directions. Column names come from the
 * field tables. Device fields get a KTZVK or VIVED prefix, control fields get KTZRPN, and drive
 * fields get KTZRPN plus the drive index as a suffix. The bit-encoded flags of each drive are
 * packed into one AreDiscretesUsed column and unpacked from it. Texts that do not parse store the
 * field's default. The serial number is never written to a row and is read only from
 * kConfigSerialColumn.
 */
#include "config/config_rows.h"

#include "config/config_fields.h"
#include "config/number_text.h"
#include "schema/fixed_tables.h"

#include <limits>

const char *const VersionNameColumn = "VIVEDDeviceProgramVersionName";
const char *const ParityColumn = "KTZVKRS485Parity";

namespace {

QString yes()
{
    return QString::fromUtf8(kYesText);
}
QString no()
{
    return QString::fromUtf8(kNoText);
}

// Falls back both for unparsable text and for values outside int32. For example, "3000000000"
// gives the fallback, not a wrapped number.
int intOr(const QString &text, int fallback)
{
    qint64 v = 0;
    if (!parseEditorInteger(text, &v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return fallback;
    return int(v);
}

// Stored as the program holds it: a 32-bit float.
double realOr(const QString &text, double fallback)
{
    double v = 0;
    // The fallback also goes through float. For example, 0.1 is stored as 0.100000001490116…, the
    // value a 32-bit float holds.
    return double(float(parseEditorDouble(text, &v) ? v : fallback));
}

// RS485 fields go to KTZVK columns and the rest to VIVED: RS485Speed becomes KTZVKRS485Speed, and
// UseDHCP becomes VIVEDUseDHCP.
QString deviceColumn(const DeviceField &f)
{
    const QString name = QString::fromLatin1(f.name);
    return (name.startsWith(QLatin1String("RS485")) ? QStringLiteral("KTZVK") : QStringLiteral("VIVED")) +
        name;
}

// Drive 0's K becomes KTZRPNK0. N0 takes an underscore before the index, so drive 1 gives
// KTZRPNN0_1.
QString driveColumn(const DriveField &f, int drive)
{
    const QString name = QString::fromLatin1(f.name);
    return QStringLiteral("KTZRPN") + (name == QLatin1String("N0") ? QStringLiteral("N0_") : name) +
        QString::number(drive);
}

QString discretesColumn(int drive)
{
    return QStringLiteral("KTZRPNAreDiscretesUsed") + QString::number(drive);
}

QString unitColumn(const ControlField &f)
{
    return QStringLiteral("KTZRPN") + QString::fromLatin1(f.name);
}

bool isSerial(const DeviceField &f)
{
    // Exact C-string comparison with the field's table name.
    return qstrcmp(f.name, "DeviceSerialNumber") == 0;
}

}  // namespace

ConfigRow deviceRowFromTexts(const EditorTexts &texts)
{
    ConfigRow row;
    for (const DeviceField &f : deviceConfigFields()) {
        // The serial number is left out of the row; it is never stored from the editors.
        if (isSerial(f)) continue;
        const QString text = texts.value(f.controlName());
        QVariant v;
        if (f.editor == EditorKind::CheckBox) {
            // A checkbox stores 1 only when its text is exactly the yes text. Anything else,
            // including an empty text, stores 0.
            v = text == yes() ? 1 : 0;
        } else if (f.editor == EditorKind::ChoiceCombo) {
            bool found = false;
            const int code = choiceCode(f.choices, text, &found);
            v = found ? code : 0;  // parity: "нет" and an empty text alike
        } else {
            // int(defaultValue) truncates a fractional default toward zero.
            v = intOr(text, int(f.defaultValue));
        }
        row.insert(deviceColumn(f), v);
    }
    // When the device type text does not parse or is outside int32, 9 is stored.
    row.insert(QStringLiteral("VIVEDDeviceType"), intOr(texts.value(QLatin1String(kDeviceTypeEditName)), 9));
    // The program version and the firmware name are stored as raw editor texts, without parsing.
    row.insert(
        QStringLiteral("VIVEDDeviceProgramVersion"), texts.value(QLatin1String(kProgramVersionEditName)));
    row.insert(QLatin1String(VersionNameColumn), texts.value(QLatin1String(kProgramVersionNameEditName)));
    return row;
}

EditorTexts deviceTextsFromRow(const ConfigRow &row)
{
    EditorTexts texts;
    for (const DeviceField &f : deviceConfigFields()) {
        if (isSerial(f)) {
            texts.insert(
                f.controlName(), formatGeneral(row.value(QLatin1String(kConfigSerialColumn)).toDouble()));
            continue;
        }
        // A missing column also reads as 0 here, through toLongLong.
        const qint64 v = row.value(deviceColumn(f)).toLongLong();
        QString text;
        switch (f.editor) {
        case EditorKind::CheckBox:
            // Only the lowest bit counts: 3 shows as yes and 2 as no.
            text = (v & 1) ? yes() : no();
            break;
        case EditorKind::ChoiceCombo:
            // A code with no item gives a null text, which leaves that combo box unchanged.
            text = choiceText(f.choices, int(v));
            break;
        default:
            text = QString::number(v);
            break;
        }
        texts.insert(f.controlName(), text);
    }
    return texts;
}

ConfigRow controlRowFromTexts(const EditorTexts &texts)
{
    ConfigRow row;
    for (const ControlField &f : controlConfigFields()) {
        const QString text = texts.value(f.controlName());
        QVariant v;
        // Choice combos of the control block are treated as yes/no here: 1 is stored only for the
        // yes text, and 0 otherwise.
        if (f.editor == EditorKind::ChoiceCombo)
            v = text == yes() ? 1 : 0;
        else if (f.isReal())
            v = realOr(text, f.defaultValue);  // no separator normalisation here
        else
            v = intOr(text, int(f.defaultValue));  // drives "1", transformer "3" when empty
        row.insert(unitColumn(f), v);
    }
    for (int d = 0; d < kConfigDriveCount; ++d) {
        int discretes = 0;
        for (const DriveField &f : driveConfigFields()) {
            const QString text = texts.value(f.controlName(d));
            if (f.encoding == ConfigEncoding::Bit) {
                // A Bit field has no column of its own. A yes on a field with bit 2 adds 4 to
                // discretes, and any other text adds nothing.
                if (text == yes()) discretes |= 1 << f.bit;
                continue;
            }
            QVariant v;
            if (f.editor == EditorKind::ChoiceCombo) {
                bool found = false;
                const int code = choiceCode(f.choices, text, &found);
                // Unlike the device block, which stores 0, an unmatched drive choice stores the
                // field default.
                v = found ? code : int(f.defaultValue);
            } else if (f.isReal()) {
                v = realOr(text, f.defaultValue);
            } else {
                v = intOr(text, int(f.defaultValue));
            }
            row.insert(driveColumn(f, d), v);
        }
        // The packed word is written even when no flag is set, as 0.
        row.insert(discretesColumn(d), discretes);
    }
    return row;
}

EditorTexts controlTextsFromRow(const ConfigRow &row)
{
    EditorTexts texts;
    for (const ControlField &f : controlConfigFields()) {
        const QVariant value = row.value(unitColumn(f));
        QString text;
        // Number combos also go through choiceText, so a stored number with no item gives a null
        // text and that combo keeps what it showed.
        if (f.editor == EditorKind::NumberCombo || f.editor == EditorKind::ChoiceCombo) {
            // A value with no item changes nothing.
            text = choiceText(f.choices, int(value.toLongLong()));
        } else if (f.encoding == ConfigEncoding::CoefB) {
            // CoefB values are always shown with no decimals, whatever the field's decimals are.
            text = formatRounded(value.toDouble(), 0);
        } else {
            text = formatRounded(value.toDouble(), f.decimals);
        }
        texts.insert(f.controlName(), text);
    }
    for (int d = 0; d < kConfigDriveCount; ++d) {
        const qint64 discretes = row.value(discretesColumn(d)).toLongLong();
        for (const DriveField &f : driveConfigFields()) {
            QString text;
            if (f.encoding == ConfigEncoding::Bit) {
                // For a stored word of 5 (binary 101), a field on bit 2 shows yes and a field on
                // bit 1 shows no.
                text = (discretes >> f.bit) & 1 ? yes() : no();
            } else {
                const QVariant value = row.value(driveColumn(f, d));
                if (f.editor == EditorKind::ChoiceCombo)
                    text = choiceText(f.choices, int(value.toLongLong()));
                else if (f.isReal())
                    text = formatRounded(value.toDouble(), f.decimals);
                else
                    text = QString::number(value.toLongLong());
            }
            texts.insert(f.controlName(d), text);
        }
    }
    return texts;
}
