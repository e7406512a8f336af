#pragma once
// One table of rows per configuration record: name, control, caption, editor kind, items,
// register encoding. The editors, the encoding of a write, the decoding of a reply, the
// defaults (and the configuration file and database columns) are all walked from here.
#include "config/config_records.h"

#include <QString>
#include <QVector>

#include <cstdint>

enum class ConfigEncoding {
    U16,             // unsigned register
    U32,             // two registers, high word first
    OffsetBinary16,  // value + 32768
    X01,             // register = value * 10
    X001,            // register = value * 100
    CoefA,           // register = value * 1000 + 32768
    CoefB,           // register = value + 32768
    Flag,            // 1 = checked / "да"
    Bit,             // one bit of a shared register
};

enum class EditorKind {
    Edit,          // a number typed by the user
    ReadOnlyEdit,  // a number shown only (still sent back on a write)
    CheckBox,
    NumberCombo,  // items are the decimal texts of the values
    ChoiceCombo,  // items stand for codes
};

enum class ChoiceSet {
    None,
    ModbusAddress,
    Speed,
    Parity,
    DrivesNumber,
    PhaseNumber,
    YesNo,
    CurrentSensor,
    MomentSensor,
    OilSensor
};

struct ChoiceItem {
    QString text;
    int code;
};

// Items of a combo box in their order; the code of a number item is its value.
const QVector<ChoiceItem> &choiceItems(ChoiceSet set);
// The text of the item with `code`, or a null string when the set has none.
QString choiceText(ChoiceSet set, int code);
// The code of the item with `text`; `found` tells whether there is one.
int choiceCode(ChoiceSet set, const QString &text, bool *found);

template<class Record>
struct FieldAccess {
    int32_t *(*integer)(Record &) = nullptr;  // exactly one of the two is set
    float *(*real)(Record &) = nullptr;
};

template<class Record>
struct ConfigField {
    const char *name;     // the record's field, e.g. "WarningOilTemperatureUp"
    const char *control;  // objectName of the editor; in drive rows %1 is the drive index
    const char *caption;  // the label beside the editor
    const char *group;    // the frame it sits in (drive rows), or nullptr
    EditorKind editor;
    ChoiceSet choices;
    ConfigEncoding encoding;
    int reg;                  // register offset in its block (drive rows: in the drive)
    int bit;                  // bit number of a Bit field
    int decimals;             // decimals shown; 0 for integers
    double defaultValue;      // a code for choice fields
    const char *initialText;  // the editor on opening: text / item, nullptr = empty
    bool servicePage;         // the phase coefficients sit on the service page
    FieldAccess<Record> access;

    QString controlName(int drive = 0) const
    {
        const QString name = QString::fromLatin1(control);
        return name.contains(QLatin1String("%1")) ? name.arg(drive) : name;
    }
    bool isReal() const { return access.real != nullptr; }
    double value(const Record &r) const
    {
        Record &m = const_cast<Record &>(r);
        return access.real ? double(*access.real(m)) : double(*access.integer(m));
    }
};

using DeviceField = ConfigField<DeviceConfig>;
using ControlField = ConfigField<ControlConfig>;  // the fields outside the drives
using DriveField = ConfigField<DriveConfig>;

const QVector<DeviceField> &deviceConfigFields();
const QVector<ControlField> &controlConfigFields();
const QVector<DriveField> &driveConfigFields();

// Register layout of the blocks.
constexpr int kDeviceConfigRegisters = 26;
constexpr int kControlConfigRegisters = 100;
constexpr int kFirmwareConfigRegisters = 36;
constexpr int kCoeffsConfigRegisters = 6;
constexpr int kDriveConfigRegisters = 30;
constexpr int kFirstDriveRegister = 3;             // 829 - 826
constexpr int kCoeffsRegisterInControlBlock = 93;  // 919 - 826

// Controls of the device page that the configuration blocks do not fill.
constexpr const char *kDeviceTypeEditName = "KTZRPNDeviceTypeEdit";
constexpr const char *kProgramVersionEditName = "KTZRPNProgramVersionEdit";
constexpr const char *kProgramVersionNameEditName = "KTZRPNProgramVersionNameEdit";
constexpr const char *kProgramVersionNameLabelName = "Label2";
