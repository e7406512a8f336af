// The main window's start and end: settings read at start and written at close, the COM-port
// settings applied at show, the exchange log banner, the administrator check and the close.
#include "app/parameters.h"
#include "app/settings.h"
#include "app/startwindow.h"
#include "common/atomic_file.h"
#include "common/ini_file.h"
#include "frame/device_operation.h"
#include "mainform_fixture.h"
#include "modbus/command_table.h"
#include "serial/comm_port.h"
#include "tests/support/pty_pair.h"

#include "database/database_connection.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTimer>

#include <cerrno>
#include <cstring>

namespace {

// Each entry is a section and key that the settings file written at close must hold, 22 pairs in
// all; keys such as ExtraPorts, PortPath or the access codes are checked in their own tests.
const char *const kAllKeys[][2] = {
    {"Protocol Parameters", "isWriteProtocolChecked"},
    {"Protocol Parameters", "isShowProtocolOnScreenChecked"},
    {"Protocol Parameters", "ProtocolFileName"},
    {"ContinuousRepeat Parameters", "isMainWindowContinuousRepeatChecked"},
    {"ContinuousRepeat Parameters", "MainWindowContinuousRepeatPeriodValue"},
    {"ContinuousRepeat Parameters", "isAlarmWindowDisplayed"},
    {"Device Parameters", "RespondWaitingTimeout"},
    {"Device Parameters", "DevicesRequestLength"},
    {"Device Parameters", "NumberOfTryouts"},
    {"Object Parameters", "StationName"},
    {"Object Parameters", "InterfaceType"},
    {"Object Parameters", "DeviceRequestInterfaceType"},
    {"Ethernet Parameters", "NumbersOfIPAddresses"},
    {"Ethernet Parameters", "MaskByte0"},
    {"Ethernet Parameters", "MaskByte1"},
    {"Ethernet Parameters", "MaskByte2"},
    {"Ethernet Parameters", "Port"},
    {"ComPort Parameters", "ComNumber"},
    {"ComPort Parameters", "Baud"},
    {"ComPort Parameters", "Parity"},
    {"ComPort Parameters", "Bits"},
    {"ComPort Parameters", "StopBits"},
};

// The outcome of load is ignored, so a file that was never written shows up only through the
// checks on its keys.
IniFile loadIni(const QString &path)
{
    IniFile ini;
    ini.load(path);
    return ini;
}

// With no settings file the constructor must already hold the defaults (2000 ms wait, 3 tries,
// Ethernet only), and close must write every key of the list with CRLF line ends.
TEST_F(MainFormTest, WithoutSettingsFileDefaultsAreUsedAndACompleteFileIsWrittenAtClose)
{
    ASSERT_FALSE(QFile::exists(iniPath()));
    FrameProbe &f = make();
    EXPECT_EQ(f.engine().respondWaitingTimeout(), 2000);
    EXPECT_EQ(f.engine().numberOfTryouts(), 3);
    EXPECT_TRUE(f.state.UseEthernet);
    EXPECT_FALSE(f.state.UseRS485 || f.state.UseDatabase);
    EXPECT_EQ(f.state.IPAddressPrefix, QStringLiteral("172.16.31."));
    EXPECT_EQ(f.state.ProtocolFilePath, pathOf("logfile.txt"));
    f.FormShow();
    // Show with logging off must not create the log file.
    EXPECT_FALSE(QFile::exists(pathOf("logfile.txt"))) << "logging is off by default";
    f.close();

    const IniFile ini = loadIni(iniPath());
    for (const auto &k : kAllKeys) EXPECT_TRUE(ini.contains(k[0], k[1])) << k[1];
    // The written values are compared with a default-constructed AppSettings read back through
    // readAppSettings, so the test follows the defaults instead of repeating them.
    const AppSettings defaults;
    const AppSettings read = readAppSettings(ini);
    EXPECT_EQ(read.StationName, defaults.StationName);
    EXPECT_EQ(read.RespondWaitingTimeout, defaults.RespondWaitingTimeout);
    EXPECT_EQ(read.Port, defaults.Port);
    EXPECT_EQ(
        ini.readString("Protocol Parameters", "ProtocolFileName", QString()), QStringLiteral("logfile.txt"));
    // Default line settings as written: port 1, 115200 baud, parity code 2, 8 data bits, one stop
    // bit.
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "ComNumber", -1), 1);  // no ports listed
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "Baud", -1), 115200);
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "Parity", -1), 2);
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "Bits", -1), 8);
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "StopBits", -1), 1);
    EXPECT_TRUE(readBytes(iniPath()).contains("\r\n"));
}

// Parity code 7 counts as none, and the stored 7 data bits and 2 stop bits are replaced, so close
// writes the codes 2, 8 and 1 rather than what was read.
TEST_F(MainFormTest, StoredComPortValuesAreAppliedByTheirOwnRules)
{
    writeIni(QStringLiteral(
        "[ComPort Parameters]\r\nComNumber=5\r\nBaud=9600\r\nParity=7\r\nBits=7\r\nStopBits=2\r\n"
        "ExtraPorts=3;5\r\n"));
    FrameProbe &f = make();
    // Without the system's devices the list is just ExtraPorts, "3" and "5", so the stored
    // ComNumber 5 names a listed item.
    withoutSystemPorts(f);
    f.FormShow();
    const TCommPort &port = *f.CommPort1;
    EXPECT_EQ(f.Form2->PortNumberComboBox->currentText(), QStringLiteral("5"));
    EXPECT_EQ(port.ComNumber(), 5);
    // Show applies the settings to the port object but leaves it closed.
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(f.Form2->Speed->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(port.GetBaud(), 9600);
    EXPECT_TRUE(f.Form2->P_None->isChecked());  // 7 counts as none
    EXPECT_EQ(port.Parity(), paNone);
    EXPECT_TRUE(f.Form2->Bits8->isChecked());  // the port always gets 8 data bits...
    EXPECT_TRUE(f.Form2->Stop1->isChecked());  // ...and one stop bit
    EXPECT_EQ(port.DataBits(), 8);
    EXPECT_EQ(port.StopBits(), sb1_0);
    f.close();
    const IniFile ini = loadIni(iniPath());
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "ComNumber", -1), 5);
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "Baud", -1), 9600);
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "Parity", -1), 2);
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "Bits", -1), 8);
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "StopBits", -1), 1);
}

// Each case writes its own settings file, then shows and closes a new window; the stored number 9
// is found in one case only.
TEST_F(MainFormTest, PortNumberFallsBackToTheFirstListedPortOrToOne)
{
    struct Case {
        QStringList ports;
        int stored;
        QString shown;
        int portNumber;
        int written;
    };
    // First case traced: 9 is not among "3" and "4", so the box shows "3" while the port keeps
    // number 1, and close writes the box's 3.
    const Case cases[] = {
        {{"3", "4"}, 9, "3", 1, 3},  // not listed: the first item, the port keeps number 1
        {{}, 9, "", 1, 1},           // no ports: nothing listed, 1 at close
        {{"2", "9"}, 9, "9", 9, 9},
    };
    for (const Case &c : cases) {
        writeIni(QStringLiteral("[ComPort Parameters]\r\nComNumber=%1\r\nExtraPorts=%2\r\n")
                     .arg(c.stored)
                     .arg(c.ports.join(';')));
        FrameProbe &f = make();
        withoutSystemPorts(f);
        f.FormShow();
        EXPECT_EQ(f.Form2->PortNumberComboBox->currentText(), c.shown);
        EXPECT_EQ(f.Form2->PortNumberComboBox->count(), c.ports.size());
        EXPECT_EQ(f.CommPort1->ComNumber(), c.portNumber);
        f.close();
        EXPECT_EQ(loadIni(iniPath()).readInteger("ComPort Parameters", "ComNumber", -1), c.written);
        // Drops the window so the next case's constructor reads the file that this case's loop
        // iteration rewrites.
        form.reset();
    }
}

// A stored rate of -1 selects no item in the speed box and sets the state's rate to 0; the port
// keeps 38400, and that is what close writes.
TEST_F(MainFormTest, BaudOfMinusOneSelectsNoSpeedAndIsWrittenAs38400)
{
    writeIni(QStringLiteral("[ComPort Parameters]\r\nBaud=-1\r\n"));
    FrameProbe &f = make();
    f.FormShow();
    EXPECT_EQ(f.Form2->Speed->currentIndex(), -1);
    EXPECT_EQ(f.state.comPort.Baud, 0);
    EXPECT_EQ(f.CommPort1->GetBaud(), 38400) << "a rate the port does not know changes nothing";
    f.close();
    EXPECT_EQ(loadIni(iniPath()).readInteger("ComPort Parameters", "Baud", -1), 38400);
}

// The name mixes Cyrillic, guillemets and the numero sign, all of which Windows-1251 has; the raw
// file bytes must hold the Cp1251 encoding followed by CRLF.
TEST_F(MainFormTest, StationNameRoundTripsInWindows1251)
{
    const QString name = QStringLiteral("ПС 110 кВ «Заречная» №3");
    writeIni(QStringLiteral("[Object Parameters]\r\nStationName=") + name + QStringLiteral("\r\n"));
    FrameProbe &f = make();
    EXPECT_EQ(f.state.settings.StationName, name);
    f.FormShow();
    f.close();
    EXPECT_TRUE(readBytes(iniPath()).contains(toCp1251(QStringLiteral("StationName=") + name + "\r\n")));
}

// A section the program does not know must be carried through the close, and a stored try count of
// 0 is read as 3 and written back as 3.
TEST_F(MainFormTest, ForeignKeysOfTheSettingsFileSurviveTheClose)
{
    writeIni(QStringLiteral(
        "[Serial Ports]\r\nExtra1=/dev/pts/7\r\n[Device Parameters]\r\nNumberOfTryouts=0\r\n"));
    FrameProbe &f = make();
    EXPECT_EQ(f.engine().numberOfTryouts(), 3);  // 0 would send nothing
    f.FormShow();
    f.close();
    const IniFile ini = loadIni(iniPath());
    EXPECT_EQ(ini.readString("Serial Ports", "Extra1", QString()), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(ini.readInteger("Device Parameters", "NumberOfTryouts", -1), 3);
}

// Has the signature of the POSIX write call and fails each call with ENOSPC, so any write made
// through AtomicFile sees a full disk.
ssize_t diskFull(int, const void *, size_t)
{
    errno = ENOSPC;
    return -1;
}

// The old file holds access codes; since the failed write must leave its bytes as they were, the
// codes read from it afterwards must be the stored ones.
TEST_F(MainFormTest, OnAFullDiskTheSettingsFileKeepsItsOldContentsAndTheAccessCodes)
{
    writeIni(QStringLiteral("[Access Codes]\r\nServiceAccessCode=4711\r\nConfigFileAccessCode=815\r\n"
                            "[Device Parameters]\r\nNumberOfTryouts=0\r\n"));
    const QByteArray before = readBytes(iniPath());
    FrameProbe &f = make();
    f.FormShow();
    // Installed only around close so that only the settings write at close fails, and cleared
    // right after so later writes in the process go through.
    AtomicFile::setWriteCallForTests(diskFull);
    f.close();
    AtomicFile::setWriteCallForTests(nullptr);
    EXPECT_EQ(readBytes(iniPath()), before);
    const AppSettings s = readAppSettings(loadIni(iniPath()));
    EXPECT_EQ(s.ServiceAccessCode, QStringLiteral("4711"));
    EXPECT_EQ(s.ConfigFileAccessCode, QStringLiteral("815"));
    // No file matching *.arp.* may be left beside the settings file after the failed write.
    EXPECT_EQ(QDir(QFileInfo(iniPath()).path()).entryList({QStringLiteral("*.arp.*")}), QStringList());
    // The failure is told, with the system's words and the file's name.
    ASSERT_FALSE(dlg.shown.isEmpty());
    EXPECT_EQ(dlg.shown.last().caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(dlg.shown.last().text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << dlg.shown.last().text.toStdString();
    EXPECT_TRUE(dlg.shown.last().text.contains(iniPath()));
}

// With logging on and no log file, show must warn once with a box, create the file and write the
// start banner in Windows-1251 both to the file and to Memo1.
TEST_F(MainFormTest, ShowWritesTheBannerAndCreatesAMissingLogFile)
{
    writeIni(QStringLiteral(
        "[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\nisShowProtocolOnScreenChecked=1\r\n"));
    FrameProbe &f = make();
    f.FormShow();
    EXPECT_TRUE(
        dlg.wasShown(QStringLiteral("Ошибка"), QStringLiteral("Файла протокола нет. Он будет создан.")));
    EXPECT_TRUE(f.protocol().isOpen());
    const QByteArray bytes = readBytes(pathOf("logfile.txt"));
    // A star line is 76 asterisks and a space.
    const QString stars = QString(76, '*') + ' ';
    // The banner starts with four empty lines, then two star lines, then the start phrase.
    const QString expectedStart = QStringLiteral("\r\n\r\n\r\n\r\n") + stars + "\r\n" + stars + "\r\n" +
        QStringLiteral("Новый запуск программы: ");
    EXPECT_TRUE(fromCp1251(bytes).startsWith(expectedStart)) << fromCp1251(bytes).toStdString();
    EXPECT_TRUE(bytes.contains(toCp1251(QStringLiteral("Новый запуск программы: "))));
    EXPECT_TRUE(f.Memo1->toPlainText().contains(QStringLiteral("Новый запуск программы: ")));
    // Logging on makes the Log tab visible.
    EXPECT_TRUE(f.PageControl->isTabVisible(static_cast<int>(MainPage::Log)));
    f.close();

    // A second start appends to the existing file without the box.
    dlg.clear();
    // Assigning the new window through make destroys the first one, which has already closed.
    TForm1 &g = make();
    g.FormShow();
    EXPECT_EQ(dlg.count(QStringLiteral("Файла протокола нет. Он будет создан.")), 0);
    g.close();
    // The second start appends, so the file holds two banners.
    EXPECT_EQ(readCp1251(pathOf("logfile.txt")).count(QStringLiteral("Новый запуск программы: ")), 2);
}

// With no settings file logging is off: every tab stays hidden after show and the Log page is
// disabled.
TEST_F(MainFormTest, LogTabIsShownExactlyWhenLogging)
{
    FrameProbe &f = make();
    f.FormShow();
    for (int i = 0; i < kMainPageCount; ++i) EXPECT_FALSE(f.PageControl->isTabVisible(i)) << i;
    EXPECT_FALSE(f.page(MainPage::Log)->isEnabled());
}

TEST_F(MainFormTest, CloseLogsTheInterruptionClosesTheLogAfterTheLinksAndSavesForAnAdmin)
{
    // The pty's slave end is used as the COM port; nothing answers on it, so the request below
    // waits until the close ends it.
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    writeIni(QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"
                            "[Ethernet Parameters]\r\nMaskByte0=127\r\nMaskByte1=0\r\nMaskByte2=0\r\n"
                            "[ComPort Parameters]\r\nExtraPorts=%1\r\nPortPath=%1\r\n")
                 .arg(pty.slavePath()));
    writeCp1251(pathOf("logfile.txt"), QString());
    FrameProbe &f = make();
    f.FormShow();
    // Outside a batch operation the port events are written to the log, which the closed-port line
    // below relies on.
    f.engine().setBatchOperationActive(false);
    f.OpenPortProc();
    ASSERT_TRUE(f.CommPort1->Open());
    // The window closes while a request waits for its reply.
    f.engine().setUseTcp(false);
    bool busyAfterClose = true;
    // Fires inside the request's wait; busyAfterClose records whether either link was still held
    // right after close returned.
    QTimer::singleShot(100, &f, [&] {
        f.close();
        busyAfterClose = f.engine().serialLinkBusy() || f.engine().socketLinkBusy();
    });
    {
        // The operation is scoped so that it has finished before the checks run.
        DeviceOperation op(f.engine(), true);
        ASSERT_TRUE(op.started());
        // The interrupted request reports failure.
        EXPECT_FALSE(op.request(CmdReadSignalization, 1));
    }
    EXPECT_FALSE(f.CommPort1->Open());
    // The port-closed line can only be in the log if the log was still open when the link was
    // closed.
    EXPECT_TRUE(logText().contains(
        QStringLiteral("COM-порт ") + pty.slavePath() + QStringLiteral(" успешно закрыт.")))
        << "the log is closed after the links";
    EXPECT_FALSE(f.protocol().isOpen());
    EXPECT_TRUE(f.engine().isClosing());
    EXPECT_FALSE(busyAfterClose);
    EXPECT_FALSE(f.Timer1->isActive() || f.Timer2->isActive() || f.TimerAlarmSignaling->isActive());
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Выполнение команды ") +
        GetCommandInfoFromCommandType(CmdReadSignalization) +
        QStringLiteral(" было прервано в связи с завершением работы программы.\r\n\r\n")));
    EXPECT_TRUE(QFile::exists(iniPath()));
    // Logging after the close reaches nothing.
    const qint64 size = QFileInfo(pathOf("logfile.txt")).size();
    f.protocol().AddProtocolString(QStringLiteral("late"));
    EXPECT_EQ(QFileInfo(pathOf("logfile.txt")).size(), size);
}

// An answer that arrives before the close, even a rejected one, leaves nothing to log as
// interrupted at close.
TEST_F(MainFormTest, CloseWithAnAnsweredRequestLogsNoInterruption)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    writeIni(QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"
                            "[ComPort Parameters]\r\nExtraPorts=%1\r\nPortPath=%1\r\n")
                 .arg(pty.slavePath()));
    writeCp1251(pathOf("logfile.txt"), QString());
    FrameProbe &f = make();
    f.FormShow();
    f.OpenPortProc();
    ASSERT_TRUE(f.CommPort1->Open());
    f.engine().setUseTcp(false);
    // One try, so the single rejected reply ends the request instead of starting a retry.
    f.engine().setNumberOfTryouts(1);
    // A reply of the right length with a wrong CRC: answered, though rejected.
    QByteArray reply(2 * GetCommandRegsNumberFromCommandType(CmdReadDeviceTime) + 5, '\0');
    reply[0] = 1;
    reply[1] = 3;
    reply[2] = char(reply.size() - 5);
    // The CRC bytes are left as zero and 0x5A.
    reply[reply.size() - 1] = char(0x5A);
    QTimer::singleShot(100, &f, [&] { pty.send(reply); });
    {
        DeviceOperation op(f.engine(), true);
        EXPECT_FALSE(op.request(CmdReadDeviceTime, 1));
    }
    // The reply was taken in and rejected, not timed out.
    EXPECT_EQ(f.engine().replyStatus(), ReplyStatus::Rejected);
    f.close();
    EXPECT_FALSE(logText().contains(QStringLiteral("в связи с завершением работы программы")));
}

TEST_F(MainFormTest, NonAdministratorIsWarnedTheProgramClosesAndNoSettingsAreWritten)
{
    // With ORB_KTZRPN_ADMIN set to 0 the activation below takes the non-administrator path this
    // test checks.
    qputenv("ORB_KTZRPN_ADMIN", "0");
    const QString ini = QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n");
    writeIni(ini);
    writeCp1251(pathOf(QStringLiteral("logfile.txt")), QString());
    FrameProbe &f = make();
    // Show and activation are called directly; pump lets the calls they queue run.
    f.show();
    f.FormActivate();
    pump();
    EXPECT_TRUE(dlg.wasShown(QStringLiteral("Предупреждение"),
        QStringLiteral(
            "Для корректной работы программы пользователь должен иметь права администратора! "
            "Для систем Windows Vista и Windows 7 может дополнительно потребоваться запустить программу "
            "от имени администратора. Программа будет закрыта.")));
    // The warning must come exactly once.
    EXPECT_EQ(
        dlg.count(QStringLiteral(
            "Для корректной работы программы пользователь должен иметь права администратора! "
            "Для систем Windows Vista и Windows 7 может дополнительно потребоваться запустить программу "
            "от имени администратора. Программа будет закрыта.")),
        1);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.engine().isClosing());
    // The file bytes must equal the Cp1251 form of what the test wrote, so close wrote nothing.
    EXPECT_EQ(readBytes(iniPath()), toCp1251(ini)) << "the settings file is not written";
    EXPECT_EQ(f.surveys, 0);
    // No record of kind "dialog" means the start window never opened.
    for (const auto &s : dlg.shown) EXPECT_NE(s.kind, QStringLiteral("dialog")) << "no start window";
    // The log says how an operator joins the program's own group.
    EXPECT_TRUE(logText().contains(QStringLiteral("войдите в группу ktzrpn: sudo adduser ")))
        << logText().toStdString();
}

// The start window is answered with ExitProgram, which must end in the closing state and a written
// settings file.
TEST_F(MainFormTest, FirstActivationOfAnAdministratorOpensTheStartWindowOnce)
{
    FrameProbe &f = make();
    dlg.dialogAnswers.enqueue(TForm4::ExitProgram);
    f.FormShow();
    f.FormActivate();
    // The first activation only queues the start window, so nothing is shown before events run.
    EXPECT_TRUE(dlg.shown.isEmpty()) << "the start window opens from a queued call";
    // A second activation before the queued call runs must not add a second start window.
    f.FormActivate();
    pump();
    int startWindows = 0;
    for (const auto &s : dlg.shown) startWindows += s.kind == QStringLiteral("dialog");
    EXPECT_EQ(startWindows, 1);
    EXPECT_TRUE(f.engine().isClosing());  // "Выход из программы"
    EXPECT_TRUE(QFile::exists(iniPath()));
}
}  // namespace

namespace {
// The silent server accepts the connection but never replies, and the 10 s wait with three tries
// would far outlast the close that comes after 200 ms.
TEST_F(MainFormTest, ClosingDuringAWaitingRequestEndsItAtOnce)
{
    writeIni(QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"
                            "[Device Parameters]\r\nRespondWaitingTimeout=10000\r\nNumberOfTryouts=3\r\n"));
    writeCp1251(pathOf("logfile.txt"), QString());
    FrameProbe &f = make();
    f.FormShow();
    QTcpServer silent;  // accepts, never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    f.state.SelectedDeviceIndex = 1;
    f.state.DeviceTable[1].IPAddress = QStringLiteral("127.0.0.1");
    f.engine().setUseTcp(true);
    ASSERT_TRUE(f.engine().connectSocket(QStringLiteral("127.0.0.1"), silent.serverPort(), 3000));
    // Same fields as the serial tests' manual read: device address 1, function 3, first register
    // 0, four registers.
    f.debugPage().Edit1->setText(QStringLiteral("1"));
    f.debugPage().Edit2->setText(QStringLiteral("3"));
    f.debugPage().Edit3->setText(QStringLiteral("0"));
    f.debugPage().Edit4->setText(QStringLiteral("4"));
    QTimer::singleShot(200, &f, [&f] { f.close(); });
    // Returns only once the close has ended the wait.
    f.KTZRPNDoModbusCommandButtonClick();
    // Ended by the close, not by the 10 s time-out: no try counted as unanswered.
    EXPECT_FALSE(logText().contains(QStringLiteral("тайм-аута")));
    EXPECT_TRUE(f.engine().isClosing());
    EXPECT_TRUE(f.debugPage().Memo4->toPlainText().isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral(" было прервано в связи с завершением работы программы.")));
    EXPECT_FALSE(f.protocol().isOpen());
    EXPECT_TRUE(QFile::exists(iniPath()));
    // Nothing new starts after the close.
    dlg.clear();
    // After the close neither the command button nor the mode menu may start anything, so no box
    // is recorded.
    f.KTZRPNDoModbusCommandButtonClick();
    f.ChooseProgramModeMenuClick();
    EXPECT_TRUE(dlg.shown.isEmpty());
}

// The counter follows currentChanged towards the Configuration page.
TEST_F(MainFormTest, PageEntryActionsRunOnTheUsersPageChangeOnly)
{
    FrameProbe &f = make();
    int entered = 0;
    QObject::connect(f.PageControl, &QTabWidget::currentChanged, [&](int i) {
        if (i == static_cast<int>(MainPage::Configuration)) ++entered;
    });
    f.setPageTabVisible(MainPage::Configuration, true);
    f.setPageTabVisible(MainPage::ArchiveDB, true);
    // Switching pages with setActivePage must not emit currentChanged, while setting the index
    // directly, as a click does, must.
    f.setActivePage(MainPage::Configuration);  // the program's own switch
    EXPECT_EQ(entered, 0);
    EXPECT_EQ(f.activePage(), MainPage::Configuration);
    f.setActivePage(MainPage::ArchiveDB);
    f.PageControl->setCurrentIndex(static_cast<int>(MainPage::Configuration));  // as a click does
    EXPECT_EQ(entered, 1);
}

// Entering the main page with no socket connected must give the red reconnect text and start no
// poll, which the probe's polls counter would record.
TEST_F(MainFormTest, MainWindowPageWithoutALinkSaysSo)
{
    FrameProbe &f = make();
    f.OnPageChanged(static_cast<int>(MainPage::MainWindow));
    EXPECT_EQ(
        f.statusText(), QStringLiteral("Соединение через сокет закрыто. Необходимо повторное подключение."));
    EXPECT_TRUE(f.statusIsRed());
    EXPECT_EQ(f.polls, 0);
}

// The page text is capped at 2,000,000 characters; 21 lines of 100000 characters add up to
// 2,100,000, so the oldest line must go while the newest stays at the end.
TEST_F(MainFormTest, LogPageTextIsCappedDroppingTheOldestLines)
{
    FrameProbe &f = make();
    const QString line(100000, QLatin1Char('x'));
    f.appendLogLine(QStringLiteral("первая строка"));
    for (int i = 0; i < 21; ++i) f.appendLogLine(line);
    f.appendLogLine(QStringLiteral("последняя строка"));
    const QString text = f.Memo1->toPlainText();
    EXPECT_LE(text.size(), 2000000);
    EXPECT_FALSE(text.contains(QStringLiteral("первая строка")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("последняя строка")));
}
}  // namespace

namespace {
// The working database is opened and, when missing, created by the constructor, before show.
TEST_F(MainFormTest, WorkingDatabaseIsOpenedAndAMissingOneCreatedAndLogged)
{
    const QString ini = QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n");
    writeIni(ini);
    writeCp1251(pathOf("logfile.txt"), QString());
    FrameProbe &f = make();
    EXPECT_TRUE(f.ADOConnection1->isOpen());
    EXPECT_TRUE(f.ADOConnection1->isWorkingDatabase());
    EXPECT_TRUE(QFile::exists(pathOf("ORB_KTZRPN_DATABASE.db")));
    f.FormShow();
    const QString created =
        QStringLiteral("Файла рабочей базы данных не было. Создан новый файл базы данных ");
    EXPECT_TRUE(logText().contains(created));
    // The creation message is written only after the start banner, although the file was created
    // at construction.
    EXPECT_GT(logText().indexOf(created), logText().indexOf(QStringLiteral("Новый запуск программы: ")));
    f.close();
    // The first window is destroyed before the second reads the now existing database, which must
    // not log the creation again.
    form.reset();

    TForm1 &g = make();
    g.FormShow();
    EXPECT_TRUE(g.ADOConnection1->isOpen());
    EXPECT_EQ(logText().count(created), 1);
}

TEST_F(MainFormTest, WorkingDatabaseThatCannotBeOpenedIsReported)
{
    // A directory with the database's name blocks the open, so the constructor alone must show
    // exactly one error box and set a red status.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ORB_KTZRPN_DATABASE.db")));  // a directory in its way
    FrameProbe &f = make();
    EXPECT_FALSE(f.ADOConnection1->isOpen());
    ASSERT_EQ(dlg.shown.size(), 1);
    EXPECT_EQ(dlg.shown[0].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(dlg.shown[0].text.startsWith(QStringLiteral("Не удалось открыть рабочую базу данных ")));
    EXPECT_TRUE(f.statusIsRed());
}
}  // namespace
