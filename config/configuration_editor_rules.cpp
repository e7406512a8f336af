// The editor's rules: which drive editors a sensor choice leaves usable, the number of drives,
// the lock of the whole editor for a saved data file, and the Modbus address check.
#include "config/config_fields.h"
#include "config/configuration_controller.h"
#include "config/configuration_pages.h"
#include "config/number_text.h"
#include "frame/workbench.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QSignalBlocker>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// A linear search by name; the null result for an unknown name becomes an empty control name in
// driveControl and a no-op in lock.
const DriveField *driveField(const char *name)
{
    for (const DriveField &f : driveConfigFields())
        if (qstrcmp(f.name, name) == 0) return &f;
    return nullptr;
}

QString driveControl(const char *field, int drive)
{
    const DriveField *f = driveField(field);
    return f ? f->controlName(drive) : QString();
}

void paint(QWidget *w, const QColor &color)
{
    QPalette p = w->palette();
    // Only the Base role changes, which is the background the style paints behind entry text.
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
}

QColor windowColor()
{
    return QApplication::palette().color(QPalette::Base);
}

QColor buttonFaceColor()
{
    return QApplication::palette().color(QPalette::Button);
}

// The combo boxes of the drive table that the editor lock touches (all of them).
bool isDriveCombo(const DriveField &f)
{
    return f.editor == EditorKind::ChoiceCombo || f.editor == EditorKind::NumberCombo;
}

}  // namespace

// The sender is compared with drive 2's and then drive 1's control built from the pattern; any
// other sender, null included, counts as drive 0. For example, the pattern with %1 filled by 1
// names drive 1's combo, so that combo as sender gives 1.
int ConfigurationController::drive(QObject *sender, const char *controlPattern) const
{
    const QString pattern = QString::fromLatin1(controlPattern);
    if (sender && sender == pages_->control(pattern.arg(2))) return 2;
    if (sender && sender == pages_->control(pattern.arg(1))) return 1;
    return 0;
}

void ConfigurationController::setActive(const QString &name, bool active)
{
    // Only line edits are changed; a name that is missing or names another widget type is ignored.
    auto *edit = pages_->controlAs<QLineEdit>(name);
    if (!edit) return;
    paint(edit, active ? windowColor() : buttonFaceColor());
    edit->setReadOnly(!active);
}

void ConfigurationController::lock(int drive, const char *field)
{
    const DriveField *f = driveField(field);
    if (!f) return;
    const QString name = f->controlName(drive);
    setActive(name, false);
    if (auto *edit = pages_->controlAs<QLineEdit>(name)) {
        const QSignalBlocker block(edit);
        // Locking also puts the field's default back, formatted to its decimals, with signals
        // blocked so no text handler runs.
        edit->setText(formatRounded(f->defaultValue, f->decimals));
    }
}

void ConfigurationController::KTZRPNConfiguringOilTemperatureSensorType0ComboBoxChange(QObject *sender)
{
    // ProgramMode 2 leaves the editors untouched. "нет" (no) locks the limits and the 4/20 mA
    // scale, Pt100 opens only the limits, 4..20 mA opens all four fields, and any other text
    // changes nothing.
    if (wb_.state.ProgramMode == 2) return;
    const int d = drive(sender, "KTZRPNConfiguringOilTemperatureSensorType%1ComboBox");
    const QString text = combo(driveControl("OilTemperatureSensorType", d))->currentText();
    const char *const limits[] = {"WarningOilTemperatureUp", "WarningOilTemperatureDown"};
    const char *const scale[] = {"OilTemperatureSensor4mAValue", "OilTemperatureSensor20mAValue"};
    if (text == u("нет")) {
        for (const char *f : limits) lock(d, f);
        for (const char *f : scale) lock(d, f);
    } else if (text == u("Pt100")) {
        for (const char *f : limits) setActive(driveControl(f, d), true);
        for (const char *f : scale) lock(d, f);
    } else if (text == u("4..20 мА")) {
        for (const char *f : limits) setActive(driveControl(f, d), true);
        for (const char *f : scale) setActive(driveControl(f, d), true);
    }
}

void ConfigurationController::KTZRPNConfiguringIsShkafTemperatureSensorUsed0ComboBoxChange(QObject *sender)
{
    if (wb_.state.ProgramMode == 2) return;
    const int d = drive(sender, "KTZRPNConfiguringIsShkafTemperatureSensorUsed%1ComboBox");
    // Any choice other than "нет" opens both WarningShkafTemperature limits; "нет" locks them back
    // to their defaults.
    const bool used = combo(driveControl("IsShkafTemperatureSensorUsed", d))->currentText() != u("нет");
    for (const char *f : {"WarningShkafTemperatureUp", "WarningShkafTemperatureDown"}) {
        if (used)
            setActive(driveControl(f, d), true);
        else
            lock(d, f);
    }
}

void ConfigurationController::KTZRPNConfiguringCurrentSensorType0ComboBoxChange(QObject *sender)
{
    if (wb_.state.ProgramMode == 2) return;
    const int d = drive(sender, "KTZRPNConfiguringCurrentSensorType%1ComboBox");
    // "нет" locks the current limit, DT3HCoeff and the scale. ДТ3Х opens the limit and DT3HCoeff,
    // and 4..20 mA opens the limit and the scale but locks DT3HCoeff. Any other text changes
    // nothing.
    const QString text = combo(driveControl("CurrentSensorType", d))->currentText();
    const char *const scale[] = {"CurrentSensor4mAValue", "CurrentSensor20mAValue"};
    if (text == u("нет")) {
        lock(d, "WarningDriveCurrentUp");
        lock(d, "DT3HCoeff");
        for (const char *f : scale) lock(d, f);
    } else if (text == u("ДТ3Х")) {
        setActive(driveControl("WarningDriveCurrentUp", d), true);
        setActive(driveControl("DT3HCoeff", d), true);
        for (const char *f : scale) lock(d, f);
    } else if (text == u("4..20 мА")) {
        setActive(driveControl("WarningDriveCurrentUp", d), true);
        for (const char *f : scale) setActive(driveControl(f, d), true);
        lock(d, "DT3HCoeff");
    }
}

void ConfigurationController::KTZRPNConfiguringMomentSensorType0ComboBoxChange(QObject *sender)
{
    if (wb_.state.ProgramMode == 2) return;
    const int d = drive(sender, "KTZRPNConfiguringMomentSensorType%1ComboBox");
    // Any moment sensor other than "нет" opens its limit and both scale values; "нет" locks all
    // three.
    const bool used = combo(driveControl("MomentSensorType", d))->currentText() != u("нет");
    for (const char *f : {"WarningValMomentUp", "MomentSensor4mAValue", "MomentSensor20mAValue"}) {
        if (used)
            setActive(driveControl(f, d), true);
        else
            lock(d, f);
    }
}

void ConfigurationController::KTZRPNConfiguringDrivesNumberComboBoxChange()
{
    qint64 n = 0;
    // Text that does not parse, or a value outside 1..kConfigDriveCount, counts as one drive.
    if (!parseEditorInteger(
            combo(QStringLiteral("KTZRPNConfiguringDrivesNumberComboBox"))->currentText(), &n) ||
        n < 1 || n > kConfigDriveCount)
        n = 1;
    // The drives beyond n go back to their defaults, except the blocking signal and the ДТ3Х
    // factor; their enable state stays as it is.
    const EditorTexts defaults = controlConfigTexts(defaultControlConfig());
    EditorTexts reset;
    // For example, with three drives and n = 2, only drive index 2 is reset; with n = 3 the loop
    // does nothing.
    for (int d = kConfigDriveCount - 1; d >= n; --d) {
        for (const DriveField &f : driveConfigFields()) {
            if (qstrcmp(f.name, "IsBlockedAddSubSignalUsed") == 0 || qstrcmp(f.name, "DT3HCoeff") == 0)
                continue;
            // A control missing from the defaults gets a null text, which setTexts skips.
            reset.insert(f.controlName(d), defaults.value(f.controlName(d)));
        }
    }
    pages_->setTexts(reset);
    // The field resets are written before the tabs are hidden, so a hidden drive already holds its
    // defaults.
    pages_->showDrivePages(int(n));
}

void ConfigurationController::KTZRPNShowSensorsConfiguration()
{
    using C = ConfigurationController;
    const std::pair<const char *, void (C::*)(QObject *)> rules[] = {
        {"KTZRPNConfiguringOilTemperatureSensorType%1ComboBox",
            &C::KTZRPNConfiguringOilTemperatureSensorType0ComboBoxChange},
        {"KTZRPNConfiguringIsShkafTemperatureSensorUsed%1ComboBox",
            &C::KTZRPNConfiguringIsShkafTemperatureSensorUsed0ComboBoxChange},
        {"KTZRPNConfiguringCurrentSensorType%1ComboBox",
            &C::KTZRPNConfiguringCurrentSensorType0ComboBoxChange},
        {"KTZRPNConfiguringMomentSensorType%1ComboBox", &C::KTZRPNConfiguringMomentSensorType0ComboBoxChange},
    };
    for (const auto &rule : rules)
        for (int d = 0; d < kConfigDriveCount; ++d)
            (this->*rule.second)(pages_->control(QString::fromLatin1(rule.first).arg(d)));
    // The drive count comes last, so the defaults written for hidden drives follow the sensor
    // rules that just ran.
    KTZRPNConfiguringDrivesNumberComboBoxChange();
}

// One colour covers both combos and line edits. Combos and the two check boxes follow enabled,
// line edits follow readOnly, and the check boxes are not repainted.
void ConfigurationController::ConfigDataFieldsShow(const QColor &color, bool enabled, bool readOnly)
{
    for (const char *name : {"KTZRPNUseWinterSummerTimeCheckBox", "KTZRPNUseDHCPCheckBox"})
        if (QWidget *w = pages_->control(QLatin1String(name))) w->setEnabled(enabled);
    QStringList combos = {
        QStringLiteral("KTZRPNModbusAddressComboBox"), QStringLiteral("KTZRPNRS485SpeedComboBox")};
    QStringList edits;
    // Of the device table, only the IP address and subnet mask byte editors are touched here.
    for (const DeviceField &f : deviceConfigFields()) {
        const QString name = QString::fromLatin1(f.name);
        if (name.startsWith(QLatin1String("EthernetIPAddressByte")) ||
            name.startsWith(QLatin1String("EthernetSubnetMaskByte")))
            edits << f.controlName();
    }
    for (const ControlField &f : controlConfigFields()) {
        if (f.editor == EditorKind::NumberCombo || f.editor == EditorKind::ChoiceCombo)
            combos << f.controlName();
    }
    edits << QStringLiteral("KTZRPNConfiguringCurrentCoeffEdit");
    for (int d = 0; d < kConfigDriveCount; ++d) {
        for (const DriveField &f : driveConfigFields()) {
            if (isDriveCombo(f))
                combos << f.controlName(d);
            else
                edits << f.controlName(d);
        }
    }
    for (const QString &name : combos) {
        if (QWidget *w = pages_->control(name)) {
            paint(w, color);
            w->setEnabled(enabled);
        }
    }
    for (const QString &name : edits) {
        if (auto *e = pages_->controlAs<QLineEdit>(name)) {
            paint(e, color);
            e->setReadOnly(readOnly);
        }
    }
}

void ConfigurationController::DeviceAddressChanged()
{
    MainFormState &s = wb_.state;
    qint64 address = 0;
    // Text that does not parse, or that equals the selected device's own address, changes nothing.
    if (!parseEditorInteger(combo(QStringLiteral("KTZRPNModbusAddressComboBox"))->currentText(), &address))
        return;
    const int selected = qBound(0, s.SelectedDeviceIndex, int(s.DeviceTable.size()) - 1);
    if (address == s.DeviceTable[selected].Address) return;
    // The scan covers rows 1 to DeviceCount and stops at the table's end.
    for (int i = 1; i <= s.DeviceCount && i < s.DeviceTable.size(); ++i) {
        if (s.DeviceTable[i].Address != address) continue;
        wb_.showMessage(u("Ошибка значения адреса устройства"),
            u("Ошибка! Устройство с таким значением адреса уже подключено. Введите другое значение!"),
            DialogIcon::Error);
        // setTexts blocks the combo's signals, so resetting to 247 does not run this handler
        // again.
        pages_->setTexts({{QStringLiteral("KTZRPNModbusAddressComboBox"), QStringLiteral("247")}});
        return;
    }
    // When no other row has the address, the user only gets a warning; nothing is written to the
    // device or the table here.
    wb_.showMessage(u("Изменение адреса устройства - предупреждение"),
        u("Предупреждение! При изменении адреса устройства оно может стать недоступным. Рекомендуется после "
          "установки нового значения адреса заново определить подключенные устройства, выбрав пункт меню "
          "*Обновить список*"),
        DialogIcon::Warning);
}
