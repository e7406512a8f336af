// The debugging page "Протокол черновой": the manual register command and the socket buttons.
#include "app/debug_page_controller.h"

#include "app/manual_command_input.h"
#include "frame/debug_buttons.h"
#include "frame/device_operation.h"
#include "frame/link_busy_flags.h"
#include "frame/widgets.h"
#include "frame/workbench.h"
#include "modbus/request_engine.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kSuccessCaption = QStringLiteral("Успешное выполнение");
const QString kErrorCaption = QStringLiteral("Ошибка");

// One service command: the Edit5 text that runs it, the message shown afterwards and the copies to
// clear. Empty braces leave every flag false, so that command clears nothing.
struct ServiceCode {
    const char *value;  // Edit5 of the write to register 1000
    const char *text;
    DeviceDataCleared cleared;  // what the workstation clears after the device did
};
// Entries match Edit5 by exact text, trailing ";" included, so "256" without it matches no entry.
const ServiceCode kServiceCodes[] = {
    {"256;", "Очистка журнала событий устройства КТЗ-РПН выполнена успешно.", {true, false, false, false}},
    {"257;", "Очистка журнала измерений устройства КТЗ-РПН выполнена успешно.", {false, true, false, false}},
    {"258;", "Очистка журнала переключений устройства КТЗ-РПН выполнена успешно.",
        {false, false, true, false}},
    {"259;", "Очистка всех данных устройства КТЗ-РПН выполнена успешно.", {true, true, true, true}},
    {"260;", "Установка конфигурации по умолчанию устройства КТЗ-РПН выполнена успешно.", {}},
    {"261;", "Калибровка токов на 500 А для устройства КТЗ-РПН выполнена успешно.", {}},
    {"262;", "Калибровка токов на 2000 А для устройства КТЗ-РПН выполнена успешно.", {}},
    {"263;", "Очистка осциллограмм устройства КТЗ-РПН выполнена успешно.", {false, false, false, true}},
};
}  // namespace

DebugPageController::DebugPageController(Workbench &wb) : wb_(wb)
{
    setObjectName(QStringLiteral("DebugPageController"));
    // Everything is built on the workbench's Debug page. The fields start as address 1, function
    // 3, start register 100 and 4 registers.
    QWidget *p = wb.page(MainPage::Debug);
    Edit1 = named(new QLineEdit(QStringLiteral("1")), "Edit1");
    Edit2 = named(new QLineEdit(QStringLiteral("3")), "Edit2");
    Edit3 = named(new QLineEdit(QStringLiteral("100")), "Edit3");
    Edit4 = named(new QLineEdit(QStringLiteral("4")), "Edit4");
    Edit5 = named(new QLineEdit, "Edit5");
    Memo4 = named(new QPlainTextEdit, "Memo4");
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Адрес устройства"), Edit1);
    fields->addRow(QStringLiteral("Номер команды"), Edit2);
    fields->addRow(QStringLiteral("Начальный регистр"), Edit3);
    fields->addRow(QStringLiteral("Количество регистров"), Edit4);
    fields->addRow(QStringLiteral("Значения"), Edit5);
    auto *l = new QVBoxLayout(p);
    l->addLayout(fields);
    l->addWidget(Memo4, 1);

    // Each entry gives the member that receives the button, its object name, its UTF-8 caption and
    // its handler, so the loop below creates and connects all four buttons in the same way.
    const struct {
        QPushButton **button;
        const char *name;
        const char *caption;
        void (DebugPageController::*handler)();
    } buttons[] = {
        {&KTZRPNDoModbusCommandButton, "KTZRPNDoModbusCommandButton", "Послать команду Modbus",
            &DebugPageController::KTZRPNDoModbusCommandButtonClick},
        {&KTZRPNOpenSocketButton, "KTZRPNOpenSocketButton", "Подключиться",
            &DebugPageController::KTZRPNOpenSocketButtonClick},
        {&KTZRPNCloseSocketButton, "KTZRPNCloseSocketButton", "Отключиться",
            &DebugPageController::KTZRPNCloseSocketButtonClick},
        {&KTZRPNRequestBreakButton, "KTZRPNRequestBreakButton", "Прервать опрос устройства",
            &DebugPageController::KTZRPNRequestBreakButtonClick},
    };
    for (const auto &b : buttons) {
        *b.button = addDebugButton(p, b.name, QString::fromUtf8(b.caption));
        connect(*b.button, &QPushButton::clicked, this, b.handler);
    }
}

void DebugPageController::KTZRPNDoModbusCommandButtonClick()
{
    RequestEngine &engine = wb_.engine();
    // A busy link or a closing program: nothing starts.
    if (engine.linkBusy() || engine.isClosing()) return;
    // Both readers get the same five texts. The error text names a specific problem. The parsed
    // command can still be empty when the text check passes, and then the general message is
    // shown.
    const QString inputError =
        manualCommandInputError(Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(), Edit5->text());
    const std::optional<ManualCommand> cmd =
        parseManualCommand(Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(), Edit5->text());
    if (!inputError.isEmpty() || !cmd) {
        wb_.showMessage(QStringLiteral("Ошибка ввода данных"),
            inputError.isEmpty() ? QStringLiteral("Параметры команды Modbus заданы неверно!") : inputError,
            DialogIcon::Error);
        return;
    }
    // Only function 16 is handled as a write. Any other parsed function is a read whose answer
    // lines go to Memo4.
    const bool write = cmd->function == 16;
    // The progress text depends on the direction. When the operation does not start, nothing is
    // sent. finish is reached only after a successful exchange.
    DeviceOperation op(engine, wb_.state.QuietMode,
        write ? QStringLiteral("Идет запись данных группы регистров устройства КТЗ-РПН.")
              : QStringLiteral("Идет получение данных группы регистров устройства КТЗ-РПН."));
    if (!op.started()) return;
    // The predicate never holds, so this always waits the full 100. The closing check after it
    // catches a shutdown that began during the wait.
    engine.waitUntil([] { return false; }, 100);
    if (engine.isClosing()) return;
    // Clears any earlier break request before this exchange runs.
    engine.clearBreak();
    QStringList memo;
    // The engine fills memo with the answer lines. On false the device is not marked as answering
    // and finish is skipped.
    if (!engine.runManualCommand(*cmd, wb_.state.CurrentDeviceAddress, &memo)) return;
    engine.setDeviceAnswering(true);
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
void DebugPageController::runServiceCodeReaction()
{
    // The texts must be exactly "1", "16", "1000" and "1": surrounding blanks or "01" skip the
    // reaction even though the write itself was sent.
    if (Edit1->text() != QLatin1String("1") || Edit2->text() != QLatin1String("16") ||
        Edit3->text() != QLatin1String("1000") || Edit4->text() != QLatin1String("1"))
        return;
    for (const ServiceCode &c : kServiceCodes) {
        if (Edit5->text() != QLatin1String(c.value)) continue;
        // The first matching code emits once and stops. For example, "259;" sets all four flags,
        // so all three journal grids and the oscillogram list are cleared.
        emit deviceDataCleared(c.cleared);
        wb_.showMessage(kSuccessCaption, QString::fromUtf8(c.text), DialogIcon::Information);
        return;
    }
}

void DebugPageController::KTZRPNOpenSocketButtonClick()
{
    RequestEngine &engine = wb_.engine();
    // This checks only the socket link, not the general link-busy state the register command
    // checks.
    if (engine.socketLinkBusy() || engine.isClosing()) return;
    if (engine.socketConnected()) {
        wb_.showMessage(kErrorCaption, QStringLiteral("Сокет уже открыт!"), DialogIcon::Error);
        // The socket busy flag is cleared before returning here, and likewise after closing.
        LinkBusyFlags::set(engine, BusyLinks::Socket, false);
        return;
    }
    // This passes true where the register command passes the QuietMode setting.
    DeviceOperation op(engine, true);
    if (!op.started()) return;
    // The port comes from the Ethernet settings and is narrowed to 16 bits. The wait is bounded by
    // kSocketOpenTimeoutMs.
    const bool connected = engine.connectSocket(
        wb_.state.CurrentIPAddress, static_cast<quint16>(wb_.state.settings.Port), kSocketOpenTimeoutMs);
    // If the program began closing during the attempt, neither message is shown.
    if (engine.isClosing()) return;
    if (connected)
        wb_.showMessage(kSuccessCaption,
            QStringLiteral("Соединение через сокет с устройством КТЗ-РПН успешно установлено."),
            DialogIcon::Information);
    else
        wb_.showMessage(
            kErrorCaption, QStringLiteral("Сокет не открывается. Устройство недоступно!"), DialogIcon::Error);
}

void DebugPageController::KTZRPNCloseSocketButtonClick()
{
    RequestEngine &engine = wb_.engine();
    if (engine.socketLinkBusy() || engine.isClosing()) return;
    if (engine.socketConnected()) {
        engine.closeSocket();
        wb_.showMessage(kSuccessCaption,
            QStringLiteral("Соединение через сокет с устройством КТЗ-РПН успешно разъединено."),
            DialogIcon::Information);
    } else {
        wb_.showMessage(kErrorCaption, QStringLiteral("Сокет уже закрыт!"), DialogIcon::Error);
    }
    // Runs after both branches, so the flag is cleared whether or not a socket was open.
    LinkBusyFlags::set(engine, BusyLinks::Socket, false);
}

void DebugPageController::KTZRPNRequestBreakButtonClick()
{
    // Unlike the other buttons this one has no busy or closing check, so it can be used while an
    // exchange runs.
    wb_.engine().RequestBreakProc();
}
