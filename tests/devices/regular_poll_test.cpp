// After a selection: the regular poll by Timer2, by a press on the page control and by the
// debugging button; the alarm indicators blinking in phase; and a TCP link lost during
// regular polling, whose reconnection question answered "Отмена" runs a new survey.
#include "livedata/indicator_widgets.h"
#include "livedata/live_data_controller.h"
#include "livedata/main_window_page.h"
#include "tests/devices/selection_fixture.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

using namespace SelectionTexts;

class RegularPoll : public SelectionTest
{
protected:
    // One controller at .40, found by the survey and selected; `extra` adds scenario fields.
    TForm1 &selectOne(const QString &extra = {})
    {
        if (port == 0) port = SilentHosts::freePort();
        EXPECT_TRUE(startSim(sim,
            QStringLiteral(R"({"serial": 12255440, "tcp": "%1",
                "journals": {"measurements": 4, "events": 4, "switches": 2}%2})")
                .arg(tcp(40), extra)));
        TForm1 &f = prepare(0, u("1-39,41-254"));
        f.state.settings.MainWindowContinuousRepeatPeriodValue = 1;
        survey();
        EXPECT_EQ(f.state.SelectedDeviceIndex, 1);
        EXPECT_EQ(f.statusText(), st(kLoaded));
        return f;
    }
    void waitFor(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) pump(10);
    }
    SimChild sim;
};

TEST_F(RegularPoll, Timer2PollsTheDeviceQuietly)
{
    TForm1 &f = selectOne();
    ASSERT_TRUE(f.Timer2->isActive());
    EXPECT_EQ(f.Timer2->interval(), 1000);
    f.setStatus(QString());
    const int before = simRequests(sim);
    waitFor([&f] { return f.statusText() == st(kRegularDone); }, 3000);

    EXPECT_EQ(f.statusText(), st(kRegularDone));
    EXPECT_FALSE(f.statusIsRed());
    // Device and firmware configuration, control configuration, clock, signalization, main window.
    EXPECT_GE(simRequests(sim) - before, 8);
    EXPECT_FALSE(f.state.QuietMode);
    // Another page shown: the timer leaves the device alone.
    f.setActivePage(MainPage::ArchiveJournal);
    pump(50);
    const int after = simRequests(sim);
    pump(1300);
    EXPECT_EQ(simRequests(sim), after);
}

TEST_F(RegularPoll, APressOnThePageControlAndTheDebuggingButtonPoll)
{
    TForm1 &f = selectOne();
    f.Timer2->stop();
    f.setStatus(QString());
    int before = simRequests(sim);
    QTabBar *bar = f.PageControl->tabBar();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    waitFor([&f] { return f.statusText() == st(kRegularDone); }, 2000);
    EXPECT_EQ(f.statusText(), st(kRegularDone));
    EXPECT_GE(simRequests(sim) - before, 8);

    // The button of the debugging page: the same reads with their status texts.
    before = simRequests(sim);
    f.findChild<QPushButton *>(u("KTZRPNGetAllDataButton"))->click();
    EXPECT_GE(simRequests(sim) - before, 8);
    EXPECT_EQ(f.statusText(), u("Закончено получение данных главного окна устройства КТЗ-РПН."));
}

TEST_F(RegularPoll, WarningAndAlarmBlinkTogether)
{
    // Status word: warning and alarm.
    TForm1 &f = selectOne(QStringLiteral(R"(, "signalization": {"status": 6})"));
    const SignalizationData &s = f.deviceData().Signalization;
    ASSERT_TRUE(s.WarningActive);
    ASSERT_TRUE(s.AlarmActive);
    EXPECT_TRUE(f.TimerAlarmSignaling->isActive());
    EXPECT_EQ(f.TimerAlarmSignaling->interval(), 300);
    f.TimerAlarmSignaling->stop();
    MainWindowPage &page = *f.LiveData->page();
    const QColor yellow(255, 255, 0), darkYellow(195, 195, 0), red(255, 0, 0), darkRed(165, 0, 0);
    bool lit = page.ShapeKTZRPNWarning->brushColour() == yellow;
    for (int tick = 0; tick < 4; ++tick) {
        SCOPED_TRACE(tick);
        selection().TimerAlarmSignalingTimer();
        lit = !lit;
        EXPECT_EQ(page.ShapeKTZRPNWarning->brushColour(), lit ? yellow : darkYellow);
        EXPECT_EQ(page.ShapeKTZRPNFailure->brushColour(), lit ? red : darkRed);
        EXPECT_EQ(page.ShapeKTZRPNSelfDyagnosis->brushColour(), darkRed);
    }
    // While a selection runs the circles stand still.
    f.engine().setRegularPollAllowed(false);
    const QColor still = page.ShapeKTZRPNWarning->brushColour();
    selection().TimerAlarmSignalingTimer();
    EXPECT_EQ(page.ShapeKTZRPNWarning->brushColour(), still);
    f.engine().setRegularPollAllowed(true);
    // The timer itself blinks them, a change at every tick.
    QList<QColor> seen {still};
    QObject::connect(f.TimerAlarmSignaling, &QTimer::timeout, &f,
        [&seen, &page] { seen << page.ShapeKTZRPNWarning->brushColour(); });
    f.TimerAlarmSignaling->start();
    waitFor([&seen] { return seen.size() >= 3; }, 3000);
    ASSERT_GE(seen.size(), 3);
    for (int i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]) << i;
}

TEST_F(RegularPoll, ALostLinkOffersReconnectionAndCancelRunsANewSurvey)
{
    TForm1 &f = selectOne();
    ASSERT_EQ(probe().surveys, 1);
    f.Timer1->stop();
    f.Timer2->stop();
    sim.stop();  // the device is switched off
    waitFor([&f] { return !f.engine().socketConnected(); }, 3000);
    ASSERT_FALSE(f.engine().socketConnected());

    // The regular poll finds the link closed.
    f.setStatus(QString());
    selection().Timer2Timer();
    EXPECT_EQ(f.statusText(), st(kSocketClosed));
    EXPECT_TRUE(f.statusIsRed());

    // The one-second timer asks; "Отмена" surveys the loopback mask again.
    dlg.clear();
    dlg.buttonAnswers.enqueue(DialogButton::Cancel);
    ASSERT_EQ(f.state.IPAddressPrefix, u("127.0.0."));
    f.Timer1->start();
    waitFor([this] { return probe().surveys == 2 && !form->deviceSurvey->surveyRunning(); }, 10000);

    ASSERT_FALSE(dlg.shown.isEmpty());
    EXPECT_EQ(dlg.shown.first().caption, u("Ошибка"));
    EXPECT_TRUE(dlg.shown.first().text.startsWith(
        u("Произошел разрыв соединения с устройством. Возможно устройство было выключено. ")));
    EXPECT_EQ(dlg.shown.first().buttons, (QList<DialogButton> {DialogButton::Ok, DialogButton::Cancel}));
    EXPECT_EQ(probe().surveys, 2);
    EXPECT_EQ(f.state.DeviceCount, 0);
    EXPECT_EQ(messages(u("Информация")), QStringList {u("Число устройств КТЗ-РПН равно 0.")});
    EXPECT_EQ(
        logText().count(u("Выполняется команда получения информации о подключенных устройствах Ethernet.")),
        2);
}

}  // namespace
