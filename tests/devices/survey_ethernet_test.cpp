// The Ethernet survey against simulated controllers on 127.0.0.N (one port for all): the skip
// list, a clamped huge range, silent addresses and a link dropped after the connect, the
// cancel button, one device selected, no device, a survey asked for during an exchange,
// closing the program during a survey, and the configuration stored only after its read.
#include "devices/device_listing.h"
#include "frame/link_busy_flags.h"
#include "tests/devices/survey_fixture.h"

#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Adds the simulator to SurveyTest. The port is chosen lazily, so whichever of startThree and
// showForm runs first fixes it for both.
class EthernetSurvey : public SurveyTest
{
protected:
    // Controllers at .40 (address 11), .41 (address 12, version 1.03) and a foreign device at .42.
    bool startThree(const QString &faultsOf41 = QStringLiteral("[]"))
    {
        // The port must be fixed before the scenario is written, or the simulator and the settings
        // file would disagree.
        if (port == 0) port = SilentHosts::freePort();
        // The multi-argument arg fills %1 to %4 by number. So faultsOf41 lands at %4 in the faults
        // of .41 only, even though it comes before %3 in the text; the default "[]" injects no
        // fault.
        return startSim(sim,
            QStringLiteral(R"({"serial": 12255440, "tcp": "%1", "config": {"modbus_address": 11}},
                {"serial": 12255441, "tcp": "%2", "protocol_version": "1.03", "config": {"modbus_address": 12},
                 "faults": %4},
                {"serial": 99, "type": 7, "tcp": "%3"})")
                .arg(tcp(40), tcp(41), tcp(42), faultsOf41));
    }
    SimChild sim;
};

// With the default skip list 1-38, addresses 1 to 38 are logged as skipped and 39 does not answer.
// .40 and .41 are listed, .42 answers with type 7 and is left out, and 43 to 254 stay silent. The
// serial field ends at 99, which is the serial of the type-7 device at .42.
TEST_F(EthernetSurvey, DefaultSkipListAndThreeDevices)
{
    ASSERT_TRUE(startThree());
    TForm1 &f = showForm(0);
    survey();

    ASSERT_EQ(f.state.DeviceCount, 2);
    const DeviceEntry &a = f.state.DeviceTable[1];
    EXPECT_EQ(a.IPAddress, u("127.0.0.40"));
    EXPECT_EQ(a.DeviceTitle, u("127.0.0.40 (КТЗ-РПН)"));
    EXPECT_EQ(a.Address, 11);  // from the configuration read
    EXPECT_EQ(a.SerialNumber, 12255440);
    EXPECT_EQ(f.state.DeviceTable[2].DeviceTitle, u("127.0.0.41 (КТЗ-РПН)"));
    EXPECT_EQ(f.state.DeviceTable[2].Address, 12);
    EXPECT_EQ(f.state.DeviceTable[2].ProgramVersion, u("1.03"));
    EXPECT_EQ(messages(u("Информация")),
        QStringList {u("Число устройств КТЗ-РПН равно 2. Устройство 127.0.0.40 (КТЗ-РПН) имеет адрес 11. "
                       "Устройство 127.0.0.41 (КТЗ-РПН) имеет адрес 12.")});
    EXPECT_EQ(treeTexts(),
        (QStringList {u("ПС Тестовая"), u("  127.0.0.40 (КТЗ-РПН)"), u("  127.0.0.41 (КТЗ-РПН)")}));
    EXPECT_EQ(f.findChild<QLineEdit *>(u("KTZRPNSerialNumberEdit"))->text(), u("99"));

    const QString log = logText();
    // Every address's block in the log starts with a line of 75 asterisks; a skipped address then
    // has its selection line and its skipped line, joined by CRLF.
    const QString stars = QString(75, QLatin1Char('*'));
    const QString p = QString::number(port);
    for (int n = 1; n <= 38; ++n)
        EXPECT_TRUE(log.contains(stars + u("\r\nВыбирается устройство Ethernet с адресом %1.\r\n").arg(n) +
            u("Адрес находится в списке пропускаемых адресов. Опрос для этого адреса закончен.\r\n")))
            << n;
    EXPECT_TRUE(log.contains(u(
        "Устройство Ethernet с адресом 39 не ответило на запрос к порту %1. Опрос для этого адреса закончен.")
                                 .arg(p)));
    EXPECT_TRUE(log.contains(u("Устройство Ethernet с адресом 40 ответило на запрос к порту %1.").arg(p)));
    EXPECT_TRUE(log.contains(u("Выполняется команда опроса данных устройства Ethernet по адресу 40.\r\n"
                               "Посылаемая команда чтения: 00h01h00h00h00h06h01h03h00h00h00h04h")));
    EXPECT_TRUE(log.contains(u("Закончен опрос данных устройства по адресу 40. Устройство ответило.")));
    EXPECT_TRUE(
        log.contains(u("Закончен опрос данных устройства по адресу 42. Обнаруженное устройство не является "
                       "устройством КТЗ-РПН.")));
    EXPECT_TRUE(log.contains(u("Устройство Ethernet с адресом 254 не ответило на запрос к порту %1. Опрос "
                               "для этого адреса закончен.")
                                 .arg(p)));
    // Label4 counts skipped addresses too, so a full scan ends at 254 of 254.
    EXPECT_EQ(f.Form8->Label4->text(), u("Просканировано 254 адресов из 254."));
    EXPECT_EQ(f.Form8->Label1->text(), u("Идет получение информации о подключенных устройствах Ethernet."));
    // After the survey the socket is closed and not busy, and continuous repeat is left off.
    EXPECT_FALSE(f.engine().socketConnected());
    EXPECT_FALSE(f.engine().socketLinkBusy());
    EXPECT_FALSE(f.state.settings.isMainWindowContinuousRepeatChecked);
}

// The upper bound 4000000000 is held to 254, so 43 to 254 are skipped as listed addresses. Only
// .40 to .42 are probed, and all of them answer, so no "did not answer" line appears.
TEST_F(EthernetSurvey, HugeSkipRangeIsClamped)
{
    ASSERT_TRUE(startThree());
    TForm1 &f = showForm(0, u("1-39,43-4000000000"));
    survey();
    EXPECT_EQ(f.state.DeviceCount, 2);
    const QString log = logText();
    EXPECT_TRUE(log.contains(u("Выбирается устройство Ethernet с адресом 254.\r\n"
                               "Адрес находится в списке пропускаемых адресов.")));
    EXPECT_FALSE(log.contains(u("не ответило на запрос")));
}

// .45 to .60 are listening hosts that never answer, and .43 drops every connection. With skip
// 1-39,61-254, addresses 40 to 60 are probed.
TEST_F(EthernetSurvey, SilentAddressesAndADroppedLinkCountAsNotAnswering)
{
    ASSERT_TRUE(startThree());
    SilentHosts silent;
    for (int n = 45; n <= 60; ++n) ASSERT_TRUE(silent.add(u("127.0.0.%1").arg(n), port));
    // .43 accepts and hangs up at once: the link is gone before the identity request.
    QTcpServer dropping;
    ASSERT_TRUE(dropping.listen(QHostAddress(u("127.0.0.43")), port));
    QObject::connect(&dropping, &QTcpServer::newConnection, &dropping, [&dropping] {
        while (QTcpSocket *s = dropping.nextPendingConnection()) s->abort();
    });
    TForm1 &f = showForm(0, u("1-39,61-254"));
    survey();

    EXPECT_EQ(f.state.DeviceCount, 2);
    const QString log = logText();
    const QString p = QString::number(port);
    for (int n = 45; n <= 60; ++n)
        EXPECT_TRUE(log.contains(
            u("Устройство Ethernet с адресом %1 не ответило на запрос к порту %2.").arg(n).arg(p)))
            << n;
    // Either line is accepted for .43, since the abort may be seen before or after the connect is
    // reported.
    EXPECT_TRUE(
        log.contains(u("Закончен опрос данных устройства по адресу 43. Устройство не передало данные.")) ||
        log.contains(u("Устройство Ethernet с адресом 43 не ответило на запрос к порту")));
    // The silent ones waited together, not one after the other.
    EXPECT_GT(f.deviceSurvey->scanner().connectsInFlightSeen(), 10);
    // Addresses that do not answer still count as scanned.
    EXPECT_EQ(f.Form8->Label4->text(), u("Просканировано 254 адресов из 254."));
}

// The cancel lands while the silent .44 is pending. The devices found before it are kept, Label4
// stops at 43, and no address from 45 on is selected. The summary box is still shown once; the
// progress window hides, the main window is enabled again and the break request is cleared.
TEST_F(EthernetSurvey, CancelKeepsTheDevicesFoundSoFar)
{
    ASSERT_TRUE(startThree());
    SilentHosts silent;
    ASSERT_TRUE(silent.add(u("127.0.0.44"), port));
    TForm1 &f = showForm(0);
    cancelAt(u("Выполняется опрос устройства по адресу 127.0.0.44."));
    survey();

    const QString log = logText();
    EXPECT_TRUE(log.contains(u("Прервано получение информации о подключенных устройствах Ethernet.")));
    EXPECT_FALSE(log.contains(u("Выбирается устройство Ethernet с адресом 45.")));
    EXPECT_EQ(f.state.DeviceCount, 2);
    EXPECT_EQ(f.Form8->Label4->text(), u("Просканировано 43 адресов из 254."));
    EXPECT_EQ(messages(u("Информация")).size(), 1);
    EXPECT_FALSE(f.Form8->isVisible());
    EXPECT_TRUE(f.isEnabled());
    EXPECT_FALSE(f.engine().breakRequested());
}

// Only .40 is probed. Finding one device emits singleDeviceSelected with index 1 and makes it the
// tree's current item. Afterwards the start window stays closed even once events are pumped.
TEST_F(EthernetSurvey, ExactlyOneDeviceIsSelected)
{
    ASSERT_TRUE(startThree());
    TForm1 &f = showForm(0, u("1-39,41-254"));
    int selected = 0;
    QObject::connect(f.deviceSurvey.get(), &DeviceSurveyController::singleDeviceSelected,
        [&selected](int index) { selected = index; });
    survey();
    ASSERT_EQ(f.state.DeviceCount, 1);
    EXPECT_EQ(selected, 1);
    ASSERT_NE(f.TreeView1->currentItem(), nullptr);
    EXPECT_EQ(f.TreeView1->currentItem()->text(0), u("127.0.0.40 (КТЗ-РПН)"));
    pump(30);
    EXPECT_FALSE(startWindowShown());
}

// No simulator is running and only .201 is probed, so nothing is found. The status turns red, the
// summary says 0 and the tree is empty. The start window appears only after the event loop runs.
TEST_F(EthernetSurvey, NoDeviceReturnsToTheStartWindow)
{
    TForm1 &f = showForm(0, u("1-200,202-254"));
    survey();
    EXPECT_EQ(f.state.DeviceCount, 0);
    EXPECT_TRUE(f.statusIsRed());
    EXPECT_EQ(f.statusText(), u("Закончено получение информации об устройствах. Нет устройств."));
    EXPECT_EQ(messages(u("Информация")), QStringList {u("Число устройств КТЗ-РПН равно 0.")});
    EXPECT_FALSE(f.engine().deviceAnswering());
    EXPECT_EQ(f.TreeView1->topLevelItemCount(), 0);
    EXPECT_FALSE(startWindowShown());  // from the event loop, not inside the survey
    pump(50);
    EXPECT_TRUE(startWindowShown());
}

// The first identity request is answered after 3000 ms, inside the 5000 ms wait. 150 ms into that
// wait the survey menu item is clicked. The click breaks off sendCommand, so it returns false, and
// the survey is left pending on Timer1 instead of starting at once.
TEST_F(EthernetSurvey, AskedForDuringAnExchangeItWaitsForTheTimer)
{
    if (port == 0) port = SilentHosts::freePort();
    // The first identity request is answered late.
    ASSERT_TRUE(startSim(sim,
        QStringLiteral(R"({"serial": 12255440, "tcp": "%1",
            "faults": [{"action": "none", "delay_ms": 3000, "start": 0, "times": 1}]})")
            .arg(tcp(40))));
    TForm1 &f = showForm(0, u("1-39,41-254"));
    RequestEngine &e = f.engine();
    f.state.DeviceTable[1].IPAddress = u("127.0.0.40");
    f.state.DeviceTable[1].DeviceTitle = u("127.0.0.40 (КТЗ-РПН)");
    f.state.SelectedDeviceIndex = 1;
    e.setUseTcp(true);
    e.setRespondWaitingTimeout(5000);
    ASSERT_TRUE(e.connectSocket(u("127.0.0.40"), port, 2000));
    f.Timer2->start();
    QTimer::singleShot(150, &f, [&f] { f.MenuItemQuestioningClick(); });
    // Both links are marked busy as in a real exchange, which is what makes the click defer the
    // survey.
    LinkBusyFlags::set(e, BusyLinks::Both, true);
    EXPECT_FALSE(e.sendCommand(CmdReadDeviceIdentity, 1));  // broken off by the survey request

    // While the survey is pending, the selection is cleared, Timer2 is stopped and DeviceCount is
    // -1.
    EXPECT_TRUE(f.state.SurveyPending);
    EXPECT_EQ(f.state.SelectedDeviceIndex, 0);
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_FALSE(f.Timer2->isActive());
    EXPECT_EQ(f.state.DeviceCount, -1);
    EXPECT_TRUE(logText().contains(u("было прервано пользователем.")));

    QElapsedTimer t;
    t.start();
    while (f.state.DeviceCount != 1 && t.elapsed() < 8000) pump(20);
    EXPECT_EQ(f.state.DeviceCount, 1);
    EXPECT_FALSE(f.state.SurveyPending);
}

// Closing the window instead of cancelling ends the survey once Label3 shows .45. The timer polls
// every millisecond for that text.
TEST_F(EthernetSurvey, ClosingTheProgramEndsTheSurvey)
{
    ASSERT_TRUE(startThree());
    SilentHosts silent;
    for (int n = 45; n <= 60; ++n) ASSERT_TRUE(silent.add(u("127.0.0.%1").arg(n), port));
    TForm1 &f = showForm(0);
    // Instead of the cancel button: the window is closed.
    QTimer::singleShot(0, &f, [&f] {
        auto *t = new QTimer(&f);
        t->setInterval(1);
        QObject::connect(t, &QTimer::timeout, &f, [&f, t] {
            if (f.Form8->Label3->text() != u("Выполняется опрос устройства по адресу 127.0.0.45.")) return;
            t->stop();
            f.close();
        });
        t->start();
    });
    f.Form8->CancelDevicesRequestButton->setEnabled(false);  // only the close may end it
    survey();

    // The engine is marked closing and the survey has stopped. No summary box is shown, .46 is
    // never selected and no start window follows.
    EXPECT_TRUE(f.engine().isClosing());
    EXPECT_FALSE(f.deviceSurvey->surveyRunning());
    EXPECT_TRUE(messages(u("Информация")).isEmpty());
    EXPECT_FALSE(f.Form8->isVisible());
    EXPECT_FALSE(logText().contains(u("Выбирается устройство Ethernet с адресом 46.")));
    pump(50);
    EXPECT_FALSE(startWindowShown());
    // A closing program starts no survey.
    f.deviceSurvey->MenuItemQuestioningClick();
    EXPECT_FALSE(f.deviceSurvey->surveyRunning());
}

TEST_F(EthernetSurvey, ConfigurationStoredOnlyAfterASuccessfulRead)
{
    // .41 refuses its device configuration block; it is of the supported version here.
    if (port == 0) port = SilentHosts::freePort();
    ASSERT_TRUE(startSim(sim,
        QStringLiteral(R"({"serial": 12255440, "tcp": "%1", "config": {"modbus_address": 11}},
            {"serial": 12255441, "tcp": "%2", "config": {"modbus_address": 12},
             "faults": [{"action": "exception", "code": 2, "start": 800}]})")
            .arg(tcp(40), tcp(41))));
    TForm1 &f = showForm(0, u("1-39,42-254"));
    survey();

    ASSERT_EQ(f.state.DeviceCount, 2);
    EXPECT_EQ(f.state.DeviceTable[1].Address, 11);
    // Not the address of the controller read before it.
    EXPECT_EQ(f.state.DeviceTable[2].Address, 0);
    EXPECT_EQ(step->calls,
        (QStringList {u("readDevice 127.0.0.40 ok"), u("readDevice 127.0.0.40 ok"), u("storeDevice 12255440"),
            u("readControl 127.0.0.40 ok"), u("storeControl 12255440"), u("readDevice 127.0.0.41 failed"),
            u("readDevice 127.0.0.41 failed"), u("readControl 127.0.0.41 ok"), u("storeControl 12255441")}));
    // The row of .41 was not completed: no success box for it, no identity written.
    EXPECT_EQ(messages(u("Сделана запись об этом устройстве")).size(), 1);
    // The two "no record" boxes come with the two failed device reads of .41, which the calls
    // above show.
    EXPECT_EQ(messages(u("Отсутствие записи об этом устройстве")).size(), 2);
    EXPECT_FALSE(hasStoredDeviceRow(*f.database(), 12255441));
    const StoredDeviceRow row = storedDeviceRow(*f.database(), 12255440);
    EXPECT_TRUE(row.found);
    EXPECT_EQ(row.type, 9);
    EXPECT_EQ(row.version, u("1.04"));
}

// realConfiguration makes the controller's own handlers read and store instead of the test step. A
// device row is stored for .40 only, with address 11, type 9 and version 1.04. Control rows are
// stored for both serials, in record order. One success box appears, there are no "Успешное
// завершение" boxes, and SuppressSuccessMessages ends false.
TEST_F(EthernetSurvey, TheConfigurationHandlersStoreTheRowsOfWhatTheyRead)
{
    if (port == 0) port = SilentHosts::freePort();
    ASSERT_TRUE(startSim(sim,
        QStringLiteral(R"({"serial": 12255440, "tcp": "%1", "config": {"modbus_address": 11}},
            {"serial": 12255441, "tcp": "%2", "config": {"modbus_address": 12},
             "faults": [{"action": "exception", "code": 2, "start": 800}]})")
            .arg(tcp(40), tcp(41))));
    TForm1 &f = showForm(0, u("1-39,42-254"), QString(), true);
    survey();

    ASSERT_EQ(f.state.DeviceCount, 2);
    EXPECT_EQ(f.state.DeviceTable[1].Address, 11);
    EXPECT_EQ(f.state.DeviceTable[2].Address, 0);
    const StoredDeviceRow row = storedDeviceRow(*f.database(), 12255440);
    EXPECT_TRUE(row.found);
    EXPECT_EQ(row.address, 11);
    EXPECT_EQ(row.type, 9);
    EXPECT_EQ(row.version, u("1.04"));
    EXPECT_FALSE(hasStoredDeviceRow(*f.database(), 12255441));
    QSqlQuery q(f.database()->database());
    ASSERT_TRUE(q.exec(
        u("SELECT VIVEDDeviceSerialNumber FROM ktzvkcontrolconfigparameters ORDER BY VIVEDRecNumber")));
    QList<qint64> controlRows;
    while (q.next()) controlRows << q.value(0).toLongLong();
    EXPECT_EQ(controlRows, (QList<qint64> {12255440, 12255441}));
    EXPECT_EQ(messages(u("Сделана запись об этом устройстве")).size(), 1);
    EXPECT_TRUE(messages(u("Успешное завершение")).isEmpty());
    EXPECT_FALSE(f.state.SuppressSuccessMessages);
}

}  // namespace
