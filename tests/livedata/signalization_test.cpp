// The signalization read with the two labels and the alarm message, and the signalization
// and self-diagnosis windows shown for real with the words of the simulated controller.
#include "app/debug_page_controller.h"
#include "live_fixture.h"
#include "livedata/samodiag_window.h"
#include "livedata/signalization_window.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Expected message-box text; the alarm test compares it joined to the window title with "|".
const QString kAlarmText = u("Произошло срабатывание сигнализации. Для просмотра более подробной информации "
                             "нажмите на индикатор \"Авария\" в Главном окне.");

// Helpers over the live-data fixture: they inspect the windows' check boxes by name and run
// signalization reads through the fixture's form, simulator and scripted dialogs.
class SignalizationTest : public LiveDataTest
{
protected:
    // Shows the window for real and hands it to `act`; returns the window's result.
    template<typename Window>
    void whileShown(std::function<void(Window &)> act)
    {
        // The hook replaces the scripted answer: the dialog is shown for real, cast to Window, and
        // act runs only when the cast succeeds; a dialog still visible afterwards is closed with
        // 1, and its result is what the code under test receives. act is captured by value, so the
        // hook stays usable after whileShown returns.
        dlg.onDialog = [act](QDialog *d) {
            d->show();
            auto *w = qobject_cast<Window *>(d);
            EXPECT_NE(w, nullptr);
            if (w) act(*w);
            if (d->isVisible()) d->done(1);
            return d->result();
        };
    }
    // A box missing by name is reported as a failure and counts as unticked.
    static bool ticked(SignalBoxWindow &w, const QString &name)
    {
        QCheckBox *b = w.checkBox(name);
        EXPECT_NE(b, nullptr) << name.toStdString();
        return b && b->isChecked();
    }
    // Unlike ticked, a missing box reads as disabled without a failure.
    static bool enabled(SignalBoxWindow &w, const QString &name)
    {
        QCheckBox *b = w.checkBox(name);
        return b && b->isEnabled();
    }
    // Only the exact grey 128,128,128 of the WindowText role counts as grey text.
    static bool greyText(SignalBoxWindow &w, const QString &name)
    {
        QCheckBox *b = w.checkBox(name);
        return b && b->palette().color(QPalette::WindowText) == QColor(128, 128, 128);
    }
    // ASSERT_TRUE returns only from this helper, so a failed read is reported but the calling test
    // carries on.
    void readSignalization() { ASSERT_TRUE(live().KTZRPNGetSignalizationDataButtonClick()); }
};

TEST_F(SignalizationTest, ReadShowsTheLabelsByTheWords)
{
    // alarmLeft is the protection label's expected x: 432 without an alarm, 280 with one; y stays
    // 80 in every case.
    struct Case {
        const char *name;
        std::initializer_list<std::pair<int, int>> regs;
        bool warning, alarm;
        int alarmLeft;
    };
    const Case cases[] = {
        {"nothing", {}, false, false, 432},
        {"drive 2 warning B only", {{Reg::WarningsB + 2, 1}}, true, false, 432},
        {"phase warning", {{Reg::PhaseWarnings, 4}}, true, false, 432},
        {"alarm word only", {{Reg::AlarmWord, 1}}, false, true, 280},
        {"warning and drive 3 alarm", {{Reg::WarningsA, 1}, {Reg::DriveAlarms + 2, 8}}, false, true, 280},
    };
    // Every register any case uses is cleared before the case sets its own, so a bit from the
    // previous case cannot carry over. In the last case the alarm wins over the warning: warning A
    // is set, yet the warning label stays hidden.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set({{Reg::PhaseWarnings, 0}, {Reg::WarningsA, 0}, {Reg::WarningsB + 2, 0}, {Reg::AlarmWord, 0},
            {Reg::DriveAlarms + 2, 0}});
        set(c.regs);
        readSignalization();
        EXPECT_EQ(!page().KTZRPNSwitchingOnLabel->isHidden(), c.warning);
        EXPECT_EQ(page().KTZRPNSwitchingOnLabel->isEnabled(), c.warning);
        EXPECT_EQ(!page().KTZRPNProtectionLabel->isHidden(), c.alarm);
        EXPECT_EQ(page().KTZRPNProtectionLabel->isEnabled(), c.alarm);
        EXPECT_EQ(page().KTZRPNProtectionLabel->pos(), QPoint(c.alarmLeft, 80));
        EXPECT_EQ(page().indicators().warningShown, c.warning);
        EXPECT_EQ(page().indicators().alarmShown, c.alarm);
        if (c.alarm) {
            EXPECT_EQ(backColour(page().KTZRPNProtectionLabel), QColor(255, 0, 0));
        }
        if (c.warning) {
            EXPECT_EQ(backColour(page().KTZRPNSwitchingOnLabel), QColor(255, 255, 0));
        }
    }
    // Checked once after the loop: the status line holds the last successful read's message.
    EXPECT_EQ(form->statusText(), u("Закончено получение данных сигнализации устройства КТЗ-РПН."));
}

// The first read shows the alarm; the register is then cleared and the simulator silenced, so the
// second read gets no answer. The label keeps its earlier state and the status turns red.
TEST_F(SignalizationTest, FailedReadLeavesTheLabels)
{
    set({{Reg::AlarmWord, 1}});
    readSignalization();
    set({{Reg::AlarmWord, 0}});
    ASSERT_TRUE(sim.command(u("silent on")).startsWith(u("ok")));
    EXPECT_FALSE(live().KTZRPNGetSignalizationDataButtonClick());
    EXPECT_FALSE(page().KTZRPNProtectionLabel->isHidden());
    EXPECT_TRUE(form->statusIsRed());
}

TEST_F(SignalizationTest, AlarmMessageComesOnceUntilTheSettingIsEnabledAgain)
{
    form->state.settings.isAlarmWindowDisplayed = true;
    ASSERT_TRUE(sim.command(u("alarm on")).startsWith(u("ok")));
    QStringList texts;
    // Records each message box as "title|text" and answers 0, so the test counts how often the
    // alarm message appears.
    dlg.onDialog = [&texts](QDialog *d) {
        if (auto *box = qobject_cast<QMessageBox *>(d)) texts << box->windowTitle() + u("|") + box->text();
        return 0;
    };
    readSignalization();
    EXPECT_EQ(texts, QStringList({u("Авария|") + kAlarmText}));
    // With the alarm still on, two more reads add nothing: the message comes once.
    readSignalization();
    readSignalization();
    EXPECT_EQ(texts.size(), 1);
    // The settings file keeps the user's choice.
    EXPECT_TRUE(form->state.settings.isAlarmWindowDisplayed);

    // Switched off and on again by the user: armed again.
    form->state.settings.isAlarmWindowDisplayed = false;
    // With the setting off nothing is shown; switching it back on re-arms the message, so the next
    // read shows it again (count 2).
    readSignalization();
    EXPECT_EQ(texts.size(), 1);
    form->state.settings.isAlarmWindowDisplayed = true;
    readSignalization();
    EXPECT_EQ(texts.size(), 2);
    // Clearing alarmMessageShown by hand re-arms it as well (count 3).
    form->state.alarmMessageShown = false;  // as the program settings do when the box is checked
    readSignalization();
    EXPECT_EQ(texts.size(), 3);
}

TEST_F(SignalizationTest, AlarmMessageNeedsTheStatusBitsAndNoBatch)
{
    form->state.settings.isAlarmWindowDisplayed = true;
    // A warning alone does not raise it.
    ASSERT_TRUE(sim.command(u("warning on")).startsWith(u("ok")));
    // A warning alone raises no dialog; the self-diagnosis bit then makes the message eligible.
    readSignalization();
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    // During a device selection it waits.
    ASSERT_TRUE(sim.command(u("selfdiag on")).startsWith(u("ok")));
    // While a batch operation is active the message waits; the first read after the batch ends
    // shows it.
    form->engine().setBatchOperationActive(true);
    readSignalization();
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    form->engine().setBatchOperationActive(false);
    readSignalization();
    EXPECT_EQ(dlg.dialogs, QStringList({u("AlarmMessage")}));
    // Both flags held while it showed, free afterwards.
    EXPECT_FALSE(form->engine().socketLinkBusy());
}

TEST_F(SignalizationTest, WindowShowsTheConfiguredBitsAndClicksChangeNothing)
{
    // Two drives, three phases; drive 1 has its oil sensor faulty, drive 2 a good one.
    set({{Reg::DrivesNumber, 2}, {Reg::PhaseNumber, 3}, {Reg::drive(0, Reg::OilSensorType), 2},
        {Reg::drive(1, Reg::OilSensorType), 2}, {Reg::drive(0, Reg::Discretes), 0x1F},
        {Reg::drive(1, Reg::Discretes), 0}, {Reg::drive(0, Reg::CurrentSensorType), 1},
        {Reg::SelfDiag1, 1 << 10}, {Reg::PhaseWarnings, 6},
        // Oil above limit on all drives, run-on on drives 1 and 2, heating off on drive 2.
        {Reg::WarningsA, 0x0009}, {Reg::WarningsA + 2, 0x0009}, {Reg::WarningsA + 4, 0xFFFF},
        {Reg::WarningsB + 2, 3}, {Reg::WarningsB + 4, 3}, {Reg::DriveAlarms, 2}, {Reg::DriveAlarms + 1, 9},
        {Reg::DriveAlarms + 2, 15}});
    // The configuration must be read first, because which boxes are enabled depends on drive
    // count, phase count, sensor types and wired inputs.
    readConfig();
    readSignalization();
    bool checkedAll = false;
    // The window opens only on the label click below; checkedAll proves the callback really ran,
    // since with no dialog none of these expectations would execute.
    whileShown<TForm13>([&](TForm13 &w) {
        // Oil above limit: drive 1 sensor faulty, so disabled and not ticked; drive 2 ticked.
        EXPECT_FALSE(enabled(w, u("OilTemperatureUpWarning0CheckBox")));
        EXPECT_FALSE(ticked(w, u("OilTemperatureUpWarning0CheckBox")));
        EXPECT_TRUE(greyText(w, u("OilTemperatureUpWarning0CheckBox")));
        EXPECT_TRUE(ticked(w, u("OilTemperatureUpWarning1CheckBox")));
        EXPECT_EQ(backColour(w.rowLabel(u("Label19"))), QColor(255, 255, 0));
        // Run-on needs the raise/lower inputs: wired on drive 1 only.
        EXPECT_TRUE(ticked(w, u("SelfGoingWarning0CheckBox")));
        EXPECT_FALSE(enabled(w, u("SelfGoingWarning1CheckBox")));
        // Heating supply not wired on drive 2; switching time exceeded needs only the drive.
        EXPECT_FALSE(enabled(w, u("HeatingSupplyOfflineWarning1CheckBox")));
        EXPECT_TRUE(ticked(w, u("CommandTimeUpWarning1CheckBox")));
        EXPECT_EQ(backColour(w.rowLabel(u("Label39"))), QColor(255, 255, 0));
        // Drive 3 absent: everything disabled, nothing ticked.
        for (const BoxState &s : w.boxStates()) {
            if (s.drive != 2) continue;
            EXPECT_FALSE(enabled(w, s.name)) << s.name.toStdString();
            EXPECT_FALSE(ticked(w, s.name)) << s.name.toStdString();
        }
        // Alarms: raise not completed on drive 1 (inputs wired), nothing completed on drive 2.
        EXPECT_TRUE(ticked(w, u("AddCommandNotCompletedError0CheckBox")));
        EXPECT_TRUE(ticked(w, u("CommandNotCompletedError1CheckBox")));
        EXPECT_TRUE(ticked(w, u("OilTemperatureDownError1CheckBox")));
        EXPECT_EQ(backColour(w.rowLabel(u("Label36"))), QColor(255, 0, 0));
        EXPECT_EQ(backColour(w.rowLabel(u("Label1"))), QColor(255, 0, 0));
        EXPECT_EQ(backColour(w.rowLabel(u("Label37"))), QColor(255, 0, 0));
        EXPECT_EQ(backColour(w.rowLabel(u("Label38"))), LiveColour::buttonFace());
        // Phases B and C set, A not.
        EXPECT_FALSE(ticked(w, u("CommResourceSwitchingOn0CheckBox")));
        EXPECT_TRUE(ticked(w, u("CommResourceSwitchingOn1CheckBox")));
        // A set phase bit also colours the check box itself yellow.
        EXPECT_EQ(backColour(w.checkBox(u("CommResourceSwitchingOn1CheckBox"))), QColor(255, 255, 0));

        // Clicks on enabled boxes, ticked or not, change nothing.
        for (const char *name : {"OilTemperatureUpWarning1CheckBox", "CommResourceSwitchingOn0CheckBox",
                 "DoorOpenedWarning0CheckBox"}) {
            QCheckBox *b = w.checkBox(u(name));
            const bool before = b->isChecked();
            QTest::mouseClick(b, Qt::LeftButton);
            EXPECT_EQ(b->isChecked(), before) << name;
        }
        checkedAll = true;
    });
    live().KTZRPNSwitchingOnLabelClick();
    EXPECT_TRUE(checkedAll);
}

// PhaseWarnings 7 sets all three phase bits, yet with one phase only phase A is ticked; phase B is
// disabled and phase C unticked.
TEST_F(SignalizationTest, OnePhaseDisablesPhasesBAndC)
{
    set({{Reg::PhaseNumber, 1}, {Reg::PhaseWarnings, 7}});
    readConfig();
    readSignalization();
    whileShown<TForm13>([&](TForm13 &w) {
        EXPECT_TRUE(ticked(w, u("CommResourceSwitchingOn0CheckBox")));
        EXPECT_FALSE(enabled(w, u("CommResourceSwitchingOn1CheckBox")));
        EXPECT_FALSE(ticked(w, u("CommResourceSwitchingOn2CheckBox")));
    });
    live().KTZRPNSwitchingOnLabelClick();
}

TEST_F(SignalizationTest, EscapeOnlyClosesTheWindowManagerCloseAsksBeforeTheReset)
{
    set({{Reg::AlarmWord, 1}, {Reg::DriveAlarms, 1}, {Reg::Status, 4}});
    // Reads registers 16 to 29; a reset writes zeros to all 14 of them.
    auto words = [this] { return sim.registers(16, 14); };
    const QList<int> zeros(14, 0);

    // Escape: closed, nothing asked, nothing written.
    dlg.onDialog = [](QDialog *d) {
        d->show();
        QTest::keyClick(d, Qt::Key_Escape);
        return d->result();
    };
    live().KTZRPNSwitchingOnLabelClick();
    // Escape raises no question: either nothing was recorded or the last entry is the window
    // itself.
    EXPECT_TRUE(dlg.shown.isEmpty() || dlg.shown.last().kind == u("dialog"));
    EXPECT_NE(words(), zeros);

    // The OK button: the same.
    dlg.onDialog = [](QDialog *d) {
        d->show();
        d->findChild<QPushButton *>(u("VIVEDSignalizationParamsOKButton"))->click();
        return d->result();
    };
    live().KTZRPNSwitchingOnLabelClick();
    EXPECT_NE(words(), zeros);
    EXPECT_EQ(dlg.count(u("Выполнить сброс сигналов событий в устройстве КТЗ-РПН?")), 0);

    // The window manager's close, and "No" to the question.
    dlg.onDialog = [](QDialog *d) {
        d->show();
        d->close();
        return d->result();
    };
    dlg.buttonAnswers.enqueue(DialogButton::No);
    live().KTZRPNSwitchingOnLabelClick();
    EXPECT_EQ(dlg.count(u("Выполнить сброс сигналов событий в устройстве КТЗ-РПН?")), 1);
    EXPECT_NE(words(), zeros);

    // ... and "Yes": zeros written, success said.
    dlg.buttonAnswers.enqueue(DialogButton::Yes);
    // "Yes" writes the 14 zeros at address 16, which the debug page echoes as the start address
    // and a list with ";" after each value.
    live().KTZRPNSwitchingOnLabelClick();
    EXPECT_EQ(words(), zeros);
    EXPECT_TRUE(dlg.wasShown(
        u("Успешное выполнение"), u("Сброс сигналов событий для устройства КТЗ-РПН выполнен успешно.")));
    EXPECT_EQ(form->debugPage().Edit3->text(), u("16"));
    EXPECT_EQ(form->debugPage().Edit5->text(), u("0;0;0;0;0;0;0;0;0;0;0;0;0;0;"));
    EXPECT_TRUE(
        logText().contains(u("Запись данных группы регистров устройства КТЗ-РПН выполнена успешно.")));
}

TEST_F(SignalizationTest, FailedResetSaysNoSuccess)
{
    set({{Reg::AlarmWord, 1}});
    // The simulator answers function 16 writes with an exception, so the reset write fails.
    ASSERT_TRUE(
        sim.command(u(R"(fault {"action": "exception", "code": 4, "function": 16})")).startsWith(u("ok")));
    dlg.onDialog = [](QDialog *d) {
        d->show();
        d->close();
        return d->result();
    };
    dlg.buttonAnswers.enqueue(DialogButton::Yes);
    live().KTZRPNSwitchingOnLabelClick();
    EXPECT_FALSE(dlg.wasShown(
        u("Успешное выполнение"), u("Сброс сигналов событий для устройства КТЗ-РПН выполнен успешно.")));
    // Register 26 keeps its 1, so nothing was written.
    EXPECT_EQ(sim.registers(26, 1), QList<int>({1}));
    EXPECT_TRUE(form->statusIsRed());
}

TEST_F(SignalizationTest, SelfDiagnosisWindowByConfigurationAndFaultBitAfterwards)
{
    set({{Reg::DrivesNumber, 2}, {Reg::UnitSensors, 1}, {Reg::drive(0, Reg::ShkafSensor), 1},
        {Reg::drive(0, Reg::OilSensorType), 0}, {Reg::drive(1, Reg::CurrentSensorType), 0},
        {Reg::drive(1, Reg::MomentSensorType), 1}, {Reg::SelfDiag1, 0x1FFF}, {Reg::SelfDiag2, 0x3F},
        {Reg::Status, 0}});
    readConfig();
    readSignalization();
    // Forced on before the window opens; after it closes the flag is false again because the
    // status word's bit 0 is clear.
    form->deviceData().Signalization.SelfDiagnosisFault = true;
    bool seen = false;
    whileShown<TForm12>([&](TForm12 &w) {
        for (const char *n :
            {"FlashErrorCheckBox", "SramErrorCheckBox", "ADCErrorCheckBox", "EthernetErrorCheckBox",
                "FramDataReadErrorCheckBox", "BlockTemperatureSensorErrorCheckBox"}) {
            EXPECT_TRUE(ticked(w, u(n))) << n;
            EXPECT_EQ(backColour(w.checkBox(u(n))), QColor(255, 0, 0)) << n;
        }
        EXPECT_FALSE(enabled(w, u("AirTemperatureSensorErrorCheckBox")));
        EXPECT_FALSE(ticked(w, u("AirTemperatureSensorErrorCheckBox")));
        EXPECT_TRUE(ticked(w, u("ShkafTemperature0SensorErrorCheckBox")));
        EXPECT_FALSE(enabled(w, u("OilTemperature0SensorErrorCheckBox")));
        EXPECT_TRUE(ticked(w, u("OtpNumber1SensorErrorCheckBox")));
        // Moment sensor only: the drive's sensor box still counts.
        EXPECT_TRUE(ticked(w, u("Current1SensorErrorCheckBox")));
        for (const char *n : {"ShkafTemperature2SensorErrorCheckBox", "OilTemperature2SensorErrorCheckBox",
                 "OtpNumber2SensorErrorCheckBox", "Current2SensorErrorCheckBox"}) {
            EXPECT_FALSE(enabled(w, u(n))) << n;
            EXPECT_FALSE(ticked(w, u(n))) << n;
        }
        QCheckBox *flash = w.checkBox(u("FlashErrorCheckBox"));
        // Flash is already ticked and stays ticked after the click; the OTP box below likewise
        // keeps its state.
        QTest::mouseClick(flash, Qt::LeftButton);
        EXPECT_TRUE(flash->isChecked());
        QCheckBox *otp0 = w.checkBox(u("OtpNumber0SensorErrorCheckBox"));
        const bool otpBefore = otp0->isChecked();
        QTest::mouseClick(otp0, Qt::LeftButton);
        EXPECT_EQ(otp0->isChecked(), otpBefore);
        // ButtonOK closes the window with result 1.
        w.findChild<QPushButton *>(u("ButtonOK"))->click();
        EXPECT_EQ(w.result(), 1);
        seen = true;
    });
    live().ShapeKTZRPNSelfDyagnosisMouseDown();
    EXPECT_TRUE(seen);
    // The status word's bit 0 is clear: no fault, whatever the window showed.
    EXPECT_FALSE(form->deviceData().Signalization.SelfDiagnosisFault);

    set({{Reg::Status, 1}, {Reg::SelfDiag1, 0}, {Reg::SelfDiag2, 0}});
    readSignalization();
    // Now the status word's bit 0 is set and both self-diagnosis words are zero; with the flag
    // cleared and no hook, opening the window sets the flag from the status bit alone.
    form->deviceData().Signalization.SelfDiagnosisFault = false;
    dlg.onDialog = nullptr;
    live().ShapeKTZRPNSelfDyagnosisMouseDown();
    EXPECT_TRUE(form->deviceData().Signalization.SelfDiagnosisFault);
}

TEST_F(SignalizationTest, IndicatorsOpenTheWindowsByMouse)
{
    set({{Reg::WarningsA, 1}});
    readSignalization();
    form->show();
    form->setActivePage(MainPage::MainWindow);
    // Each click opens one window, recorded by object name in opening order.
    QTest::mouseClick(page().KTZRPNSwitchingOnLabel, Qt::LeftButton);
    QTest::mouseClick(page().ShapeKTZRPNSelfDyagnosis, Qt::LeftButton);
    set({{Reg::AlarmWord, 1}});
    readSignalization();
    QTest::mouseClick(page().KTZRPNProtectionLabel, Qt::LeftButton);
    // The shown main window may also open its start window (Form4) on activation.
    QStringList opened = dlg.dialogs;
    // Form4 may or may not appear, so it is removed before comparing.
    opened.removeAll(u("Form4"));
    EXPECT_EQ(opened, QStringList({u("Form13"), u("Form12"), u("Form13")}));
    EXPECT_EQ(page().KTZRPNSwitchingOnLabel->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(page().ShapeKTZRPNSelfDyagnosis->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(SignalizationTest, CirclesBlinkInPhaseByTheirFlags)
{
    SignalizationData &s = form->deviceData().Signalization;
    IndicatorCircle *warning = page().ShapeKTZRPNWarning;
    IndicatorCircle *failure = page().ShapeKTZRPNFailure;
    IndicatorCircle *self = page().ShapeKTZRPNSelfDyagnosis;
    // Bright and dark shades of each colour; every blinkIndicators call is one tick.
    const QColor yellow(255, 255, 0), darkYellow(195, 195, 0), red(255, 0, 0), darkRed(165, 0, 0);
    struct Step {
        bool warning, alarm, self;
        QColor w, f, s;  // after the tick
    };
    // From the dark start: ticks in sequence.
    const Step steps[] = {
        {false, false, false, darkYellow, darkRed, darkRed},
        {true, true, true, yellow, red, red},
        {true, true, true, darkYellow, darkRed, darkRed},
        {true, true, true, yellow, red, red},
        {false, true, true, darkYellow, darkRed, darkRed},  // alarm toggles, self follows it
        {false, true, true, darkYellow, red, red},
        {false, false, true, darkYellow, darkRed, darkRed},  // alone: toggles by itself
        {false, false, true, darkYellow, darkRed, red},
        {false, false, false, darkYellow, darkRed, darkRed},
    };
    // n numbers the steps in the trace from 0.
    int n = 0;
    for (const Step &st : steps) {
        SCOPED_TRACE(n++);
        s.WarningActive = st.warning;
        s.AlarmActive = st.alarm;
        s.SelfDiagnosisFault = st.self;
        live().blinkIndicators();
        EXPECT_EQ(warning->brushColour(), st.w);
        EXPECT_EQ(failure->brushColour(), st.f);
        EXPECT_EQ(self->brushColour(), st.s);
    }
}

TEST_F(SignalizationTest, WindowsKeepTheirNamesSizesAndPlaceAmongTheForms)
{
    EXPECT_EQ(form->Form12->objectName(), u("Form12"));
    EXPECT_EQ(form->Form13->objectName(), u("Form13"));
    EXPECT_EQ(form->Form12->windowTitle(), u("Данные самодиагностики КТЗ-РПН"));
    EXPECT_EQ(form->Form13->windowTitle(), u("Данные сигнализации для устройства КТЗ-РПН"));
    EXPECT_EQ(form->Form13->size(), QSize(617, 598));
    EXPECT_EQ(form->Form12->size(), QSize(889, 281));
    EXPECT_EQ(live().selfDiagnosisWindow(), form->Form12);
    EXPECT_EQ(live().signalizationWindow(), form->Form13);
    // Created between Form11 and Form14, as before.
    QStringList order;
    // children() lists objects in creation order, so index order shows which form was created
    // first.
    for (QObject *c : form->children())
        if (c->objectName().startsWith(u("Form"))) order << c->objectName();
    EXPECT_LT(order.indexOf(u("Form11")), order.indexOf(u("Form12")));
    EXPECT_LT(order.indexOf(u("Form12")), order.indexOf(u("Form13")));
    EXPECT_LT(order.indexOf(u("Form13")), order.indexOf(u("Form14")));
}

}  // namespace
