// The page "Главное окно" filled from the simulated controller: drives and phases by the
// configuration, sensor faults, the tap-count grid, numbers in the locale, the clear, and
// the reads refused while a window holds the link.
#include "frame/link_busy_flags.h"
#include "live_fixture.h"

#include <QTabWidget>
#include <QTableWidget>

#include <tuple>

namespace {

QString edit(const char *name, int d)
{
    return QStringLiteral("KTZRPN%1%2Edit").arg(QLatin1String(name)).arg(d);
}

TEST_F(LiveDataTest, OneDriveShowsOneTabFillsOnlyItAndStillAsksForAllThree)
{
    set({{Reg::DrivesNumber, 1}, {Reg::data(0, Reg::Rpn), 7}, {Reg::data(1, Reg::Rpn), 9}});
    readConfig();
    page().edit(edit("RpnNumber", 1))->setText(u("прежнее"));
    const int before = requests();

    ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
    EXPECT_EQ(requests() - before, 3);
    EXPECT_TRUE(page().PageControl20->isTabVisible(0));
    EXPECT_FALSE(page().PageControl20->isTabVisible(1));
    EXPECT_FALSE(page().PageControl20->isTabVisible(2));
    EXPECT_EQ(text(edit("RpnNumber", 0)), u("7"));
    EXPECT_EQ(text(edit("RpnNumber", 1)), u("прежнее"));
    // The decoded records hold drive 2 all the same.
    EXPECT_EQ(form->deviceData().MainWindow.Drives[1].RpnNumber, 9);

    EXPECT_EQ(form->statusText(), u("Закончено получение данных главного окна устройства КТЗ-РПН."));
    EXPECT_FALSE(form->statusIsRed());
    EXPECT_FALSE(form->engine().serialLinkBusy() || form->engine().socketLinkBusy());
}

TEST_F(LiveDataTest, ThreeDrivesFillAllTabs)
{
    set({{Reg::DrivesNumber, 3}, {Reg::data(0, Reg::Rpn), 3}, {Reg::data(1, Reg::Rpn), 4},
        {Reg::data(2, Reg::Rpn), 5}});
    readConfig();
    ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
    for (int d = 0; d < 3; ++d) {
        EXPECT_TRUE(page().PageControl20->isTabVisible(d));
        EXPECT_EQ(text(edit("RpnNumber", d)), QString::number(3 + d));
    }
}

TEST_F(LiveDataTest, PhasesFollowTheTransformerType)
{
    set({{Reg::ObmCurrentA, 101}, {Reg::ObmCurrentA + 1, 102}, {Reg::ObmCurrentA + 2, 103},
        {Reg::CommResourceA, 150}, {Reg::CommResourceA + 1, 275}, {Reg::CommResourceA + 2, 1234}});
    set({{Reg::PhaseNumber, 3}});
    readConfig();
    ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
    EXPECT_EQ(text(u("KTZRPNPhaseAObmCurrentEdit")), u("101"));
    EXPECT_EQ(text(u("KTZRPNPhaseBObmCurrentEdit")), u("102"));
    EXPECT_EQ(text(u("KTZRPNPhaseCObmCurrentEdit")), u("103"));
    EXPECT_EQ(text(u("KTZRPNCommResourcePhaseAEdit")), local("1.5"));
    EXPECT_EQ(text(u("KTZRPNCommResourcePhaseBEdit")), local("2.75"));
    EXPECT_EQ(text(u("KTZRPNCommResourcePhaseCEdit")), local("12.34"));
    for (const char *l : {"Label20", "Label21", "Label22", "Label23", "Label43", "Label44"})
        EXPECT_FALSE(grey(u(l)));

    set({{Reg::PhaseNumber, 1}});
    readConfig();
    ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
    EXPECT_EQ(text(u("KTZRPNPhaseAObmCurrentEdit")), u("101"));
    EXPECT_EQ(text(u("KTZRPNPhaseBObmCurrentEdit")), QString());
    EXPECT_EQ(text(u("KTZRPNPhaseCObmCurrentEdit")), QString());
    EXPECT_EQ(text(u("KTZRPNCommResourcePhaseBEdit")), QString());
    EXPECT_EQ(text(u("KTZRPNCommResourcePhaseCEdit")), QString());
    for (const char *l : {"Label20", "Label21", "Label22", "Label23", "Label43", "Label44"})
        EXPECT_TRUE(grey(u(l))) << l;

    // Any other type leaves phases B and C as they were.
    set({{Reg::PhaseNumber, 2}});
    readConfig();
    page().edit(u("KTZRPNPhaseBObmCurrentEdit"))->setText(u("прежнее"));
    ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
    EXPECT_EQ(text(u("KTZRPNPhaseBObmCurrentEdit")), u("прежнее"));
    EXPECT_EQ(text(u("KTZRPNCommResourcePhaseCEdit")), QString());
    EXPECT_TRUE(grey(u("Label20")));
}

TEST_F(LiveDataTest, NumbersInTheLocaleAndTheCabinetTemperature)
{
    set({{Reg::UnitSensors, 3}, {Reg::ShkafTemperature, 32758}, {Reg::AirTemperature, 32768 + 25},
        {Reg::data(0, Reg::DriveCurrent), 123}, {Reg::data(0, Reg::ValMoment), 120},
        {Reg::data(0, Reg::Mech), 500}, {Reg::data(0, Reg::SwitchTime), 35},
        {Reg::drive(0, Reg::MomentSensorType), 1}});
    readConfig();
    const QLocale saved;
    // A "," system and a "." system, whatever the test machine has installed.
    for (const auto &[locale, current, seconds] :
        {std::tuple {QLocale(QLocale::Russian, QLocale::Russia), "12,3", "3,5"},
            std::tuple {QLocale::c(), "12.3", "3.5"}}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
        EXPECT_EQ(text(u("KTZRPNShkafTemperatureEdit")), u("-10"));
        EXPECT_EQ(text(u("KTZRPNAirTemperatureEdit")), u("25"));
        EXPECT_EQ(text(edit("DriveCurrent", 0)), u(current));
        EXPECT_EQ(text(edit("ValMoment", 0)), u("12"));
        EXPECT_EQ(text(edit("MechResource", 0)), u("5"));
        EXPECT_EQ(text(edit("SwitchTime", 0)), u(seconds));
    }
    QLocale::setDefault(saved);
    EXPECT_FALSE(grey(u("Label24")));
    EXPECT_FALSE(grey(u("Label11")));
}

// Which sensors show "***" for their fault bit.
struct FaultCase {
    const char *name;
    int configReg, configValue;  // a drive-1 setting
    int sd1, sd2;                // self-diagnosis words
    const char *edit;            // drive-1 edit
    const char *expected;        // "***", "value", or "" (absent)
    const char *label;
};
class SensorFaults : public LiveDataTest, public ::testing::WithParamInterface<FaultCase>
{ };

TEST_P(SensorFaults, ShowStarsOnlyWhereTheSensorReportsIt)
{
    const FaultCase &c = GetParam();
    set({{Reg::drive(0, Reg::OilSensorType), 1}, {Reg::drive(0, Reg::ShkafSensor), 1},
        {Reg::drive(0, Reg::CurrentSensorType), 1}, {Reg::drive(0, Reg::MomentSensorType), 1},
        {c.configReg, c.configValue}, {Reg::SelfDiag1, c.sd1}, {Reg::SelfDiag2, c.sd2},
        {Reg::data(0, Reg::Oil), 32768 + 44}, {Reg::data(0, Reg::DriveTemp), 32768 + 21},
        {Reg::data(0, Reg::DriveCurrent), 57}, {Reg::data(0, Reg::ValMoment), 33},
        {Reg::data(0, Reg::Rpn), 6}});
    readConfig();
    ASSERT_TRUE(form->engine().sendCommand(CmdReadSignalization, 1));
    ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
    const QString shown = text(edit(c.edit, 0));
    const QString expected = QString::fromUtf8(c.expected);
    if (expected == QLatin1String("value"))
        EXPECT_TRUE(!shown.isEmpty() && shown != u("***")) << shown.toStdString();
    else
        EXPECT_EQ(shown, expected);
    EXPECT_EQ(grey(u(c.label)), expected.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SensorFaults,
    ::testing::Values(FaultCase {"OilFault", Reg::drive(0, Reg::OilSensorType), 2, 1 << 10, 0,
                          "OilTemperature", "***", "Label1001"},
        FaultCase {
            "OilAbsent", Reg::drive(0, Reg::OilSensorType), 0, 1 << 10, 0, "OilTemperature", "", "Label1001"},
        FaultCase {"OilOtherDriveFault", Reg::drive(0, Reg::OilSensorType), 2, 1 << 11, 0, "OilTemperature",
            "value", "Label1001"},
        FaultCase {"CabinetFault", Reg::drive(0, Reg::ShkafSensor), 1, 1 << 7, 0, "DriveTemperature", "***",
            "Label1002"},
        FaultCase {"Current420Fault", Reg::drive(0, Reg::CurrentSensorType), 1, 0, 1 << 3, "DriveCurrent",
            "***", "Label1003"},
        FaultCase {"CurrentDT3XFaultShowsValue", Reg::drive(0, Reg::CurrentSensorType), 2, 0, 1 << 3,
            "DriveCurrent", "value", "Label1003"},
        FaultCase {"CurrentAbsent", Reg::drive(0, Reg::CurrentSensorType), 0, 0, 1 << 3, "DriveCurrent", "",
            "Label1003"},
        FaultCase {"MomentFault", Reg::drive(0, Reg::MomentSensorType), 1, 0, 1 << 3, "ValMoment", "***",
            "Label1004"},
        FaultCase {
            "TapSensorFault", Reg::drive(0, Reg::OtpNumber), 19, 0, 1 << 0, "RpnNumber", "***", "Label1014"},
        FaultCase {"TapSensorOtherDrive", Reg::drive(0, Reg::OtpNumber), 19, 0, 1 << 1, "RpnNumber", "value",
            "Label1014"}),
    [](const ::testing::TestParamInfo<FaultCase> &i) { return std::string(i.param.name); });

TEST_F(LiveDataTest, UnitSensorFaultsAndAbsence)
{
    set({{Reg::UnitSensors, 1}, {Reg::SelfDiag1, (1 << 5) | (1 << 6)}, {Reg::ShkafTemperature, 32790},
        {Reg::AirTemperature, 32790}});
    readConfig();
    ASSERT_TRUE(form->engine().sendCommand(CmdReadSignalization, 1));
    ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
    EXPECT_EQ(text(u("KTZRPNShkafTemperatureEdit")), u("***"));
    EXPECT_FALSE(grey(u("Label24")));
    // No ambient sensor configured: empty and grey whatever its fault bit says.
    EXPECT_EQ(text(u("KTZRPNAirTemperatureEdit")), QString());
    EXPECT_TRUE(grey(u("Label11")));
}

TEST_F(LiveDataTest, DiscreteSignalsByTheWiredInputs)
{
    // Mode and raise/lower inputs wired; the rest not.
    set({{Reg::drive(0, Reg::Discretes), 1 | 4}, {Reg::data(0, Reg::Signals), 0x0FFF}});
    readConfig();
    ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
    for (const char *s :
        {"AutModeDS", "HandLocalModeDS", "HandDistModeDS", "AddCommandDS", "SubCommandDS", "SwitchingGoesDS"})
        EXPECT_EQ(text(edit(s, 0)), u("1")) << s;
    for (const char *s :
        {"DoorOpenedDS", "ProtectDriveDS", "HeatSupplyDS", "HandInsertedDS", "BlockAddDS", "BlockSubDS"})
        EXPECT_EQ(text(edit(s, 0)), QString()) << s;
    for (const char *l : {"Label1005", "Label1006", "Label1007", "Label1008", "Label1009"})
        EXPECT_FALSE(grey(u(l)));
    for (const char *l : {"Label1010", "Label1011", "Label1020", "Label1021", "Label1022", "Label1023",
             "Label1030", "Label1031", "Label1032"})
        EXPECT_TRUE(grey(u(l))) << l;
}

TEST_F(LiveDataTest, TapCountGridHoldsAtMostFiftyTaps)
{
    QTableWidget *grid = page().OtpNumbersStringGrid[0];
    // 0 taps: only the row titles.
    set({{Reg::drive(0, Reg::OtpNumber), 0}});
    readConfig();
    ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 0)->text(), u("Номер отпайки"));
    EXPECT_EQ(grid->item(1, 0)->text(), u("Число переключений"));
    EXPECT_EQ(grid->item(0, 1), nullptr);
    EXPECT_EQ(grid->columnWidth(0), 120);

    // 60 taps: lowered to 50 in the configuration read, 51 columns.
    set({{Reg::drive(0, Reg::OtpNumber), 60}, {Reg::data(0, Reg::SwNumber + 2 * 49), 1},
        {Reg::data(0, Reg::SwNumber + 2 * 49 + 1), 2}, {Reg::data(0, Reg::SwNumber + 1), 17}});
    readConfig();
    ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
    EXPECT_EQ(form->config().ControlConfigFromDevice.Drive[0].OtpNumber, 50);
    EXPECT_EQ(grid->columnCount(), 51);
    EXPECT_EQ(grid->item(0, 1)->text(), u("1"));
    EXPECT_EQ(grid->item(1, 1)->text(), u("17"));
    EXPECT_EQ(grid->item(0, 50)->text(), u("50"));
    EXPECT_EQ(grid->item(1, 50)->text(), u("65538"));
}

TEST_F(LiveDataTest, ClearEmptiesEverythingTheReadFilledAndHidesTheLabels)
{
    set({{Reg::DrivesNumber, 3}, {Reg::drive(0, Reg::Discretes), 0x7F}, {Reg::data(0, Reg::Signals), 0x0FFF},
        {Reg::data(0, Reg::SwitchTime), 42}, {Reg::AlarmWord, 1}, {Reg::Status, 7}});
    readConfig();
    ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
    ASSERT_TRUE(live().KTZRPNGetSignalizationDataButtonClick());
    form->findChild<QLineEdit *>(u("KTZRPNDateTimeEdit"))->setText(u("01.02.2026 10:00:00"));
    ASSERT_EQ(text(edit("SwitchTime", 0)), local("4.2"));
    ASSERT_EQ(text(edit("ProtectDriveDS", 0)), u("1"));
    ASSERT_FALSE(page().KTZRPNProtectionLabel->isHidden());
    page().ShapeKTZRPNFailure->setBrushColour(Qt::red);
    page().ShapeKTZRPNWarning->setBrushColour(Qt::yellow);
    page().ShapeKTZRPNSelfDyagnosis->setBrushColour(Qt::red);
    ASSERT_TRUE(form->deviceData().Signalization.AlarmActive);

    auto *button = form->findChild<QPushButton *>(u("KTZRPNClearMainWindowButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    for (const QString &name : clearedMainWindowEdits())
        EXPECT_EQ(text(name), QString()) << name.toStdString();
    for (QTableWidget *grid : page().OtpNumbersStringGrid) {
        EXPECT_EQ(grid->columnCount(), 1);
        EXPECT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 0)->text(), QString());
    }
    EXPECT_EQ(page().ShapeKTZRPNFailure->brushColour(), QColor(165, 0, 0));
    EXPECT_EQ(page().ShapeKTZRPNWarning->brushColour(), QColor(195, 195, 0));
    EXPECT_EQ(page().ShapeKTZRPNSelfDyagnosis->brushColour(), QColor(165, 0, 0));
    EXPECT_TRUE(page().KTZRPNProtectionLabel->isHidden());
    EXPECT_FALSE(page().KTZRPNProtectionLabel->isEnabled());
    EXPECT_EQ(page().KTZRPNProtectionLabel->pos(), QPoint(432, 80));
    EXPECT_TRUE(page().KTZRPNSwitchingOnLabel->isHidden());
    const SignalizationData &s = form->deviceData().Signalization;
    EXPECT_FALSE(s.AlarmActive || s.WarningActive || s.SelfDiagnosisFault);
}

TEST_F(LiveDataTest, FailedReadKeepsWhatThePageShowed)
{
    set({{Reg::DrivesNumber, 3}, {Reg::data(0, Reg::Rpn), 8}, {Reg::data(2, Reg::Rpn), 2}});
    readConfig();
    ASSERT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
    set({{Reg::data(0, Reg::Rpn), 9}});
    const qsizetype logBefore = logText().size();
    // The third block is not answered.
    ASSERT_TRUE(sim.command(u(R"(fault {"action": "silence", "start": 4228})")).startsWith(u("ok")));
    EXPECT_FALSE(live().KTZRPNGetMainWindowDataButtonClick());
    EXPECT_EQ(text(edit("RpnNumber", 0)), u("8"));
    EXPECT_TRUE(form->statusIsRed());
    EXPECT_FALSE(form->engine().serialLinkBusy() || form->engine().socketLinkBusy());
    EXPECT_FALSE(logText().mid(logBefore).contains(
        u("Чтение данных главного окна устройства КТЗ-РПН выполнено успешно.")));
}

TEST_F(LiveDataTest, BusyLinkSendsNothing)
{
    readConfig();
    const int before = requests();
    LinkBusyFlags::set(form->engine(), BusyLinks::Socket, true);
    EXPECT_FALSE(live().KTZRPNGetMainWindowDataButtonClick());
    EXPECT_FALSE(live().KTZRPNGetSignalizationDataButtonClick());
    EXPECT_FALSE(form->KTZRPNGetMainWindowDataButtonClick());
    EXPECT_FALSE(live().resetDeviceSignals());
    EXPECT_EQ(requests(), before);
    EXPECT_TRUE(form->engine().socketLinkBusy());
}

TEST_F(LiveDataTest, QuietReadSetsNoStatusButLogs)
{
    readConfig();
    form->setStatus(u("до"), false);
    form->state.QuietMode = true;
    ASSERT_TRUE(form->KTZRPNGetMainWindowDataButtonClick());
    EXPECT_EQ(form->statusText(), u("до"));
}

TEST_F(LiveDataTest, NoRequestWhileEitherWindowIsOpen)
{
    readConfig();
    int during = -1;
    bool refused = true;
    dlg.onDialog = [&](QDialog *d) {
        const int before = requests();
        refused = refused && !live().KTZRPNGetMainWindowDataButtonClick();
        refused = refused && !live().KTZRPNGetSignalizationDataButtonClick();
        during = requests() - before;
        return d->result();
    };
    live().ShapeKTZRPNSelfDyagnosisMouseDown();
    EXPECT_TRUE(refused);
    EXPECT_EQ(during, 0);
    during = -1;
    live().KTZRPNSwitchingOnLabelClick();
    EXPECT_TRUE(refused);
    EXPECT_EQ(during, 0);
    EXPECT_EQ(dlg.dialogs, QStringList({u("Form12"), u("Form13")}));
    // Afterwards the link is free again.
    EXPECT_FALSE(form->engine().socketLinkBusy() || form->engine().serialLinkBusy());
    EXPECT_TRUE(live().KTZRPNGetMainWindowDataButtonClick());
}

TEST_F(LiveDataTest, ReadsRunWithoutTheDebuggingPageAndFromItsButtons)
{
    readConfig();
    form->findChild<QPushButton *>(u("KTZRPNGetMainWindowDataButton"))->click();
    EXPECT_EQ(form->statusText(), u("Закончено получение данных главного окна устройства КТЗ-РПН."));
    form->findChild<QPushButton *>(u("KTZRPNGetSignalizationDataButton"))->click();
    EXPECT_EQ(form->statusText(), u("Закончено получение данных сигнализации устройства КТЗ-РПН."));
    const QString log = logText();
    EXPECT_TRUE(log.contains(u("Чтение данных главного окна устройства КТЗ-РПН выполнено успешно.\r\n\r\n")));
    EXPECT_TRUE(log.contains(u("Чтение данных сигнализации устройства КТЗ-РПН выполнено успешно.\r\n\r\n")));
}

}  // namespace
