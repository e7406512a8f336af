// The editor's rules driven through the controls: sensor choices lock and reset their
// editors, the number of drives resets and hides the drives beyond it, the lock of a data
// file, the Modbus address check, and loads by the program that run none of the user's rules.
#include "common/scripted_dialogs.h"
#include "config/configuration_controller.h"
#include "config/configuration_pages.h"
#include "tests/config/config_workbench.h"
#include "tests/config/locale_param.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>

namespace {

// Builds a QString from UTF-8 bytes, so the Cyrillic item texts written in this source can be
// matched against the entries of the combo boxes.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Each test gets a fresh scripted-dialog recorder, workbench and controller, and runs once per
// locale listed below.
class EditorRules : public LocaleTest
{
protected:
    // The base locale setup runs before the controller is built on the workbench, so the
    // controller is created under the locale of this run.
    void SetUp() override
    {
        LocaleTest::SetUp();
        controller = std::make_unique<ConfigurationController>(wb);
    }
    // The controller is released before the base teardown, so it is gone before the locale setup
    // is undone.
    void TearDown() override
    {
        controller.reset();
        LocaleTest::TearDown();
    }

    // Finds any descendant of the main window by object name; a missing name records a failure
    // that names it, but nullptr is still returned to the caller.
    template<class T = QWidget>
    T *control(const QString &name)
    {
        T *w = wb.mainWindow()->findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QLineEdit *edit(const QString &name) { return control<QLineEdit>(name); }
    // Returns the text of a line edit or the current text of a combo box; any other widget type
    // gives an empty string.
    QString text(const QString &name)
    {
        QWidget *w = control(name);
        if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
        if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
        return QString();
    }
    // A choice made by the user with the keyboard (the combo box reports it as activated).
    void choose(const QString &name, const QString &item)
    {
        // A missing item ends only this helper through ASSERT_GE, not the test that called it.
        auto *c = control<QComboBox>(name);
        const int target = c->findText(item);
        ASSERT_GE(target, 0) << item.toStdString();
        {
            const QSignalBlocker block(c);
            // The combo box is set, with its signals blocked, to a neighbour of the target so that
            // no rule fires; e.g. target 0 starts at 1, and target 3 starts at 2.
            c->setCurrentIndex(target == 0 ? 1 : target - 1);
        }
        // The key press then moves onto the target, which the combo box reports as a user
        // activation, unlike setCurrentIndex; Up is used for index 0 because there is no item
        // above it.
        QTest::keyClick(c, target == 0 ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_EQ(c->currentIndex(), target);
    }
    // Both colours come from the application palette, so the comparisons hold whatever style the
    // run uses.
    static QColor windowColor() { return QApplication::palette().color(QPalette::Base); }
    static QColor buttonFace() { return QApplication::palette().color(QPalette::Button); }
    // Active: writable on the window colour; locked: read-only on the button face.
    void expectActive(const QString &name, bool active)
    {
        QLineEdit *e = edit(name);
        EXPECT_EQ(e->isReadOnly(), !active) << name.toStdString();
        // Compares the editor's own Base colour, so a locked editor must have its palette set to
        // the button colour, not just be read-only.
        EXPECT_EQ(e->palette().color(QPalette::Base), active ? windowColor() : buttonFace())
            << name.toStdString();
    }
    // Fills %1 of a Latin-1 pattern with the drive number, e.g. ("...%1Edit", 2) gives "...2Edit".
    static QString drive(const char *pattern, int d) { return QString::fromLatin1(pattern).arg(d); }

    // Records the message boxes that would be shown; it is declared first, so it is built before
    // the workbench and destroyed after it.
    ScopedScriptedDialogs boxes;
    TestWorkbench wb;
    std::unique_ptr<ConfigurationController> controller;
};
// Runs every test twice, once with the Russian locale and once with the C locale, named by
// localeName.
INSTANTIATE_TEST_SUITE_P(
    Locales, EditorRules, ::testing::Values(TestLocale::Russian, TestLocale::C), localeName);

TEST_P(EditorRules, CurrentSensorOffAndOnAgainLosesTheTypedValues)
{
    const QString sensor = QStringLiteral("KTZRPNConfiguringCurrentSensorType1ComboBox");
    const QString at4 = QStringLiteral("KTZRPNConfiguringCurrentSensor4mAValue1Edit");
    const QString at20 = QStringLiteral("KTZRPNConfiguringCurrentSensor20mAValue1Edit");
    const QString dt3h = QStringLiteral("KTZRPNConfiguringDT3HCoeff1Edit");
    const QString limit = QStringLiteral("KTZRPNConfiguringWarningDriveCurrentUp1Edit");
    // The names ending in 1 belong to the second drive, since the names ending in 0 are drive 1's.
    choose(sensor, u("4..20 мА"));
    expectActive(at4, true);
    expectActive(at20, true);
    expectActive(dt3h, false);
    EXPECT_EQ(edit(dt3h)->text(), QStringLiteral("5"));
    edit(at4)->setText(local("3.5"));
    edit(at20)->setText(QStringLiteral("17"));
    edit(limit)->setText(QStringLiteral("9"));

    // Switching the sensor off locks all four editors and resets them: the limit to 5, the 4 mA
    // value to 0 and the 20 mA value to 20, so the typed 3.5, 17 and 9 are lost.
    choose(sensor, u("нет"));
    for (const QString &n : {at4, at20, dt3h, limit}) expectActive(n, false);
    EXPECT_EQ(edit(limit)->text(), QStringLiteral("5"));
    EXPECT_EQ(edit(at4)->text(), QStringLiteral("0"));
    EXPECT_EQ(edit(at20)->text(), QStringLiteral("20"));

    // Switching the sensor back on unlocks the editors but does not restore the typed values; the
    // locked factor keeps its 5.
    choose(sensor, u("4..20 мА"));
    expectActive(at4, true);
    expectActive(limit, true);
    EXPECT_EQ(edit(at4)->text(), QStringLiteral("0"));
    EXPECT_EQ(edit(at20)->text(), QStringLiteral("20"));
    EXPECT_EQ(edit(dt3h)->text(), QStringLiteral("5"));

    // ДТ3Х unlocks the factor and locks the 4..20 mA scale of the same drive.
    choose(sensor, u("ДТ3Х"));
    expectActive(dt3h, true);
    expectActive(at4, false);
    // Drive 1's editors are not the sender's.
    expectActive(QStringLiteral("KTZRPNConfiguringCurrentSensor4mAValue0Edit"), true);
}

TEST_P(EditorRules, OilCabinetAndMomentSensorsOfDrive3)
{
    const QString oil = QStringLiteral("KTZRPNConfiguringOilTemperatureSensorType2ComboBox");
    const QStringList limits = {QStringLiteral("KTZRPNConfiguringWarningOilTemperatureUp2Edit"),
        QStringLiteral("KTZRPNConfiguringWarningOilTemperatureDown2Edit")};
    const QStringList scale = {QStringLiteral("KTZRPNConfiguringOilTemperatureSensor4mAValue2Edit"),
        QStringLiteral("KTZRPNConfiguringOilTemperatureSensor20mAValue2Edit")};
    // Names ending in 2 are drive 3's. "нет" resets the limits to 70 and -20 and the scale to -50
    // and 150, and locks all four.
    choose(oil, u("нет"));
    EXPECT_EQ(QStringList({text(limits[0]), text(limits[1]), text(scale[0]), text(scale[1])}),
        QStringList({"70", "-20", "-50", "150"}));
    for (const QString &n : limits + scale) expectActive(n, false);
    // Pt100 unlocks only the two limits; the scale stays locked.
    choose(oil, u("Pt100"));
    for (const QString &n : limits) expectActive(n, true);
    for (const QString &n : scale) expectActive(n, false);
    edit(scale[0])->setText(QStringLiteral("-40"));  // locked: the next lock resets it anyway
    choose(oil, u("4..20 мА"));
    for (const QString &n : limits + scale) expectActive(n, true);
    EXPECT_EQ(text(scale[0]), QStringLiteral("-40")) << "active editors keep their text";

    // Switching the cabinet sensor off resets its limits to 60 and 5 and locks them.
    const QString cabinet = QStringLiteral("KTZRPNConfiguringIsShkafTemperatureSensorUsed2ComboBox");
    choose(cabinet, u("нет"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringWarningShkafTemperatureUp2Edit")), QStringLiteral("60"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringWarningShkafTemperatureDown2Edit")), QStringLiteral("5"));
    expectActive(QStringLiteral("KTZRPNConfiguringWarningShkafTemperatureUp2Edit"), false);
    choose(cabinet, u("да"));
    expectActive(QStringLiteral("KTZRPNConfiguringWarningShkafTemperatureUp2Edit"), true);

    const QString moment = QStringLiteral("KTZRPNConfiguringMomentSensorType2ComboBox");
    // The 33 typed here is replaced by 20 when the moment sensor is switched off.
    edit(QStringLiteral("KTZRPNConfiguringMomentSensor20mAValue2Edit"))->setText(QStringLiteral("33"));
    choose(moment, u("нет"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringMomentSensor20mAValue2Edit")), QStringLiteral("20"));
    expectActive(QStringLiteral("KTZRPNConfiguringWarningValMomentUp2Edit"), false);
    choose(moment, u("4..20 мА"));
    expectActive(QStringLiteral("KTZRPNConfiguringWarningValMomentUp2Edit"), true);
}

TEST_P(EditorRules, OneDriveAfterEditingDrive3KeepsItsBlockingSignalAndFactor)
{
    const QString drives = QStringLiteral("KTZRPNConfiguringDrivesNumberComboBox");
    QTabWidget *pages = controller->pages()->drivePages();
    // Choosing three drives shows the pages of drives 2 and 3.
    choose(drives, QStringLiteral("3"));
    EXPECT_TRUE(pages->isTabVisible(1));
    EXPECT_TRUE(pages->isTabVisible(2));
    // As the last test shows, the defaults set the drive count back to 1, so three drives are
    // chosen again to reach drive 3's editors.
    controller->KTZRPNSetInitControlValuesButtonClick();  // every editor holds a number
    choose(drives, QStringLiteral("3"));
    edit(QStringLiteral("KTZRPNConfiguringOtpNumber2Edit"))->setText(QStringLiteral("25"));
    edit(QStringLiteral("KTZRPNConfiguringDT3HCoeff2Edit"))->setText(local("7.25"));
    edit(QStringLiteral("KTZRPNConfiguringK2Edit"))->setText(local("0.9"));
    choose(QStringLiteral("KTZRPNConfiguringIsBlockedAddSubSignalUsed2ComboBox"), u("да"));
    choose(QStringLiteral("KTZRPNConfiguringIsModeSignalUsed2ComboBox"), u("да"));
    choose(QStringLiteral("KTZRPNConfiguringMomentSensorType2ComboBox"), u("4..20 мА"));
    choose(QStringLiteral("KTZRPNConfiguringOilTemperatureSensorType2ComboBox"), u("нет"));

    // Going down to one drive hides both pages and resets drive 3: Otp number 25 becomes 19, K 0.9
    // becomes 0.6, the mode signal and the moment sensor become "нет", the oil sensor "нет"
    // becomes Pt100, and the current sensor is ДТ3Х. The blocking signal and the ДТ3Х factor keep
    // their edited values.
    choose(drives, QStringLiteral("1"));
    EXPECT_FALSE(pages->isTabVisible(1));
    EXPECT_FALSE(pages->isTabVisible(2));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringOtpNumber2Edit")), QStringLiteral("19"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringK2Edit")), local("0.6"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringIsModeSignalUsed2ComboBox")), u("нет"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringMomentSensorType2ComboBox")), u("нет"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringCurrentSensorType2ComboBox")), u("ДТ3Х"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringOilTemperatureSensorType2ComboBox")), u("Pt100"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringIsBlockedAddSubSignalUsed2ComboBox")), u("да"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringDT3HCoeff2Edit")), local("7.25"));
    // The enable state is not recomputed: the oil editors stay locked.
    expectActive(QStringLiteral("KTZRPNConfiguringWarningOilTemperatureUp2Edit"), false);

    // A write sends the two values kept in the hidden drive.
    const ConfigEncodeResult built = controller->pages()->encodeControlConfig();
    ASSERT_TRUE(built.ok) << built.error.toStdString();
    // Reads one 16-bit big-endian word, counting from register 826 at byte 0; e.g. reg(907) reads
    // bytes 162 and 163.
    auto reg = [&built](int r) {
        return (uint8_t(built.data[2 * (r - 826)]) << 8) | uint8_t(built.data[2 * (r - 826) + 1]);
    };
    EXPECT_EQ(reg(889 + 18), 64);   // only the blocking signal
    // The typed 7.25 is stored as 725.
    EXPECT_EQ(reg(889 + 29), 725);  // ДТ3Х factor x100
    EXPECT_EQ(reg(826), 1);
}

TEST_P(EditorRules, DataFileModeLocksTheEditorAndMakesTheSensorRulesInert)
{
    // The data-file mode is set in the state, and the call with the button colour disables these
    // combo boxes and the check box and locks these editors.
    wb.state.ProgramMode = 2;
    controller->ConfigDataFieldsShow(buttonFace(), false, true);
    for (const char *n : {"KTZRPNModbusAddressComboBox", "KTZRPNRS485SpeedComboBox",
             "KTZRPNConfiguringDrivesNumberComboBox", "KTZRPNConfiguringCurrentSensorType2ComboBox",
             "KTZRPNConfiguringIsHandInsertedSignalUsed1ComboBox", "KTZRPNUseDHCPCheckBox"})
        EXPECT_FALSE(control(QLatin1String(n))->isEnabled()) << n;
    for (const char *n : {"KTZRPNByte0IPAddressEdit", "KTZRPNByte3SubnetMaskEdit", "KTZRPNConfiguringK0Edit",
             "KTZRPNConfiguringOtpSensor20mAValue2Edit", "KTZRPNConfiguringCurrentCoeffEdit"})
        expectActive(QLatin1String(n), false);
    // Not touched: parity, the serial number and the coefficients.
    EXPECT_TRUE(control(QStringLiteral("KTZRPNRS485ParityComboBox"))->isEnabled());
    EXPECT_NE(edit(QStringLiteral("KTZRPNConfiguringCoefAPhaseAEdit"))->palette().color(QPalette::Base),
        buttonFace());

    // The sensor rules change nothing, the number of drives still shows the pages.
    controller->pages()->setTexts({{QStringLiteral("KTZRPNConfiguringCurrentSensorType0ComboBox"), u("нет")},
        {QStringLiteral("KTZRPNConfiguringWarningDriveCurrentUp0Edit"), QStringLiteral("9")},
        {QStringLiteral("KTZRPNConfiguringDrivesNumberComboBox"), QStringLiteral("2")}});
    // In this mode the sensor rules leave the typed limit of 9 in place and locked, while the
    // count of 2 still shows drive 2's page and hides drive 3's.
    controller->KTZRPNShowSensorsConfiguration();
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringWarningDriveCurrentUp0Edit")), QStringLiteral("9"));
    expectActive(QStringLiteral("KTZRPNConfiguringWarningDriveCurrentUp0Edit"), false);
    EXPECT_TRUE(controller->pages()->drivePages()->isTabVisible(1));
    EXPECT_FALSE(controller->pages()->drivePages()->isTabVisible(2));

    // Going back to mode 1 and calling again with the window colour and the flags reversed unlocks
    // the controls.
    wb.state.ProgramMode = 1;
    controller->ConfigDataFieldsShow(windowColor(), true, false);
    EXPECT_TRUE(control(QStringLiteral("KTZRPNConfiguringCurrentSensorType2ComboBox"))->isEnabled());
    expectActive(QStringLiteral("KTZRPNConfiguringK0Edit"), true);
}

TEST_P(EditorRules, TheModbusAddressCheck)
{
    MainFormState &s = wb.state;
    // Entries 1 and 2 count as found devices; entry 1 is the selected one, so 5 is its own address
    // and 247 belongs to the other device.
    s.DeviceTable[1].Address = 5;
    s.DeviceTable[2].Address = 247;
    s.DeviceTable[3].Address = 9;
    s.DeviceCount = 2;  // entry 3 is not among the devices found
    s.SelectedDeviceIndex = 1;
    const QString address = QStringLiteral("KTZRPNModbusAddressComboBox");

    choose(address, QStringLiteral("5"));
    EXPECT_TRUE(boxes.shown.isEmpty()) << "the device's own address";

    // An address held by another found device shows an error, but the combo box keeps the chosen
    // 247.
    choose(address, QStringLiteral("247"));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].caption, u("Ошибка значения адреса устройства"));
    EXPECT_EQ(boxes.shown[0].text,
        u("Ошибка! Устройство с таким значением адреса уже подключено. Введите другое значение!"));
    EXPECT_EQ(text(address), QStringLiteral("247"));

    boxes.clear();
    // 9 is held only by entry 3, which lies beyond DeviceCount, so it is not treated as taken and
    // only the change warning is shown.
    choose(address, QStringLiteral("9"));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].caption, u("Изменение адреса устройства - предупреждение"));
    EXPECT_EQ(boxes.shown[0].text,
        u("Предупреждение! При изменении адреса устройства оно может стать недоступным. Рекомендуется после "
          "установки нового значения адреса заново определить подключенные устройства, выбрав пункт меню "
          "*Обновить список*"));

    // Selections made by the program ask nothing.
    boxes.clear();
    // Showing a configuration whose address belongs to another device, and applying the device
    // defaults, both set the address from code, so no box appears.
    DeviceConfig config = defaultDeviceConfig();
    config.ModbusDeviceAddress = 247;
    controller->pages()->showDeviceConfig(config);
    controller->KTZRPNSetInitDeviceValuesButtonClick();
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_P(EditorRules, LoadsByTheProgramRunNoUserRuleAndDefaultsApplyTheRules)
{
    // Filling a sensor combo box from code locks nothing by itself...
    controller->pages()->setTexts({{QStringLiteral("KTZRPNConfiguringMomentSensorType0ComboBox"), u("нет")},
        {QStringLiteral("KTZRPNConfiguringMomentSensor20mAValue0Edit"), QStringLiteral("44")}});
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringMomentSensor20mAValue0Edit")), QStringLiteral("44"));
    expectActive(QStringLiteral("KTZRPNConfiguringMomentSensor20mAValue0Edit"), true);
    // ...the rules run once the whole configuration is in.
    controller->KTZRPNShowSensorsConfiguration();
    // The rules reset the 20 mA value from 44 to 20 and lock it because the moment sensor is
    // "нет".
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringMomentSensor20mAValue0Edit")), QStringLiteral("20"));
    expectActive(QStringLiteral("KTZRPNConfiguringMomentSensor20mAValue0Edit"), false);

    // A real click goes through the button's connected handler, not a direct call.
    control<QPushButton>(QStringLiteral("KTZRPNSetInitControlValuesButton"))->click();
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringDrivesNumberComboBox")), QStringLiteral("1"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringPhaseNumberComboBox")), QStringLiteral("3"));
    EXPECT_FALSE(controller->pages()->drivePages()->isTabVisible(1));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringCoefAPhaseBEdit")), QStringLiteral("1"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringCurrentCoeffEdit")), QStringLiteral("200"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNConfiguringK1Edit")), local("0.6"));
    // ДТ3Х current sensor: the 4..20 mA values are locked, the factor usable.
    expectActive(QStringLiteral("KTZRPNConfiguringCurrentSensor4mAValue0Edit"), false);
    expectActive(QStringLiteral("KTZRPNConfiguringDT3HCoeff0Edit"), true);
    // Pt100: the scale is locked, the limits usable.
    expectActive(QStringLiteral("KTZRPNConfiguringOilTemperatureSensor4mAValue2Edit"), false);
    expectActive(QStringLiteral("KTZRPNConfiguringWarningOilTemperatureUp2Edit"), true);

    // Device defaults fill the serial number and MAC too, and show an empty firmware name.
    controller->pages()->showFirmwareName(QString());
    control<QPushButton>(QStringLiteral("KTZRPNSetInitDeviceValuesButton"))->click();
    EXPECT_EQ(text(QStringLiteral("KTZRPNSerialNumberEdit")), QStringLiteral("10060001"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNByte1MACAddressEdit")), QStringLiteral("229"));
    EXPECT_EQ(text(QStringLiteral("KTZRPNRS485SpeedComboBox")), QStringLiteral("38400"));
    EXPECT_TRUE(control<QCheckBox>(QStringLiteral("KTZRPNUseDHCPCheckBox"))->isChecked());
    EXPECT_FALSE(edit(QStringLiteral("KTZRPNProgramVersionNameEdit"))->isHidden());
    EXPECT_EQ(text(QStringLiteral("KTZRPNProgramVersionNameEdit")), QString());
    EXPECT_TRUE(boxes.shown.isEmpty());
    // No message box appears and no log line is written, so the defaults only fill the editors.
    EXPECT_TRUE(wb.logLines.isEmpty()) << "defaults send and log nothing";
}

}  // namespace
