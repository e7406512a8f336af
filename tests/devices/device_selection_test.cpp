// The device selection against simulated controllers on 127.0.0.N and on a pty: the initial
// poll of one device found by the survey, the clicks that change nothing or are refused, a
// click while a selection runs, the cancel of the initial poll, a device that does not
// connect, the program closed during the connect, and the pages and menus of each mode.
#include "database/journal_queries.h"
#include "frame/link_busy_flags.h"
#include "tests/devices/selection_fixture.h"

#include <QApplication>
#include <QMenu>
#include <QTabWidget>

namespace {

using namespace SelectionTexts;

constexpr quint32 kSerial40 = 12255440;

// Small journals, so that the initial poll is quick.
const QString kJournals = QStringLiteral(R"("journals": {"measurements": 12, "events": 10, "switches": 6})");

class DeviceSelection : public SelectionTest
{
protected:
    // Controllers at .40 (address 11), .41 (address 12) and .42 (version 1.03).
    bool startThree()
    {
        if (port == 0) port = SilentHosts::freePort();
        return startSim(sim,
            QStringLiteral(R"({"serial": 12255440, "tcp": "%1", "config": {"modbus_address": 11}, %4},
                {"serial": 12255441, "tcp": "%2", "config": {"modbus_address": 12}, %4},
                {"serial": 12255442, "tcp": "%3", "protocol_version": "1.03"})")
                .arg(tcp(40), tcp(41), tcp(42), kJournals));
    }
    SimChild sim;
};

const MainPage kLivePages[] = {MainPage::MainWindow, MainPage::ArchiveJournal, MainPage::SwitchJournal,
    MainPage::EventsJournal, MainPage::Oscillograms};
const MainPage kDatabasePages[] = {MainPage::ArchiveDB, MainPage::SwitchDB, MainPage::EventsDB,
    MainPage::OscillogramsDB, MainPage::Configuration};

struct Shown {
    const char *name;
    bool device, database, file;
};
const Shown kButtons[] = {
    {"KTZRPNGetDeviceConfigureInfoFromDeviceButton", true, false, false},
    {"KTZRPNSetDeviceConfigureInfoToDeviceButton", true, false, false},
    {"KTZRPNGetControlConfigureInfoFromDeviceButton", true, false, false},
    {"KTZRPNSetControlConfigureInfoToDeviceButton", true, false, false},
    {"GroupBox82", true, false, false},
    {"KTZRPNGetDeviceConfigureInfoFromDatabaseButton", true, true, false},
    {"KTZRPNSetDeviceConfigureInfoToDatabaseButton", true, true, false},
    {"KTZRPNSetInitDeviceValuesButton", true, true, false},
    {"KTZRPNGetControlConfigureInfoFromDatabaseButton", true, true, false},
    {"KTZRPNSetControlConfigureInfoToDatabaseButton", true, true, false},
    {"KTZRPNSetInitControlValuesButton", true, true, false},
};
const Shown kActions[] = {
    {"MenuItemQuestioning", true, true, false},
    {"KTZRPNServiceFunctionsMenu", true, false, false},
    {"SaveDataToMDBMenu", true, false, false},
    {"ChooseProgramModeMenu", true, true, true},
    {"LoadDataFromMDBMenu", false, false, true},
    {"SaveConfigToFileMenu", true, false, false},
    {"LoadConfigFromFileMenu", true, false, false},
    {"ExportArchiveMenu", true, false, true},
    {"ExportSwitchMenu", true, false, true},
    {"ExportEventsMenu", true, false, true},
};

bool wanted(const Shown &s, SelectionMode m)
{
    return m == SelectionMode::Device ? s.device : m == SelectionMode::Database ? s.database : s.file;
}

void expectLayout(TForm1 &f, SelectionMode m)
{
    const bool device = m == SelectionMode::Device;
    for (MainPage p : kLivePages)
        EXPECT_EQ(f.PageControl->isTabVisible(int(p)), device) << mainPageCaption(p).toStdString();
    for (MainPage p : kDatabasePages)
        EXPECT_TRUE(f.PageControl->isTabVisible(int(p))) << mainPageCaption(p).toStdString();
    EXPECT_FALSE(f.PageControl->isTabVisible(int(MainPage::Debug)));
    EXPECT_FALSE(f.PageControl->isTabVisible(int(MainPage::Debug2)));
    EXPECT_EQ(f.PageControl->currentIndex(), int(device ? MainPage::MainWindow : MainPage::ArchiveDB));
    for (const Shown &b : kButtons) {
        auto *w = f.findChild<QWidget *>(QLatin1String(b.name));
        ASSERT_NE(w, nullptr) << b.name;
        EXPECT_EQ(!w->isHidden() && w->isEnabledTo(&f), wanted(b, m)) << b.name;
    }
    for (const Shown &a : kActions) {
        auto *action = f.findChild<QAction *>(QLatin1String(a.name));
        ASSERT_NE(action, nullptr) << a.name;
        EXPECT_EQ(action->isVisible() && action->isEnabled(), wanted(a, m)) << a.name;
    }
    EXPECT_EQ(f.ServiceMenu->menuAction()->isVisible(), m != SelectionMode::File);
    EXPECT_EQ(f.TreeView1->isHidden(), m == SelectionMode::File);
    // The editors: read-only in a data file.
    auto *edit = f.findChild<QLineEdit *>(u("KTZRPNByte3IPAddressEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->isReadOnly(), m == SelectionMode::File);
}

// A single controller answering the survey is selected without a click, and its initial poll must
// run every step and leave the device in regular polling.
TEST_F(DeviceSelection, OneDeviceFoundRunsTheInitialPollToItsEnd)
{
    if (port == 0) port = SilentHosts::freePort();
    ASSERT_TRUE(startSim(sim,
        QStringLiteral(R"({"serial": 12255440, "tcp": "%1", "config": {"modbus_address": 11}, %2})")
            .arg(tcp(40), kJournals)));
    // The host range leaves out only 40, the address of the one simulated controller, so the
    // survey is expected to find exactly that device.
    TForm1 &f = prepare(0, u("1-39,41-254"));
    // The progress window's texts as they come, and how the windows stand meanwhile.
    QStringList label1;
    bool mainEnabled = true, cancelEnabled = false;
    QString caption, label2;
    // The timer is parented to the form, so it dies with it; its 1 ms interval samples the
    // progress window between the poll's steps while the event loop runs them.
    auto *watch = new QTimer(&f);
    watch->setInterval(1);
    QObject::connect(watch, &QTimer::timeout, &f, [&] {
        if (!f.Form7->isVisible()) return;
        const QString l1 = f.Form7->Label1->text();
        // A text is appended only when it differs from the last one, so label1 ends up as the
        // sequence of distinct step captions rather than one entry per tick.
        if (label1.isEmpty() || label1.last() != l1) label1 << l1;
        // The window states are captured at the switches step, which is late enough that the main
        // form must already be disabled and the cancel button enabled.
        if (l1 == st(kPollSwitches)) {
            mainEnabled = f.isEnabled();
            cancelEnabled = f.Form7->CancelRequestButton->isEnabled();
            caption = f.Form7->windowTitle();
            label2 = f.Form7->Label2->text();
        }
    });
    watch->start();
    // Each selection must detach the journal views and reset the filters exactly once; these
    // counters catch a missed or repeated signal.
    int viewsDetached = 0, filtersReset = 0;
    JournalQueries &queries = *f.journalQueries();
    QObject::connect(&queries, &JournalQueries::detached, [&] { ++viewsDetached; });
    QObject::connect(&queries, &JournalQueries::filtersReset, [&] { ++filtersReset; });
    // The checks below read the final state right after survey() returns, so they depend on the
    // survey and the initial poll it starts having finished by then.
    survey();

    // Device indexes start at 1; index 0 means that no device is selected, so one found device
    // sits at index 1.
    ASSERT_EQ(f.state.DeviceCount, 1);
    EXPECT_EQ(f.state.SelectedDeviceIndex, 1);
    EXPECT_EQ(f.state.CurrentDeviceAddress, 11);
    EXPECT_EQ(f.state.CurrentIPAddress, u("127.0.0.40"));
    EXPECT_TRUE(f.engine().useTcp());
    EXPECT_TRUE(f.engine().socketConnected());
    EXPECT_EQ(currentNode(), u("127.0.0.40 (КТЗ-РПН)"));
    EXPECT_EQ(f.windowTitle(), u("ORB_KTZRPN. Текущее устройство - 127.0.0.40 (КТЗ-РПН)."));
    EXPECT_EQ(editText("KTZRPNSerialNumberEdit"), u("12255440"));
    EXPECT_EQ(editText("KTZRPNProgramVersionEdit"), u("1.04"));

    // The reads in their fixed order, after the selection's own line.
    const QList<int> at = logPositions(u("Было выбрано устройство 127.0.0.40 (КТЗ-РПН).\r\n\r\n"),
        {u("Чтение конфигурационных данных устройства КТЗ-РПН выполнено успешно."),
            u("Чтение конфигурационных данных контроля устройства КТЗ-РПН выполнено успешно."),
            u("Чтение данных времени устройства КТЗ-РПН выполнено успешно."),
            u("Чтение данных главного окна устройства КТЗ-РПН выполнено успешно."),
            u("Чтение данных сигнализации устройства КТЗ-РПН выполнено успешно."),
            u("Чтение данных журнала событий устройства КТЗ-РПН выполнено успешно."),
            u("Чтение данных журнала измерений устройства КТЗ-РПН выполнено успешно."),
            u("Чтение данных журнала переключений устройства КТЗ-РПН выполнено успешно.")});
    // logPositions gives -1 for a text that is missing. Each read must therefore be present and
    // come strictly after the one before it: positions {5, 9, 14} pass, while {5, 4} fails at i =
    // 1.
    for (int i = 0; i < at.size(); ++i) {
        EXPECT_GE(at[i], 0) << i;
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << i;
        }
    }
    // Label1 of every step that pauses first, in order (the first steps may pass unseen).
    const QStringList paused = {st(kPollControlConfig), st(kPollClock), st(kPollMainWindow),
        st(kPollSignalization), st(kPollEvents), st(kPollMeasurements), st(kPollSwitches), st(kPollDone)};
    // from only moves forward, so each caption has to appear at or after the previous match; qMax
    // keeps from unchanged when indexOf returns -1, so a missing caption fails only its own check
    // and does not restart the search.
    int from = 0;
    for (const QString &l : paused) {
        const int i = label1.indexOf(l, from);
        EXPECT_GE(i, 0) << l.toStdString();
        from = qMax(from, i);
    }
    // kPollBroken is the caption left by a cancelled poll, so it must never appear in a poll that
    // ran to its end.
    EXPECT_FALSE(label1.contains(st(kPollBroken)));
    EXPECT_FALSE(mainEnabled);
    EXPECT_TRUE(cancelEnabled);
    EXPECT_EQ(caption, u("Выполнение начального опроса для выбранного устройства"));
    EXPECT_EQ(label2, u(" Пожалуйста, подождите."));
    // The configuration read from the device is kept in the device-side copy, which carries the
    // controller's serial.
    EXPECT_EQ(f.config().DeviceConfigFromDevice.DeviceSerialNumber, kSerial40);
    EXPECT_FALSE(editText("KTZRPNDeviceTimeEdit").isEmpty());
    // The three journals stored in the device's tables; all four tables exist.
    EXPECT_EQ(rows(Journal::Measurements, kSerial40), 12);
    EXPECT_EQ(rows(Journal::Events, kSerial40), 10);
    EXPECT_EQ(rows(Journal::Switchings, kSerial40), 6);
    // The oscillogram table is created with the others even though no step fills it.
    EXPECT_EQ(rows(Journal::Oscillograms, kSerial40), 0);
    EXPECT_EQ(queries.tableNames().RecsArchiveTableName, u("ktzrpnrecsarchive12255440"));
    // The measurements query is only given its default statement and left closed for the browsing
    // pages, while the oscillogram query is opened at once, newest first.
    EXPECT_EQ(queries.ADOQuery8().statement(),
        defaultSelectStatement(Journal::Measurements, u("ktzrpnrecsarchive12255440")));
    EXPECT_FALSE(queries.ADOQuery8().isOpen()) << "the browsing pages open it";
    EXPECT_EQ(queries.ADOQuery7().statement(),
        u("select * from \"ktzrpnoscillograms12255440\" order by KTZRPNOscDateTime desc"));
    EXPECT_TRUE(queries.ADOQuery7().isOpen());
    EXPECT_EQ(viewsDetached, 1);
    EXPECT_EQ(filtersReset, 1);

    EXPECT_EQ(f.statusText(), st(kLoaded));
    EXPECT_FALSE(f.statusIsRed());
    EXPECT_TRUE(shownMessages().filter(u("Ошибка")).isEmpty()) << shownMessages().join('\n').toStdString();
    // Regular polling is on, though the survey had switched it off.
    EXPECT_TRUE(timersRunning());
    EXPECT_EQ(f.Timer2->interval(), 60 * 1000);
    EXPECT_EQ(f.TimerAlarmSignaling->interval(), 300);
    EXPECT_TRUE(f.state.settings.isMainWindowContinuousRepeatChecked);
    EXPECT_TRUE(continuousRepeat()->isChecked());
    EXPECT_TRUE(continuousRepeat()->isEnabled());
    // After the poll no batch may remain active and neither link may stay marked busy, or regular
    // polling would stay blocked.
    RequestEngine &e = f.engine();
    EXPECT_TRUE(e.regularPollAllowed());
    EXPECT_FALSE(e.batchOperationActive());
    EXPECT_FALSE(e.serialLinkBusy());
    EXPECT_FALSE(e.socketLinkBusy());
    EXPECT_FALSE(f.Form7->isVisible());
    EXPECT_TRUE(f.isEnabled());
    // A wait cursor left over from the poll would show up here as a non-null override.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(selection().selectionRunning());
    expectLayout(f, SelectionMode::Device);
}

// Each case clicks a node and checks that the click either leaves the active device in place, with
// the right message, or switches devices only when it is confirmed.
TEST_F(DeviceSelection, ClicksThatChangeNothingOrAreRefused)
{
    ASSERT_TRUE(startThree());
    // The gap from 40 to 42 lets the survey find all three controllers.
    TForm1 &f = prepare(0, u("1-39,43-254"));
    survey();
    ASSERT_EQ(f.state.DeviceCount, 3);
    EXPECT_EQ(f.state.SelectedDeviceIndex, 0);  // three devices: none selected by the survey
    // Selecting .40 by hand runs its initial poll, so every case starts from a loaded device at
    // index 1.
    click(1);
    ASSERT_EQ(f.state.SelectedDeviceIndex, 1);
    ASSERT_EQ(f.statusText(), st(kLoaded));
    RequestEngine &e = f.engine();

    // Messages are recorded as caption, colon and text, so the expected entry is built the same
    // way.
    const QString other = st(kOtherCaption) + u(": ") + st(kOtherText);
    const QString version =
        u("Предупреждение: Версия протокола устройства - 1.03, версия протокола программы ORB "
          "- 1.04. Их совместная работа невозможна. Обратитесь к производителю устройства "
          "за новой версией ПО!");
    struct Case {
        const char *what;
        int node;
        QList<DialogButton> answers;
        // When set, the TCP busy flag is raised before the click, so the switch meets a link that
        // an exchange still holds.
        bool socketBusy;  // an exchange holds the TCP link at the click
        QStringList messages;
        // This is the device index expected after the click; 1 means .40 stayed active.
        int selected;
    };
    // The cases share one form and run in order, and only the last one switches to .41, so every
    // earlier case starts with .40 active. The station root gives no message. Node 3 is the 1.03
    // controller and draws the version warning without being asked about.
    const Case cases[] = {
        {"station root", 0, {}, false, {}, 1},
        {"the active device again", 1, {}, false, {u("Информация: Вы выбрали активное устройство.")}, 1},
        {"another device, refused", 2, {DialogButton::Cancel}, false, {other}, 1},
        {"another device during an exchange", 2, {DialogButton::Ok}, true,
            {other, st(kErrorCaption) + u(": ") + st(kExchangeRunning)}, 1},
        {"protocol version 1.03", 3, {}, false, {version}, 1},
        {"another device, accepted", 2, {DialogButton::Ok}, false, {other}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dlg.clear();
        dlg.buttonAnswers.clear();
        // These answers are queued for the confirmation question about switching to another
        // device; Cancel refuses the switch and Ok accepts it.
        for (DialogButton b : c.answers) dlg.buttonAnswers.enqueue(b);
        // The busy flag stands in for a running exchange; the check after the click requires the
        // handler to leave it exactly as set.
        LinkBusyFlags::set(e, BusyLinks::Socket, c.socketBusy);
        // The count of selection lines for .41 taken before the click shows whether this click
        // started a selection: only the accepted case may add one.
        const int selections41 = selectedLogCount(u("127.0.0.41 (КТЗ-РПН)"));
        click(c.node);

        EXPECT_EQ(shownMessages(), c.messages);
        EXPECT_EQ(f.state.SelectedDeviceIndex, c.selected);
        EXPECT_EQ(currentNode(), f.state.DeviceTable[c.selected].DeviceTitle);
        EXPECT_EQ(e.socketLinkBusy(), c.socketBusy);  // the flags as they were
        EXPECT_FALSE(e.serialLinkBusy());
        EXPECT_TRUE(timersRunning());
        EXPECT_EQ(selectedLogCount(u("127.0.0.41 (КТЗ-РПН)")), selections41 + (c.selected == 2 ? 1 : 0));
        // The flag is lowered again so that the next case starts with a free link.
        LinkBusyFlags::set(e, BusyLinks::Socket, false);
    }
    // The final case left .41 active, and its 10 stored events show that its initial poll ran
    // through the journals.
    EXPECT_EQ(f.state.CurrentDeviceAddress, 12);
    EXPECT_EQ(f.state.CurrentIPAddress, u("127.0.0.41"));
    EXPECT_EQ(f.statusText(), st(kLoaded));
    EXPECT_EQ(rows(Journal::Events, 12255441), 10);
}

TEST_F(DeviceSelection, AClickWhileASelectionRunsRestoresTheDeviceBeingSelected)
{
    ASSERT_TRUE(startThree());
    // The range lets the survey find .40 and .41.
    TForm1 &f = prepare(0, u("1-39,42-254"));
    survey();
    ASSERT_EQ(f.state.DeviceCount, 2);
    RequestEngine &e = f.engine();
    int indexAfter = -1;
    QString nodeAfter;
    bool flagsAfter = true;
    QStringList messagesAfter;
    // Between two steps of the initial poll of .40, a click on .41 reaches the handler.
    atLabel1(st(kPollControlConfig), [&] {
        dlg.clear();
        click(2);
        indexAfter = f.state.SelectedDeviceIndex;
        nodeAfter = currentNode();
        flagsAfter = e.serialLinkBusy() || e.socketLinkBusy();
        messagesAfter = shownMessages();
    });
    // This click starts the selection of .40; the callback above fires during it.
    click(1);

    EXPECT_EQ(messagesAfter, QStringList {st(kOtherCaption) + u(": ") + st(kOtherText)});
    EXPECT_EQ(indexAfter, 1);
    EXPECT_EQ(nodeAfter, u("127.0.0.40 (КТЗ-РПН)"));
    // Between two steps no exchange holds either link, and the refused click must not raise a busy
    // flag.
    EXPECT_FALSE(flagsAfter);
    // The running selection went on with its own device.
    EXPECT_EQ(f.state.SelectedDeviceIndex, 1);
    EXPECT_EQ(currentNode(), u("127.0.0.40 (КТЗ-РПН)"));
    // No selection of .41 was ever logged, so the click during the poll started nothing.
    EXPECT_EQ(selectedLogCount(u("127.0.0.41 (КТЗ-РПН)")), 0);
    EXPECT_EQ(f.statusText(), st(kLoaded));
    EXPECT_EQ(rows(Journal::Switchings, kSerial40), 6);
    EXPECT_TRUE(timersRunning());
    EXPECT_TRUE(e.regularPollAllowed());
}

// Cancelling at the main-window step must keep the steps already done, skip the rest, and still
// turn regular polling on.
TEST_F(DeviceSelection, CancelAfterTheClockStepLeavesTheJournalsAndStartsRegularPolling)
{
    if (port == 0) port = SilentHosts::freePort();
    ASSERT_TRUE(
        startSim(sim, QStringLiteral(R"({"serial": 12255440, "tcp": "%1", %2})").arg(tcp(40), kJournals)));
    TForm1 &f = prepare(0, u("1-39,41-254"));
    // By the time Label1 reaches the main-window step the clock read has finished, so the cancel
    // lands between those two steps.
    atLabel1(st(kPollMainWindow), [&f] { f.Form7->CancelRequestButton->click(); });
    survey();

    const QString selected = u("Было выбрано устройство 127.0.0.40 (КТЗ-РПН).");
    const QList<int> at = logPositions(selected,
        {u("Чтение данных времени устройства КТЗ-РПН выполнено успешно."),
            u("Чтение данных главного окна устройства КТЗ-РПН выполнено успешно."), u("журнала событий"),
            u("журнала измерений"), u("журнала переключений")});
    // at[0] is the clock read, which must be logged; every later read, including the three
    // journals, must be absent.
    EXPECT_GT(at[0], 0);
    for (int i = 1; i < at.size(); ++i) EXPECT_EQ(at[i], -1) << i;
    for (Journal t : {Journal::Measurements, Journal::Events, Journal::Switchings})
        EXPECT_EQ(rows(t, kSerial40), 0);
    // Label1 keeps the cancel caption after the progress window closes, and the status reads
    // interrupted rather than the red not-loaded state.
    EXPECT_EQ(f.Form7->Label1->text(), st(kPollBroken));
    EXPECT_FALSE(f.Form7->isVisible());
    EXPECT_TRUE(f.isEnabled());
    EXPECT_EQ(f.statusText(), st(kInterrupted));
    EXPECT_FALSE(f.statusIsRed());
    EXPECT_TRUE(timersRunning());
    EXPECT_TRUE(f.state.settings.isMainWindowContinuousRepeatChecked);
    EXPECT_TRUE(f.engine().regularPollAllowed());
}

// A device that goes silent partway through the poll must give one communication error and end the
// poll early, without cancelling the selection.
TEST_F(DeviceSelection, ADeviceThatStopsAnsweringSkipsTheRestOfThePoll)
{
    if (port == 0) port = SilentHosts::freePort();
    // Silent from the clock registers on.
    ASSERT_TRUE(startSim(sim,
        QStringLiteral(
            R"({"serial": 12255440, "tcp": "%1", %2, "faults": [{"action": "silence", "start": 10}]})")
            .arg(tcp(40), kJournals)));
    TForm1 &f = prepare(0, u("1-39,41-254"));
    survey();

    // Only the single communication error may appear; a further error for each skipped step would
    // fail this check.
    EXPECT_EQ(shownMessages().filter(u("Ошибка связи")),
        QStringList {u("Ошибка связи: Ошибка получения данных. Устройство не отвечает.")});
    const QList<int> at = logPositions(u("Было выбрано устройство 127.0.0.40 (КТЗ-РПН)."),
        {u("Чтение конфигурационных данных контроля устройства КТЗ-РПН выполнено успешно."),
            u("Чтение данных главного окна"), u("Чтение данных сигнализации"), u("журнала событий")});
    // The control configuration read before the silence is logged, and none of the later reads
    // are.
    EXPECT_GT(at[0], 0);
    for (int i = 1; i < at.size(); ++i) EXPECT_EQ(at[i], -1) << i;
    // Unlike a cancel, a failed poll leaves the not-loaded status in red and marks the device as
    // not answering.
    EXPECT_EQ(f.statusText(), st(kNotLoaded));
    EXPECT_TRUE(f.statusIsRed());
    EXPECT_FALSE(f.engine().deviceAnswering());
    EXPECT_FALSE(f.engine().batchOperationActive());
    EXPECT_FALSE(f.Form7->isVisible());
    EXPECT_TRUE(f.isEnabled());
    // The device stays selected and regular polling is on: it may come back.
    EXPECT_EQ(f.state.SelectedDeviceIndex, 1);
    EXPECT_TRUE(timersRunning());
}

// A controller that vanishes between the survey and the click must make the connect wait out its
// time-out and then show the failure box.
TEST_F(DeviceSelection, ADeviceThatDoesNotConnectEndsWithTheFailureBox)
{
    ASSERT_TRUE(startThree());
    TForm1 &f = prepare(0, u("1-39,42-254"));
    survey();
    ASSERT_EQ(f.state.DeviceCount, 2);
    // .40 is switched off: its address now swallows connects.
    sim.stop();
    // The silent host takes over .40 on the same port and never answers, so the connect can only
    // end by timing out.
    SilentHosts silent;
    ASSERT_TRUE(silent.add(u("127.0.0.40"), port));
    // The time-out is shortened to 400 ms so that the full wait stays short enough to measure.
    selection().connectTimeoutMs = 400;
    dlg.clear();
    QElapsedTimer t;
    t.start();
    click(1);

    // An elapsed time of at least 400 ms shows that the wait ran to its time-out rather than
    // ending early.
    EXPECT_GE(t.elapsed(), 400) << "the wait ended before its time-out";
    EXPECT_EQ(shownMessages(), QStringList {st(kConnectCaption) + u(": ") + st(kConnectFailed)});
    EXPECT_EQ(f.statusText(), st(kNotLoaded));
    EXPECT_TRUE(f.statusIsRed());
    RequestEngine &e = f.engine();
    EXPECT_FALSE(e.deviceAnswering());
    EXPECT_FALSE(e.socketConnected());
    EXPECT_TRUE(e.regularPollAllowed());
    EXPECT_FALSE(e.batchOperationActive());
    EXPECT_FALSE(e.socketLinkBusy());
    // Regular polling stays off because the link is down, while Timer1 and alarm signalling keep
    // running.
    EXPECT_FALSE(f.Timer2->isActive());
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_TRUE(f.TimerAlarmSignaling->isActive());
    EXPECT_EQ(f.PageControl->currentIndex(), int(MainPage::MainWindow));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(f.Form7->isVisible());
    EXPECT_FALSE(selection().selectionRunning());
    f.Timer1->stop();  // its reconnection question is another test's
}

// A refused connection is final: the failure box comes at once instead of after the wait.
TEST_F(DeviceSelection, ARefusedConnectionEndsTheWaitAtOnce)
{
    // A refused connect needs no time-out, and the failure box must come as soon as the refusal
    // arrives.
    ASSERT_TRUE(startThree());
    TForm1 &f = prepare(0, u("1-39,42-254"));
    survey();
    ASSERT_EQ(f.state.DeviceCount, 2);
    sim.stop();  // nothing listens on .40 any more: connects are refused
    // A time-out of ten minutes means only the refusal can end the wait within the 30 s allowed
    // below.
    selection().connectTimeoutMs = 600000;
    dlg.clear();
    QElapsedTimer t;
    t.start();
    click(1);

    EXPECT_LT(t.elapsed(), 30000) << "the wait was not ended by the refusal";
    EXPECT_EQ(shownMessages(), QStringList {st(kConnectCaption) + u(": ") + st(kConnectFailed)});
    EXPECT_FALSE(f.engine().socketConnected());
    EXPECT_FALSE(selection().selectionRunning());
    f.Timer1->stop();
}

// Asking for a survey while the connect hangs must end the connect silently and defer the survey
// to the next timer tick.
TEST_F(DeviceSelection, ASurveyAskedForDuringTheConnectEndsItAndRunsAtTheNextTick)
{
    ASSERT_TRUE(startThree());
    SilentHosts silent;
    // .45 is bound silent on the same port, so a connect to it neither succeeds nor is refused.
    ASSERT_TRUE(silent.add(u("127.0.0.45"), port));
    TForm1 &f = prepare(0, u("1-39,42-254"));
    survey();
    ASSERT_EQ(f.state.DeviceCount, 2);
    f.state.DeviceTable[1].IPAddress = u("127.0.0.45");  // connects to it hang
    dlg.clear();
    // The menu click comes 200 ms into the hanging connect.
    QTimer::singleShot(200, &f, [&f] { f.MenuItemQuestioningClick(); });
    QElapsedTimer t;
    t.start();
    click(1);

    EXPECT_LT(t.elapsed(), 10000);
    // The survey is only marked pending here; the status stays not loaded, no message is shown and
    // regular polling stays off.
    EXPECT_TRUE(f.state.SurveyPending);
    EXPECT_TRUE(shownMessages().isEmpty()) << shownMessages().join('\n').toStdString();
    EXPECT_EQ(f.statusText(), st(kNotLoaded));
    EXPECT_FALSE(f.Timer2->isActive());
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_FALSE(selection().selectionRunning());
    // The survey of the next tick finds both controllers again.
    QElapsedTimer wait;
    wait.start();
    while ((probe().surveys < 3 || f.deviceSurvey->surveyRunning()) && wait.elapsed() < 8000) pump(10);
    EXPECT_FALSE(f.state.SurveyPending);
    EXPECT_EQ(f.state.DeviceCount, 2);
    // The new survey rebuilds entry 1 from what answers, so the hanging address written before is
    // replaced by .40 again.
    EXPECT_EQ(f.state.DeviceTable[1].IPAddress, u("127.0.0.40"));
    f.Timer1->stop();
}

// Closing the window must end either wait of a selection at once, leave no timers, window or
// cursor behind, and block any later selection.
TEST_F(DeviceSelection, ClosingTheProgramEndsTheWaitsOfASelection)
{
    ASSERT_TRUE(startThree());
    SilentHosts silent;
    ASSERT_TRUE(silent.add(u("127.0.0.45"), port));
    struct Case {
        const char *what;
        bool hangingConnect;  // else: closed during the initial poll
    };
    // One case closes during the connect to a silent host, the other when the initial poll reaches
    // the clock step.
    const Case cases[] = {{"the two-minute connect", true}, {"the initial poll", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TForm1 &f = prepare(0, u("1-39,42-254"));
        survey();
        ASSERT_EQ(f.state.DeviceCount, 2);
        if (c.hangingConnect) {
            f.state.DeviceTable[1].IPAddress = u("127.0.0.45");  // connects to it hang
            QTimer::singleShot(200, &f, [&f] { f.close(); });
        } else {
            atLabel1(st(kPollClock), [&f] { f.close(); });
        }
        dlg.clear();
        QElapsedTimer t;
        t.start();
        click(1);

        EXPECT_LT(t.elapsed(), 10000);  // not the two minutes of the connect
        // The engine must report that it is closing; the checks that follow depend on that state,
        // since no timer may restart and no message box may appear.
        EXPECT_TRUE(f.engine().isClosing());
        EXPECT_TRUE(shownMessages().isEmpty());
        EXPECT_FALSE(f.Timer1->isActive());
        EXPECT_FALSE(f.Timer2->isActive());
        EXPECT_FALSE(f.TimerAlarmSignaling->isActive());
        EXPECT_FALSE(f.Form7->isVisible());
        EXPECT_FALSE(selection().selectionRunning());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // In both cases the close comes before the events step, so no events may be stored.
        EXPECT_EQ(rows(Journal::Events, kSerial40), 0);
        // A closing program starts no selection.
        const int selections = selectedLogCount(u("127.0.0.41 (КТЗ-РПН)"));
        // A click after the close must log no selection of .41 and show no message.
        click(2);
        EXPECT_EQ(selectedLogCount(u("127.0.0.41 (КТЗ-РПН)")), selections);
        EXPECT_TRUE(shownMessages().isEmpty());
        // Destroying the form before the next case gives each case a fresh window.
        form.reset();
    }
}

// A device on a pseudo-terminal must be selected over the serial port, which the selection itself
// opens, and polled with RTU frames.
TEST_F(DeviceSelection, ASerialDeviceIsPolledOverThePortItOpens)
{
    // The --pty option makes the simulator expose a pseudo-terminal instead of a TCP address, and
    // its device answers at address 1.
    ASSERT_TRUE(startSim(sim, QStringLiteral(R"({"serial": 12255440, "address": 1, %1})").arg(kJournals),
        {QStringLiteral("--pty")}));
    TForm1 &f = prepare(1, u("1-38"), sim.ptyPath());
    // The device as a serial survey lists it; the port is still closed.
    f.state.DeviceCount = 1;
    // The entry is filled by hand with the fields a serial survey would set, so the click can
    // select it without a survey having run.
    DeviceEntry &d = f.state.DeviceTable[1];
    d.Address = 1;
    d.SerialNumber = 12255440;
    d.DeviceType = 9;
    d.ProgramVersion = u("1.04");
    d.DeviceTitle = u("12255440 (КТЗ-РПН)");
    // The station root and a single child reproduce the tree the click helper walks, so node 1 is
    // this device.
    auto *root = new QTreeWidgetItem(f.TreeView1, {f.state.settings.StationName});
    new QTreeWidgetItem(root, {d.DeviceTitle});
    // The port must still be closed before the click, so that an open link afterwards proves the
    // selection opened it.
    ASSERT_FALSE(f.engine().serialLink() && f.engine().serialLink()->isOpen());
    click(1);

    EXPECT_EQ(f.state.SelectedDeviceIndex, 1);
    EXPECT_FALSE(f.engine().useTcp());
    EXPECT_TRUE(f.linkOpen());
    EXPECT_EQ(selectedLogCount(u("12255440 (КТЗ-РПН)")), 1);
    EXPECT_EQ(f.statusText(), st(kLoaded));
    EXPECT_EQ(rows(Journal::Measurements, kSerial40), 12);
    EXPECT_EQ(rows(Journal::Events, kSerial40), 10);
    EXPECT_EQ(rows(Journal::Switchings, kSerial40), 6);
    EXPECT_TRUE(timersRunning());
    EXPECT_TRUE(logText().contains(u("Посылаемая команда: 01h03h")));  // RTU frames
}

// The database and the data file: no link, the measurements database page, polling off.
TEST_F(DeviceSelection, DatabaseAndFileModesShowTheirPagesAndMenus)
{
    // Each case loads one device from the database or a data file and checks the layout, the
    // measurements page and that polling is off.
    struct Case {
        const char *what;
        int programMode;
        SelectionMode mode;
        quint32 serial;
    };
    // Each case uses its own serial, so a table left by the previous case cannot pass for this
    // case's device.
    const Case cases[] = {
        {"database", 1, SelectionMode::Database, 12255420}, {"data file", 2, SelectionMode::File, 12255421}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TForm1 &f = prepare(2);
        f.state.ProgramMode = c.programMode;
        f.state.DeviceDataFilePath = pathOf(u("saved.arp"));
        DatabaseConnection &db = *f.database();
        // Only this case's device in the database.
        QStringList statements;
        // Dropping every device table leaves the current case's serial as the only device the
        // survey can find.
        for (const QString &t : db.tableNames())
            if (t.startsWith(u("ktzrpn"))) statements << u("DROP TABLE \"%1\"").arg(t);
        // Only the measurements table is created here; the loop over kAllJournals below expects
        // the selection to create the other tables.
        statements
            << u("DELETE FROM ktzvkdeviceconfigparameters")
            << CreateSQLQuery(createMode(Journal::Measurements), u("ktzrpnrecsarchive%1").arg(c.serial))
            << u("INSERT INTO ktzvkdeviceconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber, "
                 "VIVEDModbusDeviceAddress, VIVEDDeviceType, VIVEDDeviceProgramVersion) VALUES (1, %1, 7, "
                 "9, '1.04')")
                   .arg(c.serial)
            << u("DELETE FROM ktzvkcontrolconfigparameters")
            << u("INSERT INTO ktzvkcontrolconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber) VALUES "
                 "(1, %1)")
                   .arg(c.serial);
        ASSERT_TRUE(db.executeInTransaction(statements));
        int measurementsShown = 0;
        // The measurements database page must be shown exactly once per selection.
        QObject::connect(&selection(), &DeviceSelectionController::measurementsDatabaseShowing,
            [&] { ++measurementsShown; });
        survey();

        ASSERT_EQ(f.state.DeviceCount, 1);
        EXPECT_EQ(f.state.SelectedDeviceIndex, 1);
        EXPECT_EQ(selection().mode(), c.mode);
        expectLayout(f, c.mode);
        EXPECT_EQ(measurementsShown, 1);
        // The measurements page shows the device's table, all records.
        auto *count = f.findChild<QLineEdit *>(u("KTZRPNNumOfSelectedArchiveRecsEdit"));
        ASSERT_TRUE(count);
        // The device's measurements table is empty, so the record count reads 0 while the query
        // already points at its table.
        EXPECT_EQ(count->text(), u("0"));
        EXPECT_EQ(f.journalQueries()->query(Journal::Measurements).statement(),
            defaultSelectStatement(
                Journal::Measurements, DeviceTableNames::forSerial(c.serial).RecsArchiveTableName));
        for (Journal t : kAllJournals)
            EXPECT_TRUE(db.hasTable(DeviceTableNames::forSerial(c.serial).name(t)));
        // In file mode the title also names the loaded file, taken from DeviceDataFilePath.
        EXPECT_EQ(f.windowTitle(),
            u("ORB_KTZRPN. Текущее устройство - %1 (КТЗ-РПН).").arg(c.serial) +
                (c.mode == SelectionMode::File ? u(" Загружены данные из файла: saved.arp") : QString()));
        // Without a link, regular polling is off and its continuous-repeat box is unchecked and
        // disabled, while Timer1 and alarm signalling keep running.
        EXPECT_FALSE(f.Timer2->isActive());
        EXPECT_TRUE(f.Timer1->isActive());
        EXPECT_TRUE(f.TimerAlarmSignaling->isActive());
        EXPECT_FALSE(f.state.settings.isMainWindowContinuousRepeatChecked);
        EXPECT_FALSE(continuousRepeat()->isChecked());
        EXPECT_FALSE(continuousRepeat()->isEnabled());
        EXPECT_FALSE(f.engine().batchOperationActive());
        EXPECT_FALSE(f.engine().socketConnected());
        EXPECT_TRUE(f.Form7->Label1->text().isEmpty());  // no initial poll
        EXPECT_TRUE(shownMessages().isEmpty()) << shownMessages().join('\n').toStdString();
        // Back to the database with two devices: the tree is there to choose from.
        f.state.ProgramMode = 1;
        // The new table makes the survey see a second device with serial 77, so with two devices
        // the tree must be visible again, even after file mode had hidden it.
        ASSERT_TRUE(db.executeInTransaction({u("CREATE TABLE \"ktzrpnrecsarchive77\" (x INTEGER)")}));
        survey();
        EXPECT_EQ(f.state.DeviceCount, 2);
        EXPECT_FALSE(f.TreeView1->isHidden());
        form.reset();
        dlg.clear();
    }
}

// A data file whose device reports protocol 1.03 must be refused with an error naming the file,
// then bring back the start window.
TEST_F(DeviceSelection, AFileOfAnotherFormatIsRefusedAndTheStartWindowComes)
{
    TForm1 &f = prepare(2);
    f.state.ProgramMode = 2;
    f.state.DeviceDataFilePath = pathOf(u("old.arp"));
    DatabaseConnection &db = *f.database();
    // The file holds a measurements table and a device row reporting version 1.03.
    ASSERT_TRUE(db.executeInTransaction({u("CREATE TABLE \"ktzrpnrecsarchive12255420\" (x INTEGER)"),
        u("INSERT INTO ktzvkdeviceconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber, "
          "VIVEDModbusDeviceAddress, VIVEDDeviceType, VIVEDDeviceProgramVersion) VALUES (1, 12255420, 7, 9, "
          "'1.03')")}));
    survey();

    // The expected message keeps two spaces on each side of the path.
    EXPECT_EQ(shownMessages(),
        QStringList {u("Ошибка: Формат данных файла  ") + pathOf(u("old.arp")) +
            u("  не поддерживается данной версией программы ORB!")});
    // No device is selected after the refusal.
    EXPECT_EQ(f.state.SelectedDeviceIndex, 0);
    EXPECT_TRUE(startWindowShown());
    // Because the file is refused, the selection never runs, and none of the device's missing
    // tables are created.
    EXPECT_FALSE(db.hasTable(u("ktzrpneventsarchive12255420")));
}

}  // namespace
