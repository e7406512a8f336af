// The service menu, the access code, the service window's actions and the table clears.
#include "service/service_controller.h"

#include "database/database_connection.h"
#include "frame/link_busy_hold.h"
#include "frame/workbench.h"
#include "modbus/request_engine.h"
#include "service/about_box.h"
#include "service/password_dialog.h"
#include "service/service_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {
const QString kErrorCaption = QStringLiteral("Ошибка");

// Actions that run a handler of the frame's debugging pages, by the button's objectName.
struct FrameAction {
    int code;
    const char *button;
};
// runServiceAction matches codes against these tables; a code found in none of them and not 34 or
// 36 does nothing.
const FrameAction kFrameActions[] = {
    {1, "KTZRPNGetAllDataButton"},
    {2, "KTZRPNGetMainWindowDataButton"},
    {3, "KTZRPNGetSignalizationDataButton"},
    {10, "KTZRPNOpenSocketButton"},
    {11, "KTZRPNCloseSocketButton"},
    {25, "KTZRPNRequestBreakButton"},
    {33, "KTZRPNClearMainWindowButton"},
};

// Actions that are one service command to register 1000.
struct CommandAction {
    int code;
    int command;
};
// Each pair maps an action code to the value sendServiceCommand writes to register 1000.
const CommandAction kCommandActions[] = {
    {20, 257},
    {21, 256},
    {22, 258},
    {23, 259},
    {24, 260},
    {26, 263},
    {40, 261},
    {41, 262},
};

struct TableAction {
    int code;
    Journal table;
};
const TableAction kTableActions[] = {
    {30, Journal::Measurements},
    {31, Journal::Events},
    {32, Journal::Switchings},
    {35, Journal::Oscillograms},
};
}  // namespace

ServiceController::ServiceController(
    Workbench &wb, TForm9 &form9, TForm10 &form10, TForm14 &form14, QObject *parent)
    : QObject(parent), wb_(wb), form9_(form9), form10_(form10), form14_(form14)
{
    // The chosen code arrives by signal and is kept until the dialog closes, when
    // KTZRPNServiceFunctionsMenuClick acts on it.
    connect(&form14_, &TForm14::actionChosen, this, [this](int code) { ServiceActionCode = code; });
    // The menu action and Timer1 are found by object name; if either is missing, its handler is
    // not connected.
    if (auto *menu = wb_.mainWindow()->findChild<QAction *>(QStringLiteral("KTZRPNServiceFunctionsMenu")))
        connect(menu, &QAction::triggered, this, &ServiceController::KTZRPNServiceFunctionsMenuClick);
    timer1_ = wb_.mainWindow()->findChild<QTimer *>(QStringLiteral("Timer1"));
    if (timer1_) connect(timer1_, &QTimer::timeout, this, &ServiceController::clockTick);
    buildClockGroup();
}

ServiceController::~ServiceController() = default;

bool ServiceController::checkAccessCode(AccessUse use)
{
    // A refused settings file blocks every access-code check before the dialog opens.
    const QString refused = wb_.state.settings.SettingsRefusedReason;
    if (!refused.isEmpty()) {
        wb_.showMessage(kErrorCaption,
            refused +
                QStringLiteral(" Функции, защищённые кодом доступа, недоступны, пока файл настроек не "
                               "исправлен."),
            DialogIcon::Error);
        return false;
    }
    // Kept for the rest of the function, including while the dialog is open.
    LinkBusyHold hold(wb_.engine());
    form9_.Edit1->clear();
    const int result = wb_.execModal(&form9_);
    // Parsed before the field is emptied, so the typed code leaves the dialog only as `code`, and
    // the field ends empty even after a cancel.
    int code = -1;
    const bool typed = parseAccessCode(form9_.Edit1->text(), &code);
    form9_.Edit1->clear();
    if (result != TForm9::ApplyResult) return false;
    const AccessCodeSettings codes {
        wb_.state.settings.ServiceAccessCode, wb_.state.settings.ConfigFileAccessCode, !refused.isEmpty()};
    // Text that is not a code 0..65535 and a wrong code get the same message.
    if (typed && accessCodeAccepted(codes, use, code)) return true;
    wb_.showMessage(kErrorCaption, QStringLiteral("Вы ввели неверный пароль."), DialogIcon::Error);
    return false;
}

void ServiceController::KTZRPNServiceFunctionsMenuClick()
{
    if (wb_.engine().isClosing()) return;
    // Reset so that a code left from an earlier visit is not acted on.
    ServiceActionCode = 0;
    // Coefficients are fetched from the device before the code is asked for, and the shutdown
    // check is repeated after that click.
    clickFrameButton("KTZRPNGetCoeffsConfigureInfoFromDeviceButton");
    if (wb_.engine().isClosing() || !checkAccessCode(AccessUse::kService)) return;
    form14_.showCoefficients(wb_.config().ServiceCoefficients);
    const int result = wb_.execModal(&form14_);
    if (result != TForm14::ActionResult || wb_.engine().isClosing()) return;
    runServiceAction(ServiceActionCode);
}

void ServiceController::AboutInfoMenuClick()
{
    wb_.execModal(&form10_);
}

void ServiceController::runServiceAction(int code)
{
    // Searched in turn: frame buttons, service commands, table clears, then the two combined
    // codes.
    for (const FrameAction &a : kFrameActions)
        if (a.code == code) {
            clickFrameButton(a.button);
            return;
        }
    for (const CommandAction &a : kCommandActions)
        if (a.code == code) {
            sendServiceCommand(a.command);
            return;
        }
    for (const TableAction &a : kTableActions)
        if (a.code == code) {
            clearDatabaseTable(a.table);
            return;
        }
    // Code 36 clears only the program's tables; 34 clears the device as well.
    if (code == 36) {
        clearAllDatabases();
    } else if (code == 34) {
        // Device and program together: nothing of it starts on a busy link.
        RequestEngine &e = wb_.engine();
        if (e.linkBusy() || e.isClosing()) return;
        clearAllDatabases();
        // The whole signalization block, registers 16..29.
        fillManualCommand(QStringLiteral("1"), QStringLiteral("16"), QStringLiteral("16"),
            QStringLiteral("14"), QStringLiteral("0;").repeated(14));
        // The fields now hold unit 1, function 16, start 16, count 14 and fourteen "0;" values;
        // the frame's command button sends them.
        clickFrameButton("KTZRPNDoModbusCommandButton");
        // Any click can leave the engine closing; the remaining steps are then skipped.
        if (e.isClosing()) return;
        sendServiceCommand(259);
        if (e.isClosing()) return;
        clickFrameButton("KTZRPNClearMainWindowButton");
    }
}

void ServiceController::sendServiceCommand(int code)
{
    RequestEngine &e = wb_.engine();
    // Does nothing on a busy or closing link, and the caller is not told.
    if (e.linkBusy() || e.isClosing()) return;
    // One register at 1000; code 257 gives the values text "257;".
    fillManualCommand(QStringLiteral("1"), QStringLiteral("16"), QStringLiteral("1000"), QStringLiteral("1"),
        QString::number(code) + QLatin1Char(';'));
    clickFrameButton("KTZRPNDoModbusCommandButton");
}

void ServiceController::fillManualCommand(const QString &unit, const QString &function, const QString &start,
    const QString &count, const QString &values)
{
    // The fields of the manual command live on the first debugging page (TForm9 has an Edit1
    // of its own).
    QWidget *debug = wb_.page(MainPage::Debug);
    const QString texts[5] = {unit, function, start, count, values};
    // Edit1..Edit5 receive unit, function, start, count and values in that order; a field that is
    // not found is skipped.
    for (int i = 0; i < 5; ++i)
        if (auto *edit = debug->findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(i + 1)))
            edit->setText(texts[i]);
}

bool ServiceController::clickFrameButton(const char *objectName)
{
    const QString name = QString::fromLatin1(objectName);
    QPushButton *b = nullptr;
    // Searched in order Debug, Debug2, Configuration, then the whole main window; the first button
    // with that name wins.
    for (MainPage p : {MainPage::Debug, MainPage::Debug2, MainPage::Configuration})
        if ((b = wb_.page(p)->findChild<QPushButton *>(name))) break;
    if (!b) b = wb_.mainWindow()->findChild<QPushButton *>(name);
    if (!b) {
        qWarning("service action: no button %s in the main window", objectName);
        return false;
    }
    b->click();
    return true;
}

// ---- per-device tables

bool ServiceController::clearDatabaseTable(Journal table)
{
    // Without a selected device or a database, nothing is cleared and false is returned.
    const DeviceEntry *device = wb_.state.selectedDevice();
    DatabaseConnection *db = wb_.database();
    if (!device || !db) return false;
    DeviceTablesService tables(*db, *this);
    // Table names come from the device's serial number, so each device has its own set of tables.
    tables.setNames(DeviceTableNames::forSerial(static_cast<quint32>(device->SerialNumber)));
    return tables.clearTable(table);
}

void ServiceController::clearAllDatabases()
{
    // quietMode() reports true during the four clears; afterwards it is set to false, not restored
    // to its earlier value.
    wb_.state.QuietMode = true;
    for (Journal t : {Journal::Measurements, Journal::Switchings, Journal::Events, Journal::Oscillograms})
        clearDatabaseTable(t);
    wb_.state.QuietMode = false;
}

void ServiceController::KTZRPNClearArchiveDatabaseButtonClick()
{
    clearDatabaseTable(Journal::Measurements);
}
void ServiceController::KTZRPNClearEventsDatabaseButtonClick()
{
    clearDatabaseTable(Journal::Events);
}
void ServiceController::KTZRPNClearSwitchArchiveDatabaseButtonClick()
{
    clearDatabaseTable(Journal::Switchings);
}
void ServiceController::KTZRPNClearOscillogramsDatabaseButtonClick()
{
    clearDatabaseTable(Journal::Oscillograms);
}

bool ServiceController::quietMode() const
{
    return wb_.state.QuietMode;
}

void ServiceController::showWaitBox(const QString &text)
{
    // Non-modal and without buttons; the main window is disabled instead until closeWaitBox.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Информация"), text,
        QMessageBox::NoButton, wb_.mainWindow());
    box->setObjectName(QStringLiteral("ClearWaitBox"));
    box->setStandardButtons(QMessageBox::NoButton);
    box->setWindowModality(Qt::NonModal);
    box->show();
    waitBox_ = box;
    wb_.mainWindow()->setEnabled(false);
    // Lets the box paint before the clear begins.
    QCoreApplication::processEvents();
}

void ServiceController::closeWaitBox()
{
    // Deleting a null pointer does nothing, so a close without a show still re-enables the window.
    delete waitBox_;
    waitBox_ = nullptr;
    wb_.mainWindow()->setEnabled(true);
}

void ServiceController::beforeClear(Journal table)
{
    emit databaseTableClearing(table);
    // Events are processed after the signal so that listeners' updates appear before the clear
    // runs.
    QCoreApplication::processEvents();
}

void ServiceController::afterClear(Journal table, bool cleared)
{
    emit databaseTableCleared(table, cleared);
}
