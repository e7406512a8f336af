// The debugging page "Протокол черновой": the manual register command and the socket buttons.
#include "app/mainform.h"

#include "app/form_helpers.h"
#include "app/manual_command_input.h"
#include "frame/device_operation.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Captions shared by the success and error message boxes of the socket buttons and the
// service-code reaction.
const QString kSuccessCaption = QStringLiteral("Успешное выполнение");
const QString kErrorCaption = QStringLiteral("Ошибка");

// One row of the service-code table: the exact Edit5 text that triggers it, which workstation
// journals to clear, and the success text shown afterwards.
struct ServiceCode {
    const char *value;                             // Edit5 of the write to register 1000
    bool events, archive, switches, oscillograms;  // what the workstation clears
    const char *text;
};
// Edit5 is compared with `value` as whole text, trailing semicolon included, so "256;" matches but
// "256" or " 256;" does not. Rows with all four flags false only show their message.
const ServiceCode kServiceCodes[] = {
    {"256;", true, false, false, false, "Очистка журнала событий устройства КТЗ-РПН выполнена успешно."},
    {"257;", false, true, false, false, "Очистка журнала измерений устройства КТЗ-РПН выполнена успешно."},
    {"258;", false, false, true, false, "Очистка журнала переключений устройства КТЗ-РПН выполнена успешно."},
    {"259;", true, true, true, true, "Очистка всех данных устройства КТЗ-РПН выполнена успешно."},
    {"260;", false, false, false, false,
        "Установка конфигурации по умолчанию устройства КТЗ-РПН выполнена успешно."},
    {"261;", false, false, false, false,
        "Калибровка токов на 500 А для устройства КТЗ-РПН выполнена успешно."},
    {"262;", false, false, false, false,
        "Калибровка токов на 2000 А для устройства КТЗ-РПН выполнена успешно."},
    {"263;", false, false, false, true, "Очистка осциллограмм устройства КТЗ-РПН выполнена успешно."},
};

// Calls a hook only when one is set, so a clear hook nobody connected is skipped silently.
void run(const std::function<void()> &f)
{
    if (f) f();
}
}  // namespace

// Fills the Debug page with the five manual-command fields and the output memo. The defaults are
// address 1, function 3, start register 100 and count 4. The first button grid sits under the
// memo. The second grid goes on the Debug2 page, with a stretch below it so its buttons stay at
// the top.
void TForm1::buildDebugPage()
{
    QWidget *p = page(MainPage::Debug);
    Edit1 = Named(new QLineEdit(QStringLiteral("1")), "Edit1");
    Edit2 = Named(new QLineEdit(QStringLiteral("3")), "Edit2");
    Edit3 = Named(new QLineEdit(QStringLiteral("100")), "Edit3");
    Edit4 = Named(new QLineEdit(QStringLiteral("4")), "Edit4");
    Edit5 = Named(new QLineEdit, "Edit5");
    Memo4 = Named(new QPlainTextEdit, "Memo4");
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Адрес устройства"), Edit1);
    fields->addRow(QStringLiteral("Номер команды"), Edit2);
    fields->addRow(QStringLiteral("Начальный регистр"), Edit3);
    fields->addRow(QStringLiteral("Количество регистров"), Edit4);
    fields->addRow(QStringLiteral("Значения"), Edit5);

    debugButtons_[0] = new QGridLayout;
    debugButtons_[1] = new QGridLayout;
    auto *l = new QVBoxLayout(p);
    l->addLayout(fields);
    l->addWidget(Memo4, 1);
    l->addLayout(debugButtons_[0]);
    auto *l2 = new QVBoxLayout(page(MainPage::Debug2));
    l2->addLayout(debugButtons_[1]);
    l2->addStretch(1);

    KTZRPNDoModbusCommandButton = addDebugButton(MainPage::Debug, "KTZRPNDoModbusCommandButton",
        QStringLiteral("Послать команду Modbus"), [this] { KTZRPNDoModbusCommandButtonClick(); });
    KTZRPNOpenSocketButton = addDebugButton(MainPage::Debug, "KTZRPNOpenSocketButton",
        QStringLiteral("Подключиться"), [this] { KTZRPNOpenSocketButtonClick(); });
    KTZRPNCloseSocketButton = addDebugButton(MainPage::Debug, "KTZRPNCloseSocketButton",
        QStringLiteral("Отключиться"), [this] { KTZRPNCloseSocketButtonClick(); });
    KTZRPNRequestBreakButton = addDebugButton(MainPage::Debug, "KTZRPNRequestBreakButton",
        QStringLiteral("Прервать опрос устройства"), [this] { KTZRPNRequestBreakButtonClick(); });
}

void TForm1::KTZRPNDoModbusCommandButtonClick()
{
    // A busy link or a closing program: nothing starts.
    if (engine_.linkBusy() || engine_.IsClosing) return;
    // Both the error text and the parsed command are computed from the same five fields. The
    // message below needs the text, and the command is needed to run.
    const QString inputError =
        ManualCommandInputError(Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(), Edit5->text());
    const std::optional<ManualCommand> cmd =
        ParseManualCommand(Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(), Edit5->text());
    // A non-empty input error is shown as it is. A parse that fails without one falls back to the
    // generic "parameters set wrongly" text.
    if (!inputError.isEmpty() || !cmd) {
        showMessage(QStringLiteral("Ошибка ввода данных"),
            inputError.isEmpty() ? QStringLiteral("Параметры команды Modbus заданы неверно!") : inputError,
            DialogIcon::Error);
        return;
    }
    // Only function 16 counts as a write. Any other parsed function takes the read path, with read
    // texts and memo output.
    const bool write = cmd->function == 16;
    DeviceOperation op(engine_, state.QuietMode,
        write ? QStringLiteral("Идет запись данных группы регистров устройства КТЗ-РПН.")
              : QStringLiteral("Идет получение данных группы регистров устройства КТЗ-РПН."));
    // If the operation did not start, nothing was changed, so the handler returns before touching
    // the engine's reply state.
    if (!op.started()) return;
    // The predicate is never true, so this only waits out the given timeout of 100. Closing is
    // checked again right after.
    engine_.waitUntil([] { return false; }, 100);
    if (engine_.IsClosing) return;
    // The break flag and the reply counters are cleared before the command, so stale values from
    // an earlier exchange cannot end or fail this one.
    engine_.BreakRequested = false;
    engine_.ReplyComplete = false;
    engine_.ReplyBytesReceived = 0;
    engine_.ReplyStatus = ReplyStatus::Waiting;
    QStringList memo;
    // A failed command returns without `op.finish`, so neither success text is shown.
    if (!engine_.RunManualCommand(*cmd, state.CurrentDeviceAddress, &memo)) return;
    engine_.DeviceAnswering = true;
    // A write may be a service command, so the workstation mirrors it. A read prints the lines
    // RunManualCommand collected into Memo4.
    if (write)
        runServiceCodeReaction();
    else
        for (const QString &line : memo) Memo4->appendPlainText(line);
    if (write)
        op.finish(QStringLiteral("Запись данных группы регистров устройства КТЗ-РПН выполнена успешно."),
            QStringLiteral("Закончена запись данных группы регистров."));
    else
        op.finish(QStringLiteral("Чтение данных группы регистров устройства КТЗ-РПН выполнено успешно."),
            QStringLiteral("Закончено получение данных группы регистров."));
}

// A write of a service code to register 1000 of address 1: the device has run a service
// command, and the workstation clears what the device has cleared.
void TForm1::runServiceCodeReaction()
{
    // All four fields must match exactly as text, so "01" as the address or "0x10" as the function
    // skips the reaction.
    if (Edit1->text() != QLatin1String("1") || Edit2->text() != QLatin1String("16") ||
        Edit3->text() != QLatin1String("1000") || Edit4->text() != QLatin1String("1"))
        return;
    // The first row whose value equals Edit5 is applied and ends the loop. An unknown code shows
    // no service message.
    for (const ServiceCode &c : kServiceCodes) {
        if (Edit5->text() != QLatin1String(c.value)) continue;
        if (c.events) run(hooks.clearEventJournal);
        if (c.archive) run(hooks.clearArchiveJournal);
        if (c.switches) run(hooks.clearSwitchJournal);
        if (c.oscillograms) run(hooks.clearOscillograms);
        showMessage(kSuccessCaption, QString::fromUtf8(c.text), DialogIcon::Information);
        return;
    }
}

void TForm1::KTZRPNOpenSocketButtonClick()
{
    // A busy socket link or a closing program leaves the click without effect.
    if (engine_.SocketLinkBusy || engine_.IsClosing) return;
    if (engine_.socketConnected()) {
        showMessage(kErrorCaption, QStringLiteral("Сокет уже открыт!"), DialogIcon::Error);
        engine_.SocketLinkBusy = false;
        return;
    }
    // The operation is created with the quiet flag set, unlike the manual command, which passes
    // state.QuietMode.
    DeviceOperation op(engine_, true);
    if (!op.started()) return;
    const bool connected = engine_.connectSocket(
        state.CurrentIPAddress, static_cast<quint16>(state.settings.Port), SocketOpenTimeoutMs);
    // Checked after the connect call returns, so no message box opens while the program is
    // closing.
    if (engine_.IsClosing) return;
    if (connected)
        showMessage(kSuccessCaption,
            QStringLiteral("Соединение через сокет с устройством КТЗ-РПН успешно установлено."),
            DialogIcon::Information);
    else
        showMessage(
            kErrorCaption, QStringLiteral("Сокет не открывается. Устройство недоступно!"), DialogIcon::Error);
}

void TForm1::KTZRPNCloseSocketButtonClick()
{
    if (engine_.SocketLinkBusy || engine_.IsClosing) return;
    if (engine_.socketConnected()) {
        engine_.closeSocket();
        showMessage(kSuccessCaption,
            QStringLiteral("Соединение через сокет с устройством КТЗ-РПН успешно разъединено."),
            DialogIcon::Information);
    } else {
        showMessage(kErrorCaption, QStringLiteral("Сокет уже закрыт!"), DialogIcon::Error);
    }
    // The socket busy flag is cleared on both branches, whether a socket was closed or was already
    // closed.
    engine_.SocketLinkBusy = false;
}

void TForm1::KTZRPNRequestBreakButtonClick()
{
    // Needs no guard against a busy link, unlike the other buttons, since its job is to interrupt
    // a running poll.
    engine_.RequestBreakProc();
}
