// The debugging page: the manual register command (input checks, busy link, a real exchange
// with the simulator, the service-code reactions) and the socket buttons.
#include "app/debug_page_controller.h"
#include "frame/link_busy_flags.h"
#include "mainform_fixture.h"
#include "modbus/command_table.h"
#include "tests/support/sim_child.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTcpServer>

namespace {

// The fixture adds two things: a form built with exchange logging, and a way to aim the selected
// device at a running simulator over TCP.
class DebugPageTest : public MainFormTest
{
protected:
    FrameProbe &makeLogging()
    {
        // The settings are written before make(), so the form is built with the protocol log on, a
        // response timeout of 300 and a single try. An empty logfile.txt is written first.
        writeIni(QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"
                                "[Device Parameters]\r\nRespondWaitingTimeout=300\r\nNumberOfTryouts=1\r\n"
                                "[Ethernet Parameters]\r\nMaskByte0=127\r\nMaskByte1=0\r\nMaskByte2=0\r\n"));
        writeCp1251(pathOf("logfile.txt"), QString());
        FrameProbe &f = make();
        f.FormShow();
        // Batch operation is cleared after FormShow, so every later click runs with it inactive.
        f.engine().setBatchOperationActive(false);
        return f;
    }
    // Fills the five fields in the order the cases use them: device address, function code, first
    // register, register count, and the values to write, separated by semicolons.
    static void fill(
        TForm1 &f, const char *e1, const char *e2, const char *e3, const char *e4, const char *e5)
    {
        f.debugPage().Edit1->setText(QString::fromUtf8(e1));
        f.debugPage().Edit2->setText(QString::fromUtf8(e2));
        f.debugPage().Edit3->setText(QString::fromUtf8(e3));
        f.debugPage().Edit4->setText(QString::fromUtf8(e4));
        f.debugPage().Edit5->setText(QString::fromUtf8(e5));
    }
    // A selected Ethernet device on the simulator.
    void selectSimDevice(TForm1 &f, SimChild &sim)
    {
        // If the simulator fails to start, ASSERT returns from this helper only, and the caller
        // goes on with no device set up.
        ASSERT_TRUE(sim.startTcp());
        // Device index 1 is the selected entry. The table entry, the current address and IP, and
        // the port all agree, so a command reaches the simulator whichever of them the form reads.
        f.state.DeviceCount = 1;
        f.state.SelectedDeviceIndex = 1;
        f.state.DeviceTable[1].IPAddress = QStringLiteral("127.0.0.1");
        f.state.DeviceTable[1].DeviceTitle = QStringLiteral("127.0.0.1 (КТЗ-РПН)");
        f.state.DeviceTable[1].Address = 1;
        f.state.CurrentIPAddress = QStringLiteral("127.0.0.1");
        f.state.CurrentDeviceAddress = 1;
        f.state.settings.Port = sim.port();
        f.engine().setUseTcp(true);
        // The engine's socket is opened here, with a limit of 3000, so the button clicks find the
        // link already open.
        ASSERT_TRUE(f.engine().connectSocket(QStringLiteral("127.0.0.1"), sim.port(), 3000));
    }
};

// Each case breaks one input rule. The dialog must name that rule, and the engine must stay as it
// was: command type 0 and neither link busy.
TEST_F(DebugPageTest, ManualCommandRefusesBadInputAndSendsNothing)
{
    struct Case {
        const char *e1, *e2, *e3, *e4, *e5, *fragment;
    };
    // Reading (function 3) allows 1 to 125 registers, writing (function 16) at most 123. A write
    // needs exactly as many values as the count, so a count of 2 with one value fails, and so does
    // a count of 1 with two values. Each value must be an integer from -32768 to 65535.
    const Case cases[] = {
        {"x", "3", "100", "4", "", "адреса устройства"},
        {"1", "4", "100", "4", "", "3 (чтение регистров) или 16"},
        {"1", "", "100", "4", "", "3 (чтение регистров) или 16"},
        {"1", "3", "-1", "4", "", "от 0 до 65535"},
        {"1", "3", "65536", "4", "", "от 0 до 65535"},
        {"1", "3", "100", "0", "", "от 1 до 125"},
        {"1", "3", "100", "126", "", "от 1 до 125"},
        {"1", "16", "100", "124", "", "от 1 до 123"},
        {"1", "16", "1000", "2", "257;", "должно быть равно количеству регистров (2)"},
        {"1", "16", "1000", "1", "257;258;", "должно быть равно количеству регистров (1)"},
        {"1", "16", "1000", "1", "abc;", "значения регистра должно быть задано целое число"},
        {"1", "16", "1000", "1", "70000;", "от -32768 до 65535"},
    };
    FrameProbe &f = makeLogging();
    for (const Case &c : cases) {
        // dlg is cleared for each case, so exactly one message can be counted for this input.
        dlg.clear();
        fill(f, c.e1, c.e2, c.e3, c.e4, c.e5);
        f.KTZRPNDoModbusCommandButtonClick();
        // ASSERT stops here rather than letting the next line index an empty list.
        ASSERT_EQ(dlg.shown.size(), 1) << c.e2 << " " << c.e4 << " " << c.e5;
        EXPECT_EQ(dlg.shown[0].caption, QStringLiteral("Ошибка ввода данных"));
        EXPECT_TRUE(dlg.shown[0].text.contains(QString::fromUtf8(c.fragment)))
            << dlg.shown[0].text.toStdString();
        EXPECT_EQ(f.engine().currentCommandType(), 0);
        EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
    }
    // None of the cases reached the point where the log announces a running command.
    EXPECT_FALSE(logText().contains(QStringLiteral("Выполняется команда")));
}

// With the socket link marked busy on a TCP setup, the click returns with no dialog, even for
// input that would otherwise be refused.
TEST_F(DebugPageTest, ManualCommandOnABusyLinkReturnsSilently)
{
    FrameProbe &f = makeLogging();
    f.engine().setUseTcp(true);
    LinkBusyFlags::set(f.engine(), BusyLinks::Socket, true);
    fill(f, "1", "3", "100", "4", "");
    f.KTZRPNDoModbusCommandButtonClick();
    fill(f, "x", "3", "100", "4", "");  // even bad input: the busy test comes first
    f.KTZRPNDoModbusCommandButtonClick();
    // Neither click showed a dialog or set a command type. The busy flag set by the test is still
    // there, and the serial flag stayed clear.
    EXPECT_TRUE(dlg.shown.isEmpty());
    EXPECT_EQ(f.engine().currentCommandType(), 0);
    EXPECT_TRUE(f.engine().socketLinkBusy());
    EXPECT_FALSE(f.engine().serialLinkBusy());
}

// Reads four registers from register 0. The reply carries 8 bytes, two per register, and the memo
// lists each register's content.
TEST_F(DebugPageTest, ManualReadShowsTheRegistersOfTheSimulator)
{
    FrameProbe &f = makeLogging();
    SimChild sim;
    selectSimDevice(f, sim);
    fill(f, "1", "3", "0", "4", "");
    f.KTZRPNDoModbusCommandButtonClick();
    const QString memo = f.debugPage().Memo4->toPlainText();
    EXPECT_TRUE(memo.startsWith(QStringLiteral("Пришел ответ на команду чтения регистров протокола Modbus")))
        << memo.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Количество байт = 8")));
    EXPECT_TRUE(memo.contains(QStringLiteral("Содержимое 0-го регистра = 9")));  // a КТЗ-РПН controller
    EXPECT_TRUE(memo.contains(QStringLiteral("Содержимое 3-го регистра = ")));
    EXPECT_EQ(f.statusText(), QStringLiteral("Закончено получение данных группы регистров."));
    EXPECT_FALSE(f.statusIsRed());
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
    // The success entry ends with two CRLF pairs, so it is followed by an empty line in the log.
    EXPECT_TRUE(logText().contains(
        QStringLiteral("Чтение данных группы регистров устройства КТЗ-РПН выполнено успешно.\r\n\r\n")));
}

// Writing one value to register 1000 is a service command. Each code must show its own success
// dialog, and deviceDataCleared must name the stores the device emptied.
TEST_F(DebugPageTest, ServiceCodeWriteClearsWhatTheDeviceCleared)
{
    struct Case {
        const char *value, *text;
        const char *cleared;  // events, archive, switches, oscillograms
    };
    // 259 clears all four stores, while 261 must report none.
    const Case cases[] = {
        {"256;", "Очистка журнала событий устройства КТЗ-РПН выполнена успешно.", "E"},
        {"257;", "Очистка журнала измерений устройства КТЗ-РПН выполнена успешно.", "A"},
        {"258;", "Очистка журнала переключений устройства КТЗ-РПН выполнена успешно.", "S"},
        {"259;", "Очистка всех данных устройства КТЗ-РПН выполнена успешно.", "EASO"},
        {"261;", "Калибровка токов на 500 А для устройства КТЗ-РПН выполнена успешно.", ""},
        {"263;", "Очистка осциллограмм устройства КТЗ-РПН выполнена успешно.", "O"},
    };
    FrameProbe &f = makeLogging();
    SimChild sim;
    selectSimDevice(f, sim);
    QString cleared;
    // The slot turns the signal's four flags into letters in a fixed order, so the expected
    // strings compare whole.
    QObject::connect(
        &f.debugPage(), &DebugPageController::deviceDataCleared, [&](const DeviceDataCleared &c) {
            cleared = QString(c.events ? "E" : "") + (c.archive ? "A" : "") + (c.switches ? "S" : "") +
                (c.oscillograms ? "O" : "");
        });
    for (const Case &c : cases) {
        dlg.clear();
        // cleared is reset for each case, so the empty expectation for 261 holds whether its
        // signal comes with no flags or not at all.
        cleared.clear();
        fill(f, "1", "16", "1000", "1", c.value);
        f.KTZRPNDoModbusCommandButtonClick();
        EXPECT_TRUE(dlg.wasShown(QStringLiteral("Успешное выполнение"), QString::fromUtf8(c.text)))
            << c.value;
        EXPECT_EQ(f.statusText(), QStringLiteral("Закончена запись данных группы регистров."));
        EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
        EXPECT_EQ(cleared, QString::fromLatin1(c.cleared)) << c.value;
    }
    // The same write to another register is no service command.
    dlg.clear();
    // Register 1001 with the value 263 is an ordinary write: no dialog, only the generic success
    // entry in the log.
    fill(f, "1", "16", "1001", "1", "263;");
    f.KTZRPNDoModbusCommandButtonClick();
    EXPECT_TRUE(dlg.shown.isEmpty());
    EXPECT_TRUE(logText().contains(
        QStringLiteral("Запись данных группы регистров устройства КТЗ-РПН выполнена успешно.")));
}

TEST_F(DebugPageTest, ManualCommandWithoutAnswerLeavesTheLinkFree)
{
    FrameProbe &f = makeLogging();
    // Without a connected socket the command fails before any exchange. The status turns red, the
    // memo stays empty and neither link is left busy.
    f.engine().setUseTcp(true);  // no connection: the engine refuses at once
    fill(f, "1", "3", "0", "4", "");
    f.KTZRPNDoModbusCommandButtonClick();
    EXPECT_TRUE(f.statusIsRed());
    EXPECT_TRUE(f.debugPage().Memo4->toPlainText().isEmpty());
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
}

TEST_F(DebugPageTest, SocketButtonsOpenAndCloseTheConnection)
{
    FrameProbe &f = makeLogging();
    // Only a listening port is needed: the test never reads from or writes to the server.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    f.state.CurrentIPAddress = QStringLiteral("127.0.0.1");
    f.state.settings.Port = server.serverPort();

    f.KTZRPNOpenSocketButtonClick();
    EXPECT_TRUE(dlg.wasShown(QStringLiteral("Успешное выполнение"),
        QStringLiteral("Соединение через сокет с устройством КТЗ-РПН успешно установлено.")));
    EXPECT_TRUE(f.engine().socketConnected());
    // dlg is not cleared between these clicks, so each wasShown searches every dialog shown so
    // far. The distinct texts keep the checks apart.
    f.KTZRPNOpenSocketButtonClick();
    EXPECT_TRUE(dlg.wasShown(QStringLiteral("Ошибка"), QStringLiteral("Сокет уже открыт!")));
    f.KTZRPNCloseSocketButtonClick();
    EXPECT_TRUE(dlg.wasShown(QStringLiteral("Успешное выполнение"),
        QStringLiteral("Соединение через сокет с устройством КТЗ-РПН успешно разъединено.")));
    EXPECT_FALSE(f.engine().socketConnected());
    f.KTZRPNCloseSocketButtonClick();
    EXPECT_TRUE(dlg.wasShown(QStringLiteral("Ошибка"), QStringLiteral("Сокет уже закрыт!")));
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());

    // Nobody listening any more.
    server.close();
    dlg.clear();
    // With the listener closed the connection is refused, and the open button reports the device
    // as unreachable.
    f.KTZRPNOpenSocketButtonClick();
    EXPECT_TRUE(dlg.wasShown(
        QStringLiteral("Ошибка"), QStringLiteral("Сокет не открывается. Устройство недоступно!")));

    // A busy socket link: nothing happens.
    dlg.clear();
    // With the socket flag set by hand, both buttons return before showing anything.
    LinkBusyFlags::set(f.engine(), BusyLinks::Socket, true);
    f.KTZRPNOpenSocketButtonClick();
    f.KTZRPNCloseSocketButtonClick();
    EXPECT_TRUE(dlg.shown.isEmpty());
}

TEST_F(DebugPageTest, LinkLossQuestionOffersReconnectionOrANewSurvey)
{
    // Timer1Timer is driven by hand. setSocketWasConnected(true) stands for a link that was up and
    // is now gone, and the answer queued in dlg chooses the branch.
    const QString question = QStringLiteral(
        "Произошел разрыв соединения с устройством. Возможно устройство было выключено. "
        "При нажатии кнопки \"ОК\" будет выполнена попытка снова открыть соединение для текущего устройства. "
        "При нажатии кнопки \"Отмена\" будет выполнен повторный опрос для определения подключенных "
        "устройств. "
        "Перед попыткой нового подключения убедитесь, что устройство включено и начальная загрузка "
        "выполнена!");
    FrameProbe &f = makeLogging();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    f.state.DeviceCount = 1;
    f.state.SelectedDeviceIndex = 1;
    f.state.DeviceTable[1].IPAddress = QStringLiteral("127.0.0.1");
    f.state.CurrentIPAddress = QStringLiteral("127.0.0.1");
    f.state.settings.Port = server.serverPort();

    // Cancel: a new survey.
    f.engine().setSocketWasConnected(true);
    // The queued Cancel answers the question dialog, and Cancel starts exactly one new survey,
    // counted in surveys.
    dlg.buttonAnswers.enqueue(DialogButton::Cancel);
    f.Timer1Timer();
    ASSERT_EQ(dlg.shown.size(), 1);
    EXPECT_EQ(dlg.shown[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(dlg.shown[0].text, question);
    EXPECT_EQ(dlg.shown[0].buttons, (QList<DialogButton> {DialogButton::Ok, DialogButton::Cancel}));
    EXPECT_EQ(f.surveys, 1);

    // No question again until the link was seen up.
    dlg.clear();
    // The was-connected flag is not set again, so this tick shows no dialog.
    f.Timer1Timer();
    EXPECT_TRUE(dlg.shown.isEmpty());

    // OK: the connection is opened again.
    f.engine().setSocketWasConnected(true);
    // The device is marked silent first, so the OK branch can be seen restoring it. After
    // reconnecting to the listening server, the socket is connected, the device is answering, the
    // flag is set again and Timer1 is running, with no extra survey.
    f.engine().setDeviceAnswering(false);
    dlg.buttonAnswers.enqueue(DialogButton::Ok);
    f.Timer1Timer();
    EXPECT_TRUE(f.engine().socketConnected());
    EXPECT_TRUE(f.engine().deviceAnswering());
    EXPECT_TRUE(f.engine().socketWasConnected());
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.surveys, 1);
}

TEST_F(DebugPageTest, PendingSurveyRunsAtTheNextTick)
{
    FrameProbe &f = makeLogging();
    // Timer1 is started first so that the tick can be seen stopping it once it runs the pending
    // survey and clears the flag.
    f.Timer1->start();
    f.state.SurveyPending = true;
    f.Timer1Timer();
    EXPECT_EQ(f.surveys, 1);
    EXPECT_FALSE(f.state.SurveyPending);
    EXPECT_FALSE(f.Timer1->isActive());
}
}  // namespace
