// The main window's serial port against the simulator on a pty: the manual register command
// and every command of the table over RTU, the receive cases (split reply, exception reply,
// silent device, bad checksum) made by the simulator's fault rules, OpenPortProc with the
// port events, the port list with the extra paths of the settings file, and closing the
// program or the port while a serial request waits.
#include "app/parameters.h"
#include "common/ini_file.h"
#include "mainform_fixture.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/log_format.h"
#include "serial/comm_port.h"
#include "serial/port_list.h"
#include "tests/support/sim_child.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <map>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

const QString kGroupRead = GetCommandInfoFromCommandType(CmdReadRegisterGroup);

QString attemptLine(int n, const char *why)
{
    return u("Прервана команда ") + kGroupRead + u(". Прервана попытка № ") + QString::number(n) + u(why);
}
const char *const kTimedOut = " из-за наступления тайм-аута. Устройство не ответило.";
const char *const kRejected = " из-за ошибки контрольной суммы.";

class SerialFormTest : public MainFormTest
{
protected:
    // Starts the simulator (once) and shows a main window whose settings file names its pty as the
    // chosen port and as an extra port; the port is then opened as the survey would.
    FrameProbe &showOnPty(int timeoutMs = 600, const QStringList &simArgs = {}, bool batch = false)
    {
        if (pty.isEmpty()) {
            EXPECT_TRUE(sim.startPty(simArgs));
            pty = sim.ptyPath();
        }
        writeIni(QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"
                                "[Device Parameters]\r\nRespondWaitingTimeout=%1\r\nNumberOfTryouts=3\r\n"
                                "[Ethernet Parameters]\r\nMaskByte0=127\r\nMaskByte1=0\r\nMaskByte2=0\r\n"
                                "[ComPort Parameters]\r\nBaud=38400\r\nExtraPorts=%2\r\nPortPath=%2\r\n")
                     .arg(timeoutMs)
                     .arg(pty));
        writeCp1251(pathOf("logfile.txt"), QString());
        FrameProbe &f = make();
        f.FormShow();
        // As after a device selection: the port events and failures are logged, no boxes.
        f.engine().setBatchOperationActive(batch);
        f.OpenPortProc();
        EXPECT_TRUE(f.CommPort1->Open());
        f.state.DeviceTable[1].Address = 1;
        f.state.DeviceTable[1].IPAddress.clear();
        f.state.DeviceTable[1].DeviceTitle = u("КТЗ-РПН 12255420");
        f.state.SelectedDeviceIndex = 1;
        f.state.CurrentDeviceAddress = 1;
        f.engine().setUseTcp(false);
        // Red status texts as they come (the final text hides the ones before it).
        f.engine().setStatusHandler([this, form = &f](const QString &text, bool red) {
            if (red) redTexts << text;
            form->setStatus(text, red);
        });
        return f;
    }
    static void manualRead(TForm1 &f, int start, int count)
    {
        f.debugPage().Edit1->setText(QStringLiteral("1"));
        f.debugPage().Edit2->setText(QStringLiteral("3"));
        f.debugPage().Edit3->setText(QString::number(start));
        f.debugPage().Edit4->setText(QString::number(count));
        f.debugPage().Memo4->clear();
        f.KTZRPNDoModbusCommandButtonClick();
    }
    // What the manual read of `count` registers from `start` shows in Memo4.
    QStringList memoOf(int start, const QList<int> &values) const
    {
        QStringList lines = {u("Пришел ответ на команду чтения регистров протокола Modbus"),
            u("Адрес устройства = 1"), u("Номер команды = 3"),
            u("Количество байт = ") + QString::number(values.size() * 2)};
        for (int k = 0; k < values.size(); ++k)
            lines << u("Содержимое ") + QString::number(start + k) + u("-го регистра = ") +
                    QString::number(values[k]);
        return lines;
    }
    // The log written since `from` characters, as lines.
    QStringList logLinesSince(qsizetype from) const
    {
        return logText().mid(from).split(QStringLiteral("\r\n"));
    }
    static QStringList withPrefix(const QStringList &lines, const QString &prefix)
    {
        QStringList r;
        for (const QString &l : lines)
            if (l.startsWith(prefix)) r << l.mid(prefix.size());
        return r;
    }

    SimChild sim;
    QString pty;
    QStringList redTexts;
};

const QString kReceived = u("Полученный ответ от устройства до проверок на правильность: ");
const QString kIncomplete =
    u("Получен неполный ответ на команду, выполнен выход из процедуры приема данных ком-портом.");
const QString kComplete = u("Сформирован полный ответ, будет выполнена дальнейшая обработка.");
const QString kTry = u("Выполняется команда ") + kGroupRead + u(".");
const QString kReadDone = u("Чтение данных группы регистров устройства КТЗ-РПН выполнено успешно.");

TEST_F(SerialFormTest, ManualRegisterCommandReadsRegistersOverRtu)
{
    FrameProbe &f = showOnPty();
    const QList<int> expected = sim.registers(0, 4);
    ASSERT_EQ(expected.size(), 4);
    manualRead(f, 0, 4);
    EXPECT_EQ(f.debugPage().Memo4->toPlainText().split('\n'), memoOf(0, expected));
    EXPECT_EQ(f.statusText(), u("Закончено получение данных группы регистров."));
    EXPECT_FALSE(f.statusIsRed());
    const QStringList log = logLinesSince(0);
    uint8_t frame[kMaxFrameLength];
    const int length = BuildRtuReadRequest(frame, 1, 3, 0, 4);
    EXPECT_TRUE(log.contains(
        u("Посылаемая команда: ") + hexDump(QByteArray(reinterpret_cast<char *>(frame), length))));
    EXPECT_EQ(log.count(kTry), 1);
    EXPECT_TRUE(log.contains(kReadDone));
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
}

// A manual write of a service code over RTU: the device runs it and the workstation says so.
TEST_F(SerialFormTest, ManualRegisterWriteOverRtuRunsTheServiceCommand)
{
    FrameProbe &f = showOnPty();
    ASSERT_GT(sim.registers(1100, 1).value(0), 0);
    f.debugPage().Edit1->setText(QStringLiteral("1"));
    f.debugPage().Edit2->setText(QStringLiteral("16"));
    f.debugPage().Edit3->setText(QStringLiteral("1000"));
    f.debugPage().Edit4->setText(QStringLiteral("1"));
    f.debugPage().Edit5->setText(QStringLiteral("263;"));
    f.KTZRPNDoModbusCommandButtonClick();
    EXPECT_EQ(sim.registers(1100, 1).value(0, -1), 0) << "the device has no oscillograms left";
    EXPECT_TRUE(dlg.wasShown(
        u("Успешное выполнение"), u("Очистка осциллограмм устройства КТЗ-РПН выполнена успешно.")));
    EXPECT_EQ(f.statusText(), u("Закончена запись данных группы регистров."));
    EXPECT_TRUE(
        logLinesSince(0).contains(u("Запись данных группы регистров устройства КТЗ-РПН выполнена успешно.")));
}

// The same device over TCP and over the pty: every command of the table is accepted on both
// links and, where the block did not move meanwhile, carries the same registers.
TEST_F(SerialFormTest, EveryCommandOfTheTableRunsOverRtuAsOverTcp)
{
    FrameProbe &f = showOnPty(1000, {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")});
    ASSERT_NE(sim.tcpPort(), 0);
    RequestEngine &e = f.engine();
    auto send = [&](const CommandRow &row, bool tcp, const QByteArray &data) {
        e.setUseTcp(tcp);
        if (tcp && !e.socketConnected()) {
            EXPECT_TRUE(e.connectSocket(QStringLiteral("127.0.0.1"), sim.tcpPort(), 3000));
        }
        const bool ok = e.sendCommand(row.type, 1, data);
        const QByteArray registers =
            e.replyBuffer().mid(tcp ? kTcpDataOffset : kRtuDataOffset, row.registers * 2);
        return std::make_pair(ok, registers);
    };
    std::map<int, QByteArray> lastRead;  // first register -> the block read over TCP
    int compared = 0;
    for (const CommandRow &row : CommandTable) {
        if (row.startRegister < 0) continue;  // the manual command's rows
        SCOPED_TRACE(row.identifier);
        if (row.kind == KindRead) {
            const auto tcp1 = send(row, true, {});
            const auto rtu = send(row, false, {});
            const auto tcp2 = send(row, true, {});
            EXPECT_TRUE(tcp1.first && rtu.first && tcp2.first);
            if (tcp1.second == tcp2.second) {
                EXPECT_EQ(rtu.second, tcp1.second);
                ++compared;
            }
            lastRead[row.startRegister] = tcp2.second;
        } else {
            // Writes put back what was read (record and oscillogram numbers: the first one).
            QByteArray data = lastRead.count(row.startRegister) ? lastRead[row.startRegister] : QByteArray();
            if (data.size() != row.registers * 2) {
                ASSERT_EQ(row.registers, 1);
                data = QByteArray::fromHex("0001");
            }
            EXPECT_TRUE(send(row, true, data).first);
            EXPECT_TRUE(send(row, false, data).first);
        }
    }
    EXPECT_GT(compared, 10) << "most blocks stand still between reads";
    const QString log = logText();
    EXPECT_FALSE(log.contains(u("Устройство недоступно.")));
    EXPECT_FALSE(log.contains(u("Прервана попытка")));
}

// The simulator sends the 13-byte reply in pieces of 3 and 10 bytes, then of 3 bytes each:
// the receive assembles them, logging every piece and the incomplete reply until the last.
TEST_F(SerialFormTest, ReplySplitIntoPiecesIsAssembled)
{
    FrameProbe &f = showOnPty(1500);
    const QList<int> expected = sim.registers(0, 4);
    struct Case {
        const char *rule;
        int firstPiece;
        int pieceCount;
    } cases[] = {
        {"\"pieces\": [3, 10]", 3, 2},
        {"\"chunk\": 3", 3, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        ASSERT_EQ(sim.command(QStringLiteral("fault {\"action\": \"split\", %1, \"pause_ms\": 120, "
                                             "\"link\": \"rtu\", \"times\": 1}")
                                  .arg(QLatin1String(c.rule))),
            QStringLiteral("ok fault added"));
        const qsizetype from = logText().size();
        manualRead(f, 0, 4);
        EXPECT_EQ(f.debugPage().Memo4->toPlainText().split('\n'), memoOf(0, expected));
        const QStringList log = logLinesSince(from);
        const QStringList pieces = withPrefix(log, kReceived);
        // Pieces are apart long enough to come one by one; a busy machine may join some.
        ASSERT_GE(pieces.size(), 2);
        EXPECT_LE(pieces.size(), c.pieceCount);
        EXPECT_EQ(pieces.first().size() % (c.firstPiece * 3), 0) << "whole pieces";
        EXPECT_EQ(pieces.join(QString()).size(), 13 * 3);  // "XXh" per byte
        EXPECT_EQ(log.count(kIncomplete), pieces.size() - 1);
        EXPECT_EQ(log.count(kComplete), 1);
        EXPECT_GT(log.indexOf(kComplete), log.lastIndexOf(kIncomplete));
        EXPECT_EQ(log.count(kTry), 1);
        EXPECT_TRUE(log.contains(kReadDone));
        sim.command(QStringLiteral("faults clear"));
    }
}

TEST_F(SerialFormTest, ExceptionReplyIsLoggedShownInRedAndRetried)
{
    FrameProbe &f = showOnPty();
    const QList<int> expected = sim.registers(0, 4);
    ASSERT_EQ(sim.command(QStringLiteral("fault {\"action\": \"exception\", \"code\": 2, \"times\": 1}")),
        QStringLiteral("ok fault added"));
    manualRead(f, 0, 4);
    const QString exception =
        u("Пришло сообщение об ошибке команды Modbus. Код ошибки = 2: неправильный адрес данных в запросе.");
    const QStringList log = logLinesSince(0);
    EXPECT_EQ(log.count(exception), 1);
    EXPECT_TRUE(redTexts.contains(exception));
    EXPECT_EQ(log.count(attemptLine(1, kRejected)), 1);
    EXPECT_LT(log.indexOf(exception), log.indexOf(attemptLine(1, kRejected)));
    EXPECT_EQ(log.count(kTry), 2);
    EXPECT_TRUE(log.contains(kReadDone));
    EXPECT_EQ(f.debugPage().Memo4->toPlainText().split('\n'), memoOf(0, expected));
}

TEST_F(SerialFormTest, ReplyWithABadChecksumIsRejectedAndRetried)
{
    FrameProbe &f = showOnPty();
    const QList<int> expected = sim.registers(0, 4);
    ASSERT_EQ(sim.command(QStringLiteral("fault {\"action\": \"bad_crc\", \"link\": \"rtu\", \"times\": 1}")),
        QStringLiteral("ok fault added"));
    manualRead(f, 0, 4);
    const QStringList log = logLinesSince(0);
    EXPECT_EQ(log.count(u("Возвращено неправильное значение контрольной суммы.")), 1);
    EXPECT_EQ(log.count(attemptLine(1, kRejected)), 1);
    EXPECT_EQ(log.count(kTry), 2);
    EXPECT_TRUE(log.contains(kReadDone));
    EXPECT_EQ(f.debugPage().Memo4->toPlainText().split('\n'), memoOf(0, expected));
    EXPECT_TRUE(f.engine().deviceAnswering());
}

TEST_F(SerialFormTest, SilentDeviceGivesThreeNumberedTimeoutsAndTheFailure)
{
    const int timeoutMs = 400;
    FrameProbe &f = showOnPty(timeoutMs);
    ASSERT_EQ(sim.command(QStringLiteral("silent on")), QStringLiteral("ok silent on"));
    QElapsedTimer clock;
    clock.start();
    manualRead(f, 0, 4);
    EXPECT_GE(clock.elapsed(), 3 * timeoutMs);
    const QStringList log = logLinesSince(0);
    EXPECT_EQ(log.count(kTry), 3);
    qsizetype previous = -1;
    for (int n = 1; n <= 3; ++n) {
        const qsizetype at = log.indexOf(attemptLine(n, kTimedOut));
        EXPECT_GT(at, previous) << n;
        previous = at;
    }
    const QString failure = u("Прервана команда ") + kGroupRead + u(". Устройство недоступно.");
    EXPECT_GT(log.indexOf(u("Произошла ошибка при установлении связи с устройством.")), previous);
    EXPECT_GT(log.indexOf(failure), previous);
    EXPECT_EQ(f.statusText(), failure);
    EXPECT_TRUE(f.statusIsRed());
    EXPECT_FALSE(f.engine().deviceAnswering());
    EXPECT_TRUE(f.debugPage().Memo4->toPlainText().isEmpty());
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
    EXPECT_FALSE(dlg.wasShown(u("Ошибка связи"), u("Ошибка получения данных. Устройство не отвечает.")))
        << "only during a batch operation";
}

// During a device selection's poll the window says so in a box when the device is silent.
TEST_F(SerialFormTest, SilentDeviceDuringABatchOperationGetsTheConnectionErrorBox)
{
    TForm1 &f = showOnPty(100, {}, true);
    ASSERT_EQ(sim.command(QStringLiteral("silent on")), QStringLiteral("ok silent on"));
    manualRead(f, 0, 4);
    EXPECT_TRUE(dlg.wasShown(u("Ошибка связи"), u("Ошибка получения данных. Устройство не отвечает.")));
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy()) << "released after the box";
}

// The port events say what happened in the status bar and, unless a batch operation owns the
// progress window, in the log; a closed port holds the serial link and breaks a wait.
TEST_F(SerialFormTest, OpenPortProcTogglesThePortAndThePortEventsReportIt)
{
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        FrameProbe &f = showOnPty(600, {}, batch);
        const QString opened = u("COM-порт ") + pty + u(" успешно открыт.");
        const QString closed = u("COM-порт ") + pty + u(" успешно закрыт.");
        EXPECT_EQ(f.statusText(), u(" COM-порт ") + pty + u(" открыт"));
        EXPECT_FALSE(f.statusIsRed());
        EXPECT_FALSE(f.engine().serialLinkBusy());
        EXPECT_EQ(logLinesSince(0).count(opened), batch ? 0 : 1);

        f.engine().clearBreak();
        f.OpenPortProc();
        EXPECT_FALSE(f.CommPort1->Open());
        EXPECT_EQ(f.statusText(), u(" COM-порт ") + pty + u(" закрыт"));
        EXPECT_TRUE(f.engine().breakRequested());
        EXPECT_TRUE(f.engine().serialLinkBusy());
        const QStringList log = logLinesSince(0);
        EXPECT_EQ(log.count(closed), batch ? 0 : 1);
        if (!batch) {
            const qsizetype at = log.indexOf(closed);
            EXPECT_TRUE(log.value(at - 1).startsWith(u("Время и дата: ")));
            EXPECT_EQ(log.value(at + 1), QString());
        }

        // Reopened with the dialog's speed and parity; a call while one runs does nothing.
        TForm2::selectItem(f.Form2->Speed, QStringLiteral("9600"));
        f.Form2->P_Even->setChecked(true);
        f.serialPort().OpenPortAllowed = false;
        f.OpenPortProc();
        EXPECT_FALSE(f.CommPort1->Open());
        f.serialPort().OpenPortAllowed = true;
        f.OpenPortProc();
        EXPECT_TRUE(f.CommPort1->Open());
        EXPECT_EQ(f.CommPort1->GetBaud(), 9600);
        EXPECT_EQ(f.CommPort1->Parity(), paEven);
        EXPECT_EQ(f.CommPort1->portName(), pty);
        EXPECT_FALSE(f.engine().serialLinkBusy());
        form.reset();
    }
}

// The rate and parity of the settings file reach the port at show; it always gets 8 data bits
// and one stop bit, and a rate it does not know leaves it at 38400.
TEST_F(SerialFormTest, StoredLineSettingsReachThePortAtShow)
{
    struct Case {
        int baud, parity, bits, stopBits;
        int portBaud;
        TParity portParity;
    };
    const Case cases[] = {
        {9600, 1, 7, 2, 9600, paEven},
        {115200, 0, 5, 15, 115200, paOdd},
        {12345, 2, 8, 1, 38400, paNone},
        {-1, 7, 8, 1, 38400, paNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.baud);
        writeIni(QStringLiteral("[ComPort Parameters]\r\nBaud=%1\r\nParity=%2\r\nBits=%3\r\nStopBits=%4\r\n")
                     .arg(c.baud)
                     .arg(c.parity)
                     .arg(c.bits)
                     .arg(c.stopBits));
        FrameProbe &f = make();
        f.FormShow();
        EXPECT_EQ(f.CommPort1->GetBaud(), c.portBaud);
        EXPECT_EQ(f.CommPort1->Parity(), c.portParity);
        EXPECT_EQ(f.CommPort1->DataBits(), 8);
        EXPECT_EQ(f.CommPort1->StopBits(), sb1_0);
        EXPECT_FALSE(f.CommPort1->Open());
        form.reset();
    }
    EXPECT_TRUE(dlg.shown.isEmpty()) << "no warning of the component";
}

TEST_F(SerialFormTest, PortThatCannotBeOpenedStaysClosedWithTheComponentsMessage)
{
    const QString missing = pathOf("no-such-tty");
    writeIni(QStringLiteral("[ComPort Parameters]\r\nExtraPorts=%1\r\nPortPath=%1\r\n").arg(missing));
    FrameProbe &f = make();
    f.FormShow();
    ASSERT_EQ(f.Form2->PortNumberComboBox->currentText(), missing);
    f.engine().setBatchOperationActive(false);
    f.OpenPortProc();
    EXPECT_FALSE(f.CommPort1->Open());
    EXPECT_TRUE(dlg.wasShown(QStringLiteral("COM port error"), QStringLiteral("Can't open COM port")));
    EXPECT_FALSE(f.statusText().contains(u("открыт")));
    EXPECT_TRUE(f.serialPort().OpenPortAllowed);
}

// The list is the system's serial devices followed by the extra paths of the settings file;
// the chosen path and the extra paths are written back and chosen again at the next start.
TEST_F(SerialFormTest, PortListHoldsTheExtraPathsAndTheChoiceSurvivesARestart)
{
    const QString a = pathOf("ttyA"), b = pathOf("ttyB");
    writeIni(
        QStringLiteral("[ComPort Parameters]\r\nComNumber=3\r\nExtraPorts= %1 ; %2 ;%1;;\r\nPortPath=%2\r\n")
            .arg(a, b));
    FrameProbe &f = make();
    f.FormShow();
    QStringList items;
    for (int i = 0; i < f.Form2->PortNumberComboBox->count(); ++i)
        items << f.Form2->PortNumberComboBox->itemText(i);
    EXPECT_EQ(items, systemSerialPorts() + (QStringList {a, b}));
    EXPECT_EQ(f.Form2->PortNumberComboBox->currentText(), b);
    EXPECT_EQ(f.CommPort1->portName(), b);
    EXPECT_FALSE(f.CommPort1->Open()) << "show does not open the port";
    f.close();

    IniFile ini;
    ini.load(iniPath());
    EXPECT_EQ(ini.readString("ComPort Parameters", "PortPath", QString()), b);
    EXPECT_EQ(ini.readString("ComPort Parameters", "ExtraPorts", QString()), a + ';' + b);
    EXPECT_EQ(ini.readInteger("ComPort Parameters", "ComNumber", -1), 1) << "not a numbered port";
    form.reset();

    TForm1 &g = make();
    g.FormShow();
    EXPECT_EQ(g.Form2->PortNumberComboBox->currentText(), b);
    EXPECT_EQ(g.CommPort1->devicePath(), b);
}

// What the COM-port dialog uses: the list again with the port's item selected, and a switch
// to the chosen port only when it is another one.
TEST_F(SerialFormTest, DialogListSelectsThePortsItemAndAnotherChoiceSwitchesThePort)
{
    FrameProbe &f = showOnPty();
    const QString missing = pathOf("no-such-tty");
    f.state.comPort.ExtraPorts = QStringList {missing, pty};
    f.fillPortNumberComboBox();
    QComboBox *box = f.Form2->PortNumberComboBox;
    EXPECT_EQ(box->count(), systemSerialPorts().size() + 2);
    EXPECT_EQ(box->currentText(), pty);

    const QString opened = u("COM-порт ") + pty + u(" успешно открыт.");
    const QString closed = u("COM-порт ") + pty + u(" успешно закрыт.");
    f.changePortToDialogChoice();  // the same port: left open
    EXPECT_TRUE(f.CommPort1->Open());
    EXPECT_EQ(logLinesSince(0).count(closed), 0);

    box->setCurrentIndex(box->findText(missing));
    f.changePortToDialogChoice();
    EXPECT_FALSE(f.CommPort1->Open());
    EXPECT_EQ(f.CommPort1->portName(), missing);
    EXPECT_EQ(logLinesSince(0).count(closed), 1);
    EXPECT_TRUE(dlg.wasShown(QStringLiteral("COM port error"), QStringLiteral("Can't open COM port")));

    box->setCurrentIndex(box->findText(pty));
    f.changePortToDialogChoice();
    EXPECT_TRUE(f.CommPort1->Open());
    EXPECT_EQ(logLinesSince(0).count(opened), 2);
    manualRead(f, 0, 1);
    EXPECT_EQ(f.debugPage().Memo4->toPlainText().split('\n'), memoOf(0, sim.registers(0, 1)));

    // A port that is not listed: the first item; no ports at all: nothing selected.
    f.state.comPort.ExtraPorts = QStringList {missing};
    f.fillPortNumberComboBox();
    EXPECT_EQ(box->currentIndex(), 0);
    withoutSystemPorts(f);
    f.state.comPort.ExtraPorts.clear();
    f.fillPortNumberComboBox();
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(box->currentIndex(), -1);
}

TEST_F(SerialFormTest, ClosingTheProgramWhileASerialRequestWaitsEndsItAndClosesThePort)
{
    FrameProbe &f = showOnPty(10000);
    ASSERT_EQ(sim.command(QStringLiteral("silent on")), QStringLiteral("ok silent on"));
    QTimer::singleShot(300, &f, [&f] { f.close(); });
    manualRead(f, 0, 4);
    // Ended by the close, not by the time-out: no try counted as unanswered.
    EXPECT_TRUE(logLinesSince(0).filter(u(kTimedOut)).isEmpty());
    EXPECT_TRUE(f.engine().isClosing());
    EXPECT_FALSE(f.CommPort1->Open());
    EXPECT_TRUE(f.debugPage().Memo4->toPlainText().isEmpty());
    const QStringList log = logLinesSince(0);
    const qsizetype interrupted = log.indexOf(
        u("Выполнение команды ") + kGroupRead + u(" было прервано в связи с завершением работы программы."));
    ASSERT_GE(interrupted, 0);
    EXPECT_GT(log.indexOf(u("COM-порт ") + pty + u(" успешно закрыт.")), interrupted);
    EXPECT_FALSE(f.protocol().isOpen());
    IniFile ini;
    ini.load(iniPath());
    EXPECT_EQ(ini.readString("ComPort Parameters", "PortPath", QString()), pty);
    // Nothing new starts after the close.
    f.KTZRPNDoModbusCommandButtonClick();
    EXPECT_FALSE(f.CommPort1->Open());
}

TEST_F(SerialFormTest, PortClosedDuringAWaitEndsTheRequestAsInterrupted)
{
    FrameProbe &f = showOnPty(10000);
    ASSERT_EQ(sim.command(QStringLiteral("silent on")), QStringLiteral("ok silent on"));
    QTimer::singleShot(300, &f, [&f] { f.OpenPortProc(); });
    manualRead(f, 0, 4);
    // Ended by the close, not by the time-out: no try counted as unanswered.
    EXPECT_TRUE(logLinesSince(0).filter(u(kTimedOut)).isEmpty());
    EXPECT_FALSE(f.CommPort1->Open());
    EXPECT_FALSE(f.engine().isClosing());
    const QString interrupted = u("Прервана команда ") + kGroupRead + u(".");
    EXPECT_EQ(f.statusText(), interrupted);
    const QStringList log = logLinesSince(0);
    const qsizetype at = log.indexOf(interrupted);
    ASSERT_GE(at, 0);
    EXPECT_EQ(log.value(at + 1), QString());
    EXPECT_GT(at, log.indexOf(u("COM-порт ") + pty + u(" успешно закрыт.")));
    EXPECT_EQ(log.count(kTry), 1);
    EXPECT_TRUE(f.debugPage().Memo4->toPlainText().isEmpty());
}
}  // namespace
