// The configuration rows in a real SQLite working database, through the four buttons:
// round trips of both rows, row numbering, one row per serial number, the firmware name
// markers, floats through 32 bits, silent fallbacks, and silence under SuppressSuccessMessages.
#include "common/scripted_dialogs.h"
#include "config/configuration_controller.h"
#include "config/configuration_pages.h"
#include "tests/config/config_workbench.h"
#include "tests/config/locale_param.h"
#include "tests/support/db_backends.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {

// Shorthand for text written in UTF-8, used for the Russian captions and item texts below.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Exact texts of the success boxes shown after the device and control rows are written.
const char *const kDeviceSaved =
    "Запись конфигурационных данных устройства для устройства КТЗ-РПН в БД выполнена успешно.";
const char *const kControlSaved =
    "Запись конфигурационных данных контроля для устройства КТЗ-РПН в БД выполнена успешно.";

// Every case in both locales on both databases.
class ConfigDatabase : public ::testing::TestWithParam<std::tuple<TestLocale, DbBackend>>
{
protected:
    // Sets the default locale from the parameter, opens a new working database of the chosen kind
    // and selects a device with the simulator's serial number.
    void SetUp() override
    {
        // The previous default locale is kept so that TearDown can put it back and later tests see
        // the usual locale.
        saved_ = QLocale();
        QLocale::setDefault(localeOf(std::get<0>(GetParam())));
        ASSERT_TRUE(dir.isValid());
        QString url;
        ASSERT_TRUE(newWorkingDatabase(std::get<1>(GetParam()), &url));
        ASSERT_TRUE(wb.openDatabase(dir.path(), url));
        controller = std::make_unique<ConfigurationController>(wb);
        select(12255420);
    }
    void TearDown() override
    {
        // The controller is destroyed before the locale is restored.
        controller.reset();
        QLocale::setDefault(saved_);
    }
    // Turns a number written with '.' into the current locale's form, so "5.04" becomes "5,04"
    // when the decimal point is a comma.
    static QString local(const char *number)
    {
        return QString::fromUtf8(number).replace(QLatin1Char('.'), QLocale().decimalPoint());
    }
    // Gives the device entry at index the serial number and makes it the selected entry; the
    // database rows are keyed on that serial number.
    void select(int serial, int index = 1)
    {
        wb.state.DeviceTable[index].SerialNumber = serial;
        wb.state.SelectedDeviceIndex = index;
    }
    QWidget *control(const char *name) { return wb.mainWindow()->findChild<QWidget *>(QLatin1String(name)); }
    // Current text of a line edit or combo box found by object name; "<missing>" for any other
    // widget or none.
    QString text(const char *name)
    {
        QWidget *w = control(name);
        if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
        if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
        return QStringLiteral("<missing>");
    }
    void type(const char *name, const QString &t) { qobject_cast<QLineEdit *>(control(name))->setText(t); }
    void click(const char *name) { qobject_cast<QPushButton *>(control(name))->click(); }
    // Runs the statement through the database wrapper's sql() and returns every row as a list of
    // column values; a failing statement is recorded as a test failure.
    QList<QVariantList> rows(const QString &sql)
    {
        QSqlQuery q(wb.database()->database());
        EXPECT_TRUE(q.exec(wb.database()->sql(sql))) << sql.toStdString();
        QList<QVariantList> out;
        while (q.next()) {
            QVariantList r;
            for (int i = 0; i < q.record().count(); ++i) r << q.value(i);
            out << r;
        }
        return out;
    }
    // For statements whose result rows are not needed; failures are still reported through rows().
    void exec(const QString &sql) { rows(sql); }

    QTemporaryDir dir;
    ScopedScriptedDialogs boxes;
    TestWorkbench wb;
    std::unique_ptr<ConfigurationController> controller;
    QLocale saved_;
};
// Runs each case four times, named RussianSqlite, RussianServer, CSqlite and CServer.
INSTANTIATE_TEST_SUITE_P(LocalesAndDatabases, ConfigDatabase,
    ::testing::Combine(::testing::Values(TestLocale::Russian, TestLocale::C),
        ::testing::Values(DbBackend::Sqlite, DbBackend::Server)),
    [](const ::testing::TestParamInfo<std::tuple<TestLocale, DbBackend>> &info) {
        return std::string(std::get<0>(info.param) == TestLocale::Russian ? "Russian" : "C") +
            (std::get<1>(info.param) == DbBackend::Sqlite ? "Sqlite" : "Server");
    });

// Writes the device row from the editors, checks the stored columns, then reads it back into
// editors holding other values.
TEST_P(ConfigDatabase, DeviceRowRoundTrip)
{
    // The initial-values button first puts every device editor in a known state.
    click("KTZRPNSetInitDeviceValuesButton");
    type("KTZRPNByte3IPAddressEdit", QStringLiteral("7"));
    type("KTZRPNEthernetPortEdit", QStringLiteral("abc"));  // stores the fallback 512, silently
    type("KTZRPNProgramVersionNameEdit", u("КТЗ-РПН ПО 1.04"));
    // setTexts picks combo box items by their visible text.
    controller->pages()->setTexts({{QStringLiteral("KTZRPNRS485ParityComboBox"), u("нечет")},
        {QStringLiteral("KTZRPNModbusAddressComboBox"), QStringLiteral("17")}});
    click("KTZRPNSetDeviceConfigureInfoToDatabaseButton");
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].caption, u("Успешное завершение"));
    EXPECT_EQ(boxes.shown[0].text, u(kDeviceSaved));
    const auto stored =
        rows(QStringLiteral("select VIVEDRecNumber, VIVEDDeviceSerialNumber, VIVEDEthernetPortNumber, "
                            "KTZVKRS485Parity, VIVEDEthernetIPAddressByte3, VIVEDDeviceType, "
                            "VIVEDDeviceProgramVersion from ktzvkdeviceconfigparameters"));
    ASSERT_EQ(stored.size(), 1);
    // The odd parity item is stored as 2, the device type as 9, and the version column holds
    // "1.00" whatever name was typed.
    EXPECT_EQ(stored[0], QVariantList({1, 12255420.0, 512, 2, 7, 9, QStringLiteral("1.00")}));

    // Other values in the editors, then the row back.
    click("KTZRPNSetInitDeviceValuesButton");
    type("KTZRPNByte3IPAddressEdit", QStringLiteral("100"));
    click("KTZRPNGetDeviceConfigureInfoFromDatabaseButton");
    EXPECT_EQ(text("KTZRPNSerialNumberEdit"), QStringLiteral("12255420"));
    EXPECT_EQ(text("KTZRPNByte3IPAddressEdit"), QStringLiteral("7"));
    EXPECT_EQ(text("KTZRPNEthernetPortEdit"), QStringLiteral("512"));
    EXPECT_EQ(text("KTZRPNRS485ParityComboBox"), u("нечет"));
    EXPECT_EQ(text("KTZRPNModbusAddressComboBox"), QStringLiteral("17"));
    EXPECT_EQ(text("KTZRPNProgramVersionNameEdit"), u("КТЗ-РПН ПО 1.04"));
    // Only the earlier write's box is counted, so a read adds no message box.
    EXPECT_EQ(boxes.shown.size(), 1) << "a read shows nothing";

    // A value without an item selects none.
    exec(QStringLiteral(
        "update ktzvkdeviceconfigparameters set KTZVKRS485Parity = 5, KTZVKRS485Speed = 12345"));
    click("KTZRPNGetDeviceConfigureInfoFromDatabaseButton");
    EXPECT_EQ(qobject_cast<QComboBox *>(control("KTZRPNRS485ParityComboBox"))->currentIndex(), -1);
    EXPECT_EQ(qobject_cast<QComboBox *>(control("KTZRPNRS485SpeedComboBox"))->currentIndex(), -1);
}

// A stored firmware name of "****" hides the name label and editor and leaves "***" in the editor;
// "***" or an empty name shows both with the stored text.
TEST_P(ConfigDatabase, FirmwareNameMarkers)
{
    click("KTZRPNSetDeviceConfigureInfoToDatabaseButton");
    const std::pair<const char *, bool> cases[] = {{"****", false}, {"***", true}, {"", true}};
    for (const auto &c : cases) {
        exec(QStringLiteral("update ktzvkdeviceconfigparameters set VIVEDDeviceProgramVersionName = '%1'")
                 .arg(QLatin1String(c.first)));
        click("KTZRPNGetDeviceConfigureInfoFromDatabaseButton");
        EXPECT_EQ(!control("Label2")->isHidden(), c.second) << c.first;
        EXPECT_EQ(!control("KTZRPNProgramVersionNameEdit")->isHidden(), c.second) << c.first;
        EXPECT_EQ(
            text("KTZRPNProgramVersionNameEdit"), c.second ? QLatin1String(c.first) : QStringLiteral("***"));
    }
}

// Floats pass through 32 bits on the way to the row, so the stored values equal the float forms of
// the typed numbers, not the typed doubles.
TEST_P(ConfigDatabase, ControlRowRoundTripThroughThirtyTwoBitFloats)
{
    click("KTZRPNSetInitControlValuesButton");
    type("KTZRPNConfiguringWarningValMomentUp0Edit", local("5.04"));
    type("KTZRPNConfiguringOtpSensor20mAValue1Edit", local("19.875"));
    type("KTZRPNConfiguringNmax2Edit", QStringLiteral("x"));  // default 220000, silently
    type("KTZRPNConfiguringCoefAPhaseBEdit", local("1.2345"));
    type("KTZRPNConfiguringCoefBPhaseCEdit", local("-3.6"));
    controller->pages()->setTexts(
        {{QStringLiteral("KTZRPNConfiguringDrivesNumberComboBox"), QStringLiteral("3")},
            {QStringLiteral("KTZRPNConfiguringIsDoorOffSignalUsed1ComboBox"), u("да")},
            {QStringLiteral("KTZRPNConfiguringIsBlockedAddSubSignalUsed1ComboBox"), u("да")},
            {QStringLiteral("KTZRPNConfiguringMomentSensorType0ComboBox"), u("4..20 мА")}});
    // The control row is written after the drive count and the sensor type for drive 0 are chosen.
    click("KTZRPNSetControlConfigureInfoToDatabaseButton");
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, u(kControlSaved));
    const auto stored = rows(QStringLiteral("select VIVEDRecNumber, KTZRPNWarningValMomentUp0, KTZRPNNmax2, "
                                            "KTZRPNAreDiscretesUsed1, KTZRPNDrivesNumber, KTZRPNCoefAPhaseB "
                                            "from ktzvkcontrolconfigparameters"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toInt(), 1);
    EXPECT_EQ(stored[0][1].toDouble(), double(5.04f)) << "through a 32-bit float";
    EXPECT_EQ(stored[0][2].toInt(), 220000);
    // The two "да" choices of drive 1 are stored together as one bit set, 2 | 64.
    EXPECT_EQ(stored[0][3].toInt(), 2 | 64);
    EXPECT_EQ(stored[0][4].toInt(), 3);
    EXPECT_EQ(stored[0][5].toDouble(), double(1.2345f));

    // A service coefficient changed in memory must survive a database read.
    wb.config().ServiceCoefficients.CoefA[1] = 7;
    click("KTZRPNSetInitControlValuesButton");
    click("KTZRPNGetControlConfigureInfoFromDatabaseButton");
    // The editors round on display: 5.04 shows as "5", 19.875 as "19.88", 1.2345 as "1.235" and
    // -3.6 as "-4".
    EXPECT_EQ(text("KTZRPNConfiguringWarningValMomentUp0Edit"), QStringLiteral("5"));
    EXPECT_EQ(text("KTZRPNConfiguringOtpSensor20mAValue1Edit"), local("19.88"));
    EXPECT_EQ(text("KTZRPNConfiguringNmax2Edit"), QStringLiteral("220000"));
    EXPECT_EQ(text("KTZRPNConfiguringIsDoorOffSignalUsed1ComboBox"), u("да"));
    // A discrete signal that was not chosen reads back as "нет".
    EXPECT_EQ(text("KTZRPNConfiguringIsModeSignalUsed1ComboBox"), u("нет"));
    EXPECT_EQ(text("KTZRPNConfiguringIsBlockedAddSubSignalUsed1ComboBox"), u("да"));
    EXPECT_EQ(text("KTZRPNConfiguringCoefAPhaseBEdit"), local("1.235"));
    EXPECT_EQ(text("KTZRPNConfiguringCoefBPhaseCEdit"), QStringLiteral("-4"));
    EXPECT_FLOAT_EQ(wb.config().ServiceCoefficients.CoefA[1], 7) << "not changed by a database read";
    // The sensor rules ran: three drives shown, the moment editors usable.
    EXPECT_TRUE(controller->pages()->drivePages()->isTabVisible(2));
    // The 4..20 mA sensor type chosen for drive 0 leaves its 4 mA editor editable after the read.
    EXPECT_FALSE(
        qobject_cast<QLineEdit *>(control("KTZRPNConfiguringMomentSensor4mAValue0Edit"))->isReadOnly());
}

// New rows are numbered one above the largest number in the table, and a serial number has one row
// in each table.
TEST_P(ConfigDatabase, RowNumbersAndOneRowPerSerialNumber)
{
    // An empty table: number 1.
    click("KTZRPNSetDeviceConfigureInfoToDatabaseButton");
    EXPECT_EQ(rows(QStringLiteral("select VIVEDRecNumber from ktzvkdeviceconfigparameters")),
        QList<QVariantList>({{1}}));
    // Rows of other devices numbered 3, 7, 5: a new device gets 8.
    for (int n : {3, 7, 5})
        exec(QStringLiteral(
            "insert into ktzvkcontrolconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber) "
            "values (%1, %2)")
                 .arg(n)
                 .arg(100 + n));
    click("KTZRPNSetControlConfigureInfoToDatabaseButton");
    const QString mine = QStringLiteral(
        "select VIVEDRecNumber from ktzvkcontrolconfigparameters where VIVEDDeviceSerialNumber = 12255420");
    EXPECT_EQ(rows(mine), QList<QVariantList>({{8}}));

    // A second device entry with the same serial number shares the row, which keeps its number.
    select(12255420, 2);
    type("KTZRPNConfiguringOtpNumber0Edit", QStringLiteral("23"));
    click("KTZRPNSetControlConfigureInfoToDatabaseButton");
    EXPECT_EQ(rows(mine), QList<QVariantList>({{8}}));
    EXPECT_EQ(rows(QStringLiteral("select KTZRPNOtpNumber0 from ktzvkcontrolconfigparameters where "
                                  "VIVEDDeviceSerialNumber = 12255420")),
        QList<QVariantList>({{23}}));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from ktzvkcontrolconfigparameters")),
        QList<QVariantList>({{4}}));
}

// Reading with no stored row returns false, shows one box per button and leaves the typed editor
// values as they were.
TEST_P(ConfigDatabase, NoRowIsReportedAndChangesNoEditor)
{
    type("KTZRPNByte0IPAddressEdit", QStringLiteral("42"));
    type("KTZRPNConfiguringK0Edit", QStringLiteral("3"));
    EXPECT_FALSE(controller->KTZRPNGetDeviceConfigureInfoFromDatabaseButtonClick());
    EXPECT_FALSE(controller->KTZRPNGetControlConfigureInfoFromDatabaseButtonClick());
    ASSERT_EQ(boxes.shown.size(), 2);
    for (const auto &b : boxes.shown) {
        EXPECT_EQ(b.caption, u("Отсутствие записи об этом устройстве"));
        EXPECT_EQ(b.text, u("Нет записи об устройстве КТЗ-РПН с таким серийным номером!"));
    }
    EXPECT_EQ(text("KTZRPNByte0IPAddressEdit"), QStringLiteral("42"));
    EXPECT_EQ(text("KTZRPNConfiguringK0Edit"), QStringLiteral("3"));
}

// With SuppressSuccessMessages set, both writes succeed without any box, and a port that is not a
// number is still stored.
TEST_P(ConfigDatabase, WritesAreSilentUnderSuppressSuccessMessages)
{
    wb.state.SuppressSuccessMessages = true;
    type("KTZRPNEthernetPortEdit", QStringLiteral("not a number"));
    EXPECT_TRUE(controller->KTZRPNSetDeviceConfigureInfoToDatabaseButtonClick());
    EXPECT_TRUE(controller->KTZRPNSetControlConfigureInfoToDatabaseButtonClick());
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(
        rows(QStringLiteral("select count(*) from ktzvkdeviceconfigparameters")), QList<QVariantList>({{1}}));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from ktzvkcontrolconfigparameters")),
        QList<QVariantList>({{1}}));
}

// Without an opened database both the write and the read buttons fail with an error box; only the
// first box's texts are checked.
TEST(ConfigDatabaseMissing, TheButtonsSayThatThereIsNoDatabase)
{
    ScopedScriptedDialogs boxes;
    TestWorkbench wb;  // no database opened
    ConfigurationController controller(wb);
    EXPECT_FALSE(controller.KTZRPNSetDeviceConfigureInfoToDatabaseButtonClick());
    EXPECT_FALSE(controller.KTZRPNGetControlConfigureInfoFromDatabaseButtonClick());
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[0].caption, u("Ошибка"));
    EXPECT_EQ(boxes.shown[0].text, u("База данных не открыта."));
}

// A failing statement makes the button return false and shows the database error text after a
// fixed prefix.
TEST_P(ConfigDatabase, ADatabaseErrorIsReportedNotSwallowed)
{
    exec(QStringLiteral("drop table ktzvkcontrolconfigparameters"));
    EXPECT_FALSE(controller->KTZRPNSetControlConfigureInfoToDatabaseButtonClick());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].caption, u("Ошибка"));
    EXPECT_TRUE(boxes.shown[0].text.startsWith(u("Ошибка базы данных: ")))
        << boxes.shown[0].text.toStdString();
}

}  // namespace
