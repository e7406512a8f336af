// The two configuration pages: controls, items, initial state, display and encoding.
#include "config/config_fields.h"
#include "config/configuration_pages.h"
#include "tests/config/locale_param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Fixture that builds a fresh ConfigurationPages for each test after the base class has switched
// the default locale, and destroys it before that locale is restored.
class Pages : public LocaleTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so anything the pages read from the default locale while
        // being built already sees the test's locale.
        LocaleTest::SetUp();
        pages_ = std::make_unique<ConfigurationPages>();
    }
    void TearDown() override
    {
        // The pages are dropped before the locale is put back, the reverse of SetUp, so no widget
        // outlives the locale it was built under.
        pages_.reset();
        LocaleTest::TearDown();
    }
    // Looks up a line edit by object name. A missing control, or one of another type, fails the
    // test with its name. EXPECT is used instead of ASSERT because ASSERT cannot appear in a
    // function that returns a value, so null is still returned to the caller.
    QLineEdit *edit(const QString &name) const
    {
        auto *w = pages_->controlAs<QLineEdit>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Same lookup as edit(), for a QComboBox.
    QComboBox *combo(const QString &name) const
    {
        auto *w = pages_->controlAs<QComboBox>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Held by pointer so TearDown can destroy it at a chosen point, before the locale is restored.
    std::unique_ptr<ConfigurationPages> pages_;
};
// Each Pages test runs twice, under the Russian and the C locale, and is named by localeName.
INSTANTIATE_TEST_SUITE_P(Locales, Pages, ::testing::Values(TestLocale::Russian, TestLocale::C), localeName);

// Item texts in index order, so a comparison also checks the order of the items. A combo box with
// no items gives an empty list.
QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

// The expected side of a combo comparison: the texts of choiceItems(set), in the order that
// function returns them.
QStringList itemsOf(ChoiceSet set)
{
    QStringList items;
    for (const ChoiceItem &item : choiceItems(set)) items << item.text;
    return items;
}

// Checks three things for a field's control: it is found under the given name, its objectName
// equals that name, and its widget type matches the field's editor kind.
template<class Field>
void expectEditor(const ConfigurationPages &pages, const Field &f, const QString &name)
{
    QWidget *w = pages.control(name);
    // ASSERT inside a void function ends this check here when no control exists, before any cast
    // of a null pointer.
    ASSERT_NE(w, nullptr) << name.toStdString();
    EXPECT_EQ(w->objectName(), name);
    switch (f.editor) {
    case EditorKind::Edit:
    case EditorKind::ReadOnlyEdit: {
        auto *e = qobject_cast<QLineEdit *>(w);
        ASSERT_NE(e, nullptr) << name.toStdString();
        // Both edit kinds are QLineEdits; only the read-only flag tells them apart.
        EXPECT_EQ(e->isReadOnly(), f.editor == EditorKind::ReadOnlyEdit) << name.toStdString();
        break;
    }
    case EditorKind::CheckBox:
        EXPECT_NE(qobject_cast<QCheckBox *>(w), nullptr);
        break;
    case EditorKind::NumberCombo:
    // Both combo kinds must list exactly the field's choice texts, in order, and must not be
    // editable, so only a listed item can be picked.
    case EditorKind::ChoiceCombo: {
        auto *c = qobject_cast<QComboBox *>(w);
        ASSERT_NE(c, nullptr) << name.toStdString();
        EXPECT_EQ(itemsOf(c), itemsOf(f.choices)) << name.toStdString();
        EXPECT_FALSE(c->isEditable());
        break;
    }
    }
}

// Checks the layout: two tabs with fixed captions, an editor for every field of the device,
// control and drive tables, a few names spelled out, the buttons and their captions, and where the
// coefficient editors are placed.
TEST_P(Pages, EveryEditorUnderItsName)
{
    // Two top-level tabs: the device configuration at index 0, the control configuration at index
    // 1.
    EXPECT_EQ(pages_->count(), 2);
    EXPECT_EQ(pages_->tabText(0), QStringLiteral("Конфигурация устройства"));
    EXPECT_EQ(pages_->tabText(1), QStringLiteral("Конфигурация функций контроля"));
    for (const DeviceField &f : deviceConfigFields()) expectEditor(*pages_, f, f.controlName());
    for (const ControlField &f : controlConfigFields()) expectEditor(*pages_, f, f.controlName());
    // The drive table is checked once for each of the drives 0 to 2. controlName(d) puts the drive
    // index into the name, e.g. "...Up0Edit" for drive 0.
    for (int d = 0; d < 3; ++d)
        for (const DriveField &f : driveConfigFields()) expectEditor(*pages_, f, f.controlName(d));
    // A few names spelled out, so a slip in the table shows here.
    for (const char *name : {"KTZRPNConfiguringWarningOilTemperatureUp0Edit", "KTZRPNConfiguringN0_2Edit",
             "KTZRPNConfiguringIsBlockedAddSubSignalUsed1ComboBox", "KTZRPNConfiguringCoefBPhaseCEdit",
             "KTZRPNByte3SubnetMaskEdit", "KTZRPNUseDHCPCheckBox", "KTZRPNDeviceTypeEdit",
             "KTZRPNProgramVersionEdit", "KTZRPNProgramVersionNameEdit", "Label2"})
        EXPECT_NE(pages_->control(QLatin1String(name)), nullptr) << name;
    // The Modbus address combo box holds 247 items, and item 246, the last one, reads "247".
    EXPECT_EQ(itemsOf(combo(QStringLiteral("KTZRPNModbusAddressComboBox"))).size(), 247);
    EXPECT_EQ(combo(QStringLiteral("KTZRPNModbusAddressComboBox"))->itemText(246), QStringLiteral("247"));

    // Each button must exist as a QPushButton with exactly this caption. Read and write captions
    // repeat between the device and control pages, so they are told apart only by object name.
    const struct {
        const char *name, *caption;
    } buttons[] = {{"KTZRPNGetDeviceConfigureInfoFromDeviceButton", "Прочитать из устройства"},
        {"KTZRPNSetDeviceConfigureInfoToDeviceButton", "Записать в устройство"},
        {"KTZRPNSetInitDeviceValuesButton", "Значения по умолчанию"},
        {"KTZRPNGetDeviceConfigureInfoFromDatabaseButton", "Прочитать из БД"},
        {"KTZRPNSetDeviceConfigureInfoToDatabaseButton", "Записать в БД"},
        {"KTZRPNGetControlConfigureInfoFromDeviceButton", "Прочитать из устройства"},
        {"KTZRPNSetControlConfigureInfoToDeviceButton", "Записать в устройство"},
        {"KTZRPNSetInitControlValuesButton", "Значения по умолчанию"},
        {"KTZRPNGetControlConfigureInfoFromDatabaseButton", "Прочитать из БД"},
        {"KTZRPNSetControlConfigureInfoToDatabaseButton", "Записать в БД"},
        {"KTZRPNGetCoeffsConfigureInfoFromDeviceButton", "Прочитать из устройства коэффициенты"}};
    for (const auto &b : buttons) {
        auto *button = pages_->controlAs<QPushButton>(QLatin1String(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
    }

    // The drive editors sit on a nested tab widget with three pages. Tab d is captioned "Привод
    // d+1 устройства РПН" and its page is named "TabSheet1" followed by d, e.g. "TabSheet10" for
    // the first drive.
    QTabWidget *drives = pages_->drivePages();
    ASSERT_EQ(drives->count(), 3);
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(drives->tabText(d), QStringLiteral("Привод %1 устройства РПН").arg(d + 1));
        EXPECT_EQ(drives->widget(d)->objectName(), QStringLiteral("TabSheet1%1").arg(d));
    }
    // The coefficient editors live on their own panel, not on the pages.
    QWidget *coef = pages_->control(QStringLiteral("KTZRPNConfiguringCoefAPhaseAEdit"));
    // Containment is checked both ways: inside the coefficients panel and outside the pages
    // widget. CurrentCoeff, unlike the six phase coefficients, must sit on the control page.
    EXPECT_TRUE(pages_->coefficientsPanel()->isAncestorOf(coef));
    EXPECT_FALSE(pages_->isAncestorOf(coef));
    EXPECT_TRUE(pages_->controlPage()->isAncestorOf(
        pages_->control(QStringLiteral("KTZRPNConfiguringCurrentCoeffEdit"))));
}

// What a newly built pages widget shows before any configuration has been loaded or shown.
TEST_P(Pages, InitialState)
{
    EXPECT_EQ(
        combo(QStringLiteral("KTZRPNConfiguringDrivesNumberComboBox"))->currentText(), QStringLiteral("1"));
    EXPECT_EQ(
        combo(QStringLiteral("KTZRPNConfiguringPhaseNumberComboBox"))->currentText(), QStringLiteral("1"));
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringIsBlockTemperatureSensorUsedComboBox"))->currentText(),
        QStringLiteral("да"));
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringIsAirTemperatureSensorUsedComboBox"))->currentText(),
        QStringLiteral("да"));
    // For every drive editor, plain edits start empty and combos start at "да". Choice sets other
    // than yes/no start at "4..20 мА", and the IsHandInsertedSignalUsed yes/no combo starts at
    // "нет".
    for (int d = 0; d < 3; ++d) {
        for (const DriveField &f : driveConfigFields()) {
            const QString name = f.controlName(d);
            if (f.editor == EditorKind::Edit) {
                EXPECT_TRUE(edit(name)->text().isEmpty()) << name.toStdString();
                continue;
            }
            // The choice-set test comes before the name test, so a non-yes/no field named
            // IsHandInsertedSignalUsed would still expect "4..20 мА".
            QString expected = QStringLiteral("да");
            if (f.choices != ChoiceSet::YesNo)
                expected = QStringLiteral("4..20 мА");
            else if (qstrcmp(f.name, "IsHandInsertedSignalUsed") == 0)
                expected = QStringLiteral("нет");
            EXPECT_EQ(combo(name)->currentText(), expected) << name.toStdString();
        }
    }
    // These texts are fixed literals checked under both locales, so "1.00" keeps its "." even
    // where the decimal separator is ",".
    EXPECT_EQ(edit(QStringLiteral("KTZRPNDeviceTypeEdit"))->text(), QStringLiteral("9"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNProgramVersionEdit"))->text(), QStringLiteral("1.00"));
    // No Modbus address is selected at first: the index is -1, not item 0.
    EXPECT_EQ(combo(QStringLiteral("KTZRPNModbusAddressComboBox"))->currentIndex(), -1);
    EXPECT_TRUE(edit(QStringLiteral("KTZRPNConfiguringCurrentCoeffEdit"))->text().isEmpty());
}

// Shows one control configuration and checks the texts for decimals, whole numbers, coded combo
// items and counts. It then shows a changed configuration to check how codes and numbers with no
// matching item are handled.
TEST_P(Pages, ControlConfigShownByTheDisplayRules)
{
    // Fields that are not changed below keep their defaults, so checks such as WarningValMomentUp1
    // reading "5" or Nmax0 reading "220000" test default values.
    ControlConfig c = defaultControlConfig();
    c.DrivesNumber = 2;
    c.IsAirTemperatureSensorUsed = 1;
    // Values are built as an integer times a step and then narrowed to float, e.g. float(6 * 0.1)
    // is the float nearest 0.6. It must show as local("0.6"), not as the float's full decimal
    // expansion.
    c.Drive[0].K = float(6 * 0.1);
    c.Drive[1].WarningDriveCurrentUp = float(57 * 0.1);
    c.Drive[2].OtpSensor4mAValue = float(412 * 0.01);
    c.Drive[0].CurrentSensorType = 1;
    c.Drive[1].IsDoorOffSignalUsed = 1;
    c.CoefAPhaseB = float(999 * 0.001);
    c.CurrentCoeff = float(2005 * 0.1);

    QSignalSpy changed(
        combo(QStringLiteral("KTZRPNConfiguringDrivesNumberComboBox")), &QComboBox::currentIndexChanged);
    // showControlConfig must emit controlEditorsLoaded exactly once per call.
    QSignalSpy loaded(pages_.get(), &ConfigurationPages::controlEditorsLoaded);
    pages_->showControlConfig(c);
    EXPECT_EQ(changed.count(), 0);  // filled by the program: no change handler runs
    EXPECT_EQ(loaded.count(), 1);

    // DrivesNumber was set to 2 and is shown as "2". PhaseNumber was not changed and shows its
    // default as "3".
    EXPECT_EQ(
        combo(QStringLiteral("KTZRPNConfiguringDrivesNumberComboBox"))->currentText(), QStringLiteral("2"));
    EXPECT_EQ(
        combo(QStringLiteral("KTZRPNConfiguringPhaseNumberComboBox"))->currentText(), QStringLiteral("3"));
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringIsBlockTemperatureSensorUsedComboBox"))->currentText(),
        QStringLiteral("нет"));
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringIsAirTemperatureSensorUsedComboBox"))->currentText(),
        QStringLiteral("да"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringK0Edit"))->text(), local("0.6"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringWarningDriveCurrentUp1Edit"))->text(), local("5.7"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringWarningValMomentUp1Edit"))->text(), QStringLiteral("5"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringOtpSensor4mAValue2Edit"))->text(), local("4.12"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringOtpSensor20mAValue2Edit"))->text(), QStringLiteral("20"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringNmax0Edit"))->text(), QStringLiteral("220000"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringOilTemperatureSensor4mAValue1Edit"))->text(),
        QStringLiteral("-50"));
    // Drive 0, set to code 1, shows "4..20 мА". Drive 1 keeps its default code, which shows as
    // "ДТ3Х".
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringCurrentSensorType0ComboBox"))->currentText(),
        QStringLiteral("4..20 мА"));
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringCurrentSensorType1ComboBox"))->currentText(),
        QStringLiteral("ДТ3Х"));
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringOilTemperatureSensorType2ComboBox"))->currentText(),
        QStringLiteral("Pt100"));
    // The flag set to 1 on drive 1 shows "да". The same flag on drive 0 keeps its default and
    // shows "нет".
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringIsDoorOffSignalUsed1ComboBox"))->currentText(),
        QStringLiteral("да"));
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringIsDoorOffSignalUsed0ComboBox"))->currentText(),
        QStringLiteral("нет"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringCoefAPhaseBEdit"))->text(), local("0.999"));
    // A whole value shows with no decimals ("0"), while 200.5 keeps its one decimal place, written
    // with the locale's separator.
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringCoefBPhaseBEdit"))->text(), QStringLiteral("0"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringCurrentCoeffEdit"))->text(), local("200.5"));

    // Codes without an item keep the combo box as it was; numbers without one select none.
    c.Drive[0].CurrentSensorType = 3;
    // Three cases of the rule: sensor-type code 3, yes/no flag value 2 and phase count 2 each have
    // no matching item.
    c.Drive[0].IsShkafTemperatureSensorUsed = 2;
    c.PhaseNumber = 2;
    // Set by hand first, so the check below can tell a combo box that was kept apart from one
    // reset to its default.
    combo(QStringLiteral("KTZRPNConfiguringIsShkafTemperatureSensorUsed0ComboBox"))
        ->setCurrentText(QStringLiteral("да"));
    pages_->showControlConfig(c);
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringCurrentSensorType0ComboBox"))->currentText(),
        QStringLiteral("4..20 мА"));
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringIsShkafTemperatureSensorUsed0ComboBox"))->currentText(),
        QStringLiteral("да"));
    // A number with no item clears the selection to -1, while codes with no item keep the previous
    // text.
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringPhaseNumberComboBox"))->currentIndex(), -1);
}

// Shows a device configuration, then one with no firmware name and unmatched speed and parity,
// then the device defaults. Checks the shown texts and when the firmware-name label and edit are
// visible.
TEST_P(Pages, DeviceConfigAndFirmwareName)
{
    DeviceConfig c = defaultDeviceConfig();
    c.DeviceSerialNumber = 12255420;
    c.ModbusDeviceAddress = 12;
    c.RS485Speed = 19200;
    c.RS485Parity = 2;
    c.UseDHCP = 0;
    c.UseWinterSummerTime = 5;  // any value but 0 checks the box
    c.DeviceProgramVersionName = QStringLiteral("KTZRPN 1.04");
    pages_->showDeviceConfig(c);
    EXPECT_EQ(edit(QStringLiteral("KTZRPNSerialNumberEdit"))->text(), QStringLiteral("12255420"));
    // Address 12 selects the item whose text is "12".
    EXPECT_EQ(combo(QStringLiteral("KTZRPNModbusAddressComboBox"))->currentText(), QStringLiteral("12"));
    EXPECT_EQ(combo(QStringLiteral("KTZRPNRS485SpeedComboBox"))->currentText(), QStringLiteral("19200"));
    // Parity code 2 shows as "нечет".
    EXPECT_EQ(combo(QStringLiteral("KTZRPNRS485ParityComboBox"))->currentText(), QStringLiteral("нечет"));
    EXPECT_FALSE(pages_->controlAs<QCheckBox>(QStringLiteral("KTZRPNUseDHCPCheckBox"))->isChecked());
    EXPECT_TRUE(
        pages_->controlAs<QCheckBox>(QStringLiteral("KTZRPNUseWinterSummerTimeCheckBox"))->isChecked());
    // The IP, MAC and port editors were not set here, so these texts come from
    // defaultDeviceConfig().
    EXPECT_EQ(edit(QStringLiteral("KTZRPNByte0IPAddressEdit"))->text(), QStringLiteral("192"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNByte3IPAddressEdit"))->text(), QStringLiteral("100"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNByte1MACAddressEdit"))->text(), QStringLiteral("229"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNEthernetPortEdit"))->text(), QStringLiteral("512"));
    // A non-empty firmware name is shown: the flag is set, Label2 is visible and the edit holds
    // the name exactly.
    EXPECT_TRUE(pages_->isFirmwareNameShown());
    EXPECT_FALSE(pages_->control(QStringLiteral("Label2"))->isHidden());
    EXPECT_EQ(edit(QStringLiteral("KTZRPNProgramVersionNameEdit"))->text(), QStringLiteral("KTZRPN 1.04"));

    // An empty name hides both Label2 and the name edit. The hidden edit is still filled with
    // "***".
    c.DeviceProgramVersionName.clear();
    c.RS485Speed = 14400;  // not an item
    c.RS485Parity = 3;     // no item: kept
    pages_->showDeviceConfig(c);
    EXPECT_FALSE(pages_->isFirmwareNameShown());
    EXPECT_TRUE(pages_->control(QStringLiteral("Label2"))->isHidden());
    EXPECT_TRUE(pages_->control(QStringLiteral("KTZRPNProgramVersionNameEdit"))->isHidden());
    EXPECT_EQ(edit(QStringLiteral("KTZRPNProgramVersionNameEdit"))->text(), QStringLiteral("***"));
    // Speed 14400 is a number with no item, so the selection is cleared to -1. Parity code 3 has
    // no item either, but as a code it leaves "нечет" in place.
    EXPECT_EQ(combo(QStringLiteral("KTZRPNRS485SpeedComboBox"))->currentIndex(), -1);
    EXPECT_EQ(combo(QStringLiteral("KTZRPNRS485ParityComboBox"))->currentText(), QStringLiteral("нечет"));

    // Loading the defaults shows the name edit again, now empty, and resets the serial number, the
    // speed and the DHCP box. This undoes the hiding caused by an empty firmware name.
    pages_->loadDeviceDefaults();
    EXPECT_FALSE(pages_->control(QStringLiteral("KTZRPNProgramVersionNameEdit"))->isHidden());
    EXPECT_TRUE(edit(QStringLiteral("KTZRPNProgramVersionNameEdit"))->text().isEmpty());
    EXPECT_EQ(edit(QStringLiteral("KTZRPNSerialNumberEdit"))->text(), QStringLiteral("10060001"));
    EXPECT_EQ(combo(QStringLiteral("KTZRPNRS485SpeedComboBox"))->currentText(), QStringLiteral("38400"));
    EXPECT_TRUE(pages_->controlAs<QCheckBox>(QStringLiteral("KTZRPNUseDHCPCheckBox"))->isChecked());
}

// Loads the control and device defaults into the editors, checks some of the shown texts, and
// checks that encoding those texts gives the same bytes as encoding the defaults' own texts.
TEST_P(Pages, DefaultsShownAndEncoded)
{
    pages_->loadControlDefaults();
    EXPECT_EQ(
        combo(QStringLiteral("KTZRPNConfiguringPhaseNumberComboBox"))->currentText(), QStringLiteral("3"));
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringIsBlockTemperatureSensorUsedComboBox"))->currentText(),
        QStringLiteral("нет"));
    // 0.6 is shown with the locale's decimal separator; whole defaults such as 5, 4, 1 and 200
    // show without one.
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringK2Edit"))->text(), local("0.6"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringWarningValMomentUp0Edit"))->text(), QStringLiteral("5"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringOtpSensor4mAValue1Edit"))->text(), QStringLiteral("4"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringCoefAPhaseAEdit"))->text(), QStringLiteral("1"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringCurrentCoeffEdit"))->text(), QStringLiteral("200"));
    EXPECT_EQ(combo(QStringLiteral("KTZRPNConfiguringIsHandInsertedSignalUsed0ComboBox"))->currentText(),
        QStringLiteral("нет"));
    // The bytes built from the editors must equal those built straight from defaultControlConfig's
    // texts, so showing and then reading back the defaults loses nothing.
    const ConfigEncodeResult r = pages_->encodeControlConfig();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // r.data is compared only after the ASSERT on r.ok, so a failed build stops the test here with
    // its error text.
    EXPECT_EQ(r.data, encodeControlTexts(controlConfigTexts(defaultControlConfig())).data);

    pages_->loadDeviceDefaults();
    // Same round trip for the device block, after loading the device defaults.
    const ConfigEncodeResult d = pages_->encodeDeviceConfig();
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    EXPECT_EQ(d.data, encodeDeviceTexts(deviceConfigTexts(defaultDeviceConfig())).data);
}

// Checks that the coefficient editors accept the other locale's decimal separator and are
// rewritten in the local form when encoded, while a drive editor given the same input makes the
// whole build fail.
TEST_P(Pages, EncodingNormalisesTheCoefficientEditors)
{
    pages_->loadControlDefaults();
    // foreign() gives the other separator: "1,25" under the C locale, "1.25" under the Russian
    // one.
    edit(QStringLiteral("KTZRPNConfiguringCoefAPhaseCEdit"))->setText(foreign("1.25"));
    edit(QStringLiteral("KTZRPNConfiguringMaxCurrent1Edit"))->setText(QStringLiteral("600"));
    // The build succeeds and, as a side effect, rewrites the coefficient edit in local form.
    ConfigEncodeResult r = pages_->encodeControlConfig();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringCoefAPhaseCEdit"))->text(), local("1.25"));
    ControlConfig sent;
    // The built bytes are parsed back into a ControlConfig. The ASSERT stops the test before sent
    // is read if parsing fails.
    ASSERT_TRUE(decodeBuiltControlConfig(r.data, sent));
    // Exact float equality holds here because 1.25 is exactly representable as a float.
    EXPECT_EQ(sent.CoefAPhaseC, 1.25f);
    EXPECT_EQ(sent.Drive[1].MaxCurrent, 600);

    // A drive editor gets no such help, and nothing is built.
    edit(QStringLiteral("KTZRPNConfiguringK1Edit"))->setText(foreign("0.5"));
    // The build fails as a whole: ok is false, no bytes are returned, and K1 keeps the text as
    // typed.
    r = pages_->encodeControlConfig();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.data.isEmpty());
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringK1Edit"))->text(), foreign("0.5"));
}

// Checks that showing coefficients updates only the six phase coefficient editors and leaves every
// other editor as it was.
TEST_P(Pages, CoefficientReadShowsOnlyTheSixCoefficients)
{
    // Defaults are loaded first, so every editor holds a known text before showCoefficients runs.
    pages_->loadControlDefaults();
    ControlConfig c = defaultControlConfig();
    c.CoefAPhaseA = float(1500 * 0.001);
    c.CoefBPhaseC = -3;
    c.CurrentCoeff = 100;
    c.Drive[0].OtpNumber = 33;
    pages_->showCoefficients(c);
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringCoefAPhaseAEdit"))->text(), local("1.5"));
    // A whole negative value shows as "-3", with no decimals.
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringCoefBPhaseCEdit"))->text(), QStringLiteral("-3"));
    // CurrentCoeff (set to 100) and Drive[0].OtpNumber (set to 33) are changed but not shown, so
    // their edits keep the default texts "200" and "19".
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringCurrentCoeffEdit"))->text(), QStringLiteral("200"));
    EXPECT_EQ(edit(QStringLiteral("KTZRPNConfiguringOtpNumber0Edit"))->text(), QStringLiteral("19"));
}

// Checks which drive tabs are visible for drive counts 1, 2 and 3.
TEST_P(Pages, DrivePagesFollowTheNumberShown)
{
    // Tab 0 is always visible, tab 1 for two or more drives, and tab 2 only for three. The counts
    // only grow here, so hiding a tab again is not exercised.
    for (int n : {1, 2, 3}) {
        pages_->showDrivePages(n);
        EXPECT_TRUE(pages_->drivePages()->isTabVisible(0));
        EXPECT_EQ(pages_->drivePages()->isTabVisible(1), n >= 2);
        EXPECT_EQ(pages_->drivePages()->isTabVisible(2), n == 3);
    }
}

}  // namespace
