/*
 * Runs the device survey. It clears the device table and the tree, fills them by a serial scan, an
 * Ethernet scan or a listing of the database's measurement tables, then rebuilds the tree and
 * selects the device when exactly one was found. The scanner reports back through the methods at
 * the end of the file: these drive the TForm8 progress window, fill the identity fields and, for
 * each recorded device, run the configuration database check. running_ allows one survey at a
 * time. A survey asked for while a link is busy sets SurveyPending, breaks the exchange and starts
 * timer1 instead.
 */
#include "devices/device_survey_controller.h"

#include "database/database_connection.h"
#include "devices/configuration_survey_step.h"
#include "devices/device_listing.h"
#include "devices/survey_configuration_step.h"
#include "devices/tform8.h"
#include "frame/link_busy_flags.h"
#include "frame/workbench.h"
#include "modbus/log_format.h"
#include "modbus/request_engine.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {
const QString kSummaryCaption = QStringLiteral("Информация");
// QString::arg fills both %1 placeholders with kMaxSurveyDevices, once, when the text is built.
const QString kTableFullText =
    QStringLiteral("Число устройств превышает %1. В список включены первые %1 устройств.")
        .arg(kMaxSurveyDevices);
}  // namespace

DeviceSurveyController::DeviceSurveyController(
    Workbench &wb, TForm8 &form8, SurveyFrameCalls frame, ConfigurationController *configuration)
    : wb_(wb),
      form8_(form8),
      frame_(std::move(frame)),
      ownStep_(configuration ? std::make_unique<ConfigurationSurveyStep>(*configuration) : nullptr),
      config_(ownStep_.get()),
      scanner_(wb.engine(), wb.state, wb.config(), *this),
      timers_(wb.mainWindow())
{
    setObjectName(QStringLiteral("DeviceSurveyController"));
    QWidget *w = wb.mainWindow();
    menuItem_ = w->findChild<QAction *>(QStringLiteral("MenuItemQuestioning"));
    tree_ = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    // Cancel in TForm8 breaks the running scan through the engine.
    form8_.onCancel = [this] { wb_.engine().requestBreak(); };
}

// The main window deletes TForm8 before its controllers: nothing of it is touched here.
DeviceSurveyController::~DeviceSurveyController() = default;

void DeviceSurveyController::setText(const char *editName, const QString &text)
{
    // A missing edit is skipped without any message.
    if (auto *e = wb_.mainWindow()->findChild<QLineEdit *>(QLatin1String(editName))) e->setText(text);
}

void DeviceSurveyController::MenuItemQuestioningClick()
{
    RequestEngine &engine = wb_.engine();
    MainFormState &s = wb_.state;
    // A closing program starts no survey; one survey at a time.
    if (engine.isClosing() || running_) return;

    const DeviceEntry *selected = s.selectedDevice();
    const bool overTcp = selected && !selected->IPAddress.isEmpty();
    // The selected device's link is the one checked: the socket when the device has an IP address,
    // the serial port otherwise. With no selection it is the serial port.
    if ((engine.socketLinkBusy() && overTcp) || (engine.serialLinkBusy() && !overTcp)) {
        // An exchange holds the link: stop it, and survey at the one-second timer's next tick.
        timers_.stopAll();
        s.SurveyPending = true;
        engine.RequestBreakProc();
        // The break resumes regular polling; the survey is about to replace the device.
        if (timers_.timer2) timers_.timer2->stop();
        if (timers_.alarm) timers_.alarm->stop();
        // No device stays selected while the survey is pending.
        s.SelectedDeviceIndex = 0;
        if (timers_.timer1) timers_.timer1->start();
        return;
    }
    runSurvey();
}

void DeviceSurveyController::runSurvey()
{
    RequestEngine &engine = wb_.engine();
    MainFormState &s = wb_.state;
    // running_ is set before the processEvents calls below, so a second click on the menu item
    // meanwhile returns at once.
    running_ = true;
    tableFullSaid_ = false;
    s.SurveyPending = false;
    timers_.stopAll();
    s.DeviceCount = 0;
    s.SelectedDeviceIndex = 0;
    if (engine.socketConnected()) engine.closeSocket();
    // A fixed 500 ms wait, since the condition never becomes true.
    engine.waitUntil([] { return false; }, 500);
    QCoreApplication::processEvents();
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    // Skipped while closing, so a closing engine keeps its links marked busy.
    if (!engine.isClosing()) LinkBusyFlags::set(engine, BusyLinks::Both, false);
    engine.setRegularPollAllowed(true);
    if (tree_) tree_->clear();
    if (menuItem_) menuItem_->setEnabled(false);
    if (frame_.hideTabsAndMenu) frame_.hideTabsAndMenu();
    if (auto *repeat = wb_.mainWindow()->findChild<QCheckBox *>(QStringLiteral("ProgContinuousRepeat"))) {
        repeat->setChecked(false);
        repeat->setEnabled(false);
    }
    s.settings.isMainWindowContinuousRepeatChecked = false;
    wb_.setStatus(QString(), false);
    QCoreApplication::processEvents();
    if (engine.isClosing()) {
        running_ = false;
        return;
    }

    // A loaded data file lists its devices like the database does, whatever the interface.
    const bool file = s.ProgramMode == 2;
    // RS-485 takes precedence when both interfaces are set. File mode, or neither interface, gives
    // the database listing.
    if (s.UseRS485 && !file) {
        // A false result means the open port is busy. The survey ends without commonEnd;
        // serialSurvey has already enabled the menu item and the window again.
        if (!serialSurvey()) {
            running_ = false;
            return;
        }
        commonEnd(false);
    } else if (s.UseEthernet && !file) {
        ethernetSurvey();
        commonEnd(false);
    } else {
        databaseListing();
        // Passing true makes commonEnd skip the summary box for a listing.
        commonEnd(true);
    }
}

// What every scan does first: an empty device table, tree and main window.
void DeviceSurveyController::prepareScan()
{
    MainFormState &s = wb_.state;
    // Every entry is reset, not only the first DeviceCount, so no stale field survives into the
    // new scan.
    for (DeviceEntry &e : s.DeviceTable) e = DeviceEntry();
    s.DeviceCount = 0;
    // -1 means no device is connected, so the next selection switches without asking first.
    s.CurrentDeviceAddress = -1;
    if (tree_) tree_->clear();
    wb_.mainWindow()->setWindowTitle(QStringLiteral("ORB_KTZRPN"));
    if (frame_.hideTabsAndMenu) frame_.hideTabsAndMenu();
}

QString DeviceSurveyController::comPortText() const
{
    // A port number reads as "COM3", a device path as itself.
    const auto *box = wb_.mainWindow()->findChild<QComboBox *>(QStringLiteral("PortNumberComboBox"));
    const QString text = box ? box->currentText() : QString();
    bool number = false;
    text.toInt(&number);
    return number ? QStringLiteral("COM") + text : text;
}

// False when the survey ends at once (the port is held by someone else).
bool DeviceSurveyController::serialSurvey()
{
    RequestEngine &engine = wb_.engine();
    prepareScan();
    const auto portOpen = [&engine] { return engine.serialLink() && engine.serialLink()->isOpen(); };
    // The port is opened with the main window's dialog settings only when it is not open already.
    if (!portOpen() && frame_.openSerialPort) frame_.openSerialPort();
    if (engine.isClosing()) return false;
    ExchangeLog &log = wb_.protocol();
    if (portOpen()) {
        log.addTimeLine();
        log.AddProtocolString(
            QStringLiteral("COM-порт ") + comPortText() + QStringLiteral(" успешно открыт."));
        log.AddProtocolString(QString());
    } else {
        wb_.showMessage(
            QStringLiteral("Ошибка"), QStringLiteral("Ошибка открытия COM-порта."), DialogIcon::Error);
        log.addTimeLine();
        log.AddProtocolString(
            QStringLiteral("Произошла ошибка открытия COM-порта ") + comPortText() + QLatin1Char('.'));
        log.AddProtocolString(QString());
        return true;  // no scan: the survey ends with no devices
    }
    // The port is open, but an exchange holds it. The menu item and the window are enabled again,
    // and no scan or summary follows.
    if (engine.serialLinkBusy()) {
        if (menuItem_) menuItem_->setEnabled(true);
        wb_.mainWindow()->setEnabled(true);
        return false;
    }
    scanner_.serialScan();
    return true;
}

void DeviceSurveyController::ethernetSurvey()
{
    MainFormState &s = wb_.state;
    if (menuItem_) menuItem_->setEnabled(false);
    s.settings.isMainWindowContinuousRepeatChecked = false;
    s.CurrentIPAddress.clear();
    prepareScan();
    scanner_.ethernetScan();
}

void DeviceSurveyController::databaseListing()
{
    MainFormState &s = wb_.state;
    if (menuItem_) menuItem_->setEnabled(false);
    s.settings.isMainWindowContinuousRepeatChecked = false;
    prepareScan();
    s.CurrentIPAddress.clear();
    // With no database connection the list stays empty, and commonEnd reports that no devices were
    // found.
    if (DatabaseConnection *db = wb_.database()) {
        const DeviceListing listing = listStoredDevices(*db, s);
        if (listing.tableFull) sayTableFull();
    }
}

QString DeviceSurveyController::summaryText(const MainFormState &s)
{
    // A negative count is treated as zero, and the loop is also bounded by the table size.
    const int count = qMax(0, s.DeviceCount);
    QString text = QStringLiteral("Число устройств КТЗ-РПН равно %1.").arg(count);
    for (int i = 1; i <= count && i < s.DeviceTable.size(); ++i)
        text += QStringLiteral(" Устройство ") + s.DeviceTable[i].DeviceTitle +
            QStringLiteral(" имеет адрес ") + QString::number(s.DeviceTable[i].Address) + QLatin1Char('.');
    return text;
}

void DeviceSurveyController::commonEnd(bool listing)
{
    RequestEngine &engine = wb_.engine();
    MainFormState &s = wb_.state;
    if (s.DeviceCount > 0) {
        engine.setDeviceAnswering(true);
        wb_.setStatus(
            QStringLiteral("Закончено получение информации об устройствах. Число устройств КТЗ-РПН = %1.")
                .arg(s.DeviceCount),
            false);
    } else {
        wb_.setStatus(QStringLiteral("Закончено получение информации об устройствах. Нет устройств."), true);
        engine.setDeviceAnswering(false);
    }
    const QString summary = summaryText(s);
    ExchangeLog &log = wb_.protocol();
    log.AddProtocolString(QStringLiteral("Закончено получение информации об устройствах."));
    log.AddProtocolString(summary);
    log.AddProtocolString(QString());
    // The protocol always gets the summary. The box appears only after a real scan, and not while
    // closing.
    if (!engine.isClosing() && !listing) wb_.showMessage(kSummaryCaption, summary, DialogIcon::Information);

    QTreeWidgetItem *first = nullptr;
    if (tree_) {
        tree_->clear();
        if (s.DeviceCount > 0) {
            // The tree is rebuilt from scratch: the station name as root, then one child per
            // device in table order, which is the order nodeOf in the selection relies on.
            auto *root = new QTreeWidgetItem(tree_, {s.settings.StationName});
            for (int i = 1; i <= s.DeviceCount; ++i) {
                auto *child = new QTreeWidgetItem(root, {s.DeviceTable[i].DeviceTitle});
                if (!first) first = child;
            }
            tree_->expandAll();
        }
        // A data file's selection hid it: the devices found must be there to choose from.
        tree_->show();
    }
    if (!engine.isClosing()) {
        // The scan's break request is cleared, so the next operation does not inherit it.
        engine.clearBreak();
        LinkBusyFlags::set(engine, BusyLinks::Both, false);
    }
    // With no device current, a following selection switches without the question about the
    // connected device.
    s.CurrentDeviceAddress = -1;
    if (menuItem_) menuItem_->setEnabled(true);
    wb_.mainWindow()->setEnabled(true);
    // running_ is cleared before the single-device signal, so the selection it starts sees no
    // survey running.
    running_ = false;
    if (engine.isClosing()) return;

    // Exactly one device is selected automatically: its node becomes current and index 1 is
    // emitted. Zero devices start the window cycle instead.
    if (s.DeviceCount == 1) {
        if (tree_ && first) tree_->setCurrentItem(first);
        emit singleDeviceSelected(1);
        wb_.mainWindow()->activateWindow();
    } else if (s.DeviceCount == 0 && frame_.startWindowCycle) {
        // From the event loop, so that a user who keeps finding nothing does not pile up calls.
        QTimer::singleShot(0, this, [this] {
            if (!wb_.engine().isClosing() && frame_.startWindowCycle) frame_.startWindowCycle();
        });
    }
}

void DeviceSurveyController::configurationDatabaseCheck()
{
    RequestEngine &engine = wb_.engine();
    MainFormState &s = wb_.state;
    DatabaseConnection *db = wb_.database();
    // The entry just recorded is the last one, at index DeviceCount. Only a supported version with
    // an open database is checked.
    const DeviceEntry &entry = s.DeviceTable[s.DeviceCount];
    if (entry.ProgramVersion != SupportedProtocolVersion() || !db || !db->isOpen()) return;
    // The selection is left pointing at the new device after the check.
    s.SelectedDeviceIndex = s.DeviceCount;
    // The configuration read is an operation of its own on the link the survey holds.
    const BusyLinks link = entry.IPAddress.isEmpty() ? BusyLinks::Serial : BusyLinks::Socket;
    LinkBusyFlags::set(engine, link, false);
    // Success boxes are suppressed during the automatic read and store, and turned back on after
    // the if on every path.
    s.SuppressSuccessMessages = true;
    if (!hasStoredDeviceRow(*db, entry.SerialNumber)) {
        wb_.showMessage(QStringLiteral("Отсутствие записи об этом устройстве"),
            QStringLiteral("Нет записи об устройстве с этим серийным номером!"), DialogIcon::Warning);
        // The read and store run only when no row exists for this serial. A close, or a missing
        // configuration step, skips them.
        const bool stored = !engine.isClosing() && config_ && config_->readAndStoreConfiguration();
        // The row gets the identity only when the configuration was really stored.
        if (stored && !engine.isClosing() &&
            updateStoredDeviceIdentity(
                *db, scanner_.IdentitySerialNumber, entry.DeviceType, entry.ProgramVersion))
            wb_.showMessage(QStringLiteral("Сделана запись об этом устройстве"),
                QStringLiteral(
                    "Все конфигурационные данные об устройстве с этим серийным номером занесены в БД"),
                DialogIcon::Information);
    }
    s.SuppressSuccessMessages = false;
    // The link is marked busy again for the rest of the scan, unless the program is closing.
    if (!engine.isClosing()) LinkBusyFlags::set(engine, link, true);
}

void DeviceSurveyController::sayTableFull()
{
    // The warning is given once per survey, since runSurvey resets the flag and both the listing
    // and the scanner can report a full table.
    if (tableFullSaid_) return;
    tableFullSaid_ = true;
    ExchangeLog &log = wb_.protocol();
    log.addTimeLine();
    log.AddProtocolString(kTableFullText);
    log.AddProtocolString(QString());
    if (!wb_.engine().isClosing())
        wb_.showMessage(QStringLiteral("Предупреждение"), kTableFullText, DialogIcon::Warning);
}

// ---- what the scans show

void DeviceSurveyController::scanStarting(const QString &modeLine, int total)
{
    form8_.setLabels(modeLine, QStringLiteral("Пожалуйста, подождите."), QString(),
        QStringLiteral("Просканировано 0 адресов из %1.").arg(total));
    form8_.setProgress(0);
    // The main window stays disabled during the scan; commonEnd enables it again.
    wb_.mainWindow()->setEnabled(false);
    form8_.showCentred();
}

void DeviceSurveyController::addressStarted(int number, const QString &ip, int total)
{
    form8_.setLabel3(QStringLiteral("Выполняется опрос устройства по адресу ") +
        (ip.isEmpty() ? QString::number(number) : ip) + QLatin1Char('.'));
    // The percentage before this address. With 247 addresses, address 1 shows 0 and address 100
    // shows 100*99/247 = 40.
    form8_.setProgress(100 * (number - 1) / total);
}

void DeviceSurveyController::addressFinished(int number, int total)
{
    form8_.setLabel4(QStringLiteral("Просканировано %1 адресов из %2.").arg(number).arg(total));
    // The percentage after this address, so address 247 of 247 gives 100.
    form8_.setProgress(100 * number / total);
    form8_.repaint();
    // When not on RS-485, the cancel button gets the focus after each address.
    if (!wb_.state.UseRS485) form8_.CancelDevicesRequestButton->setFocus();
}

void DeviceSurveyController::identityReceived(const DeviceIdentity &id, bool tcp)
{
    setText("KTZRPNDeviceTypeEdit", QString::number(id.typeCode));
    // The serial edit is filled only over TCP; a serial-line identity leaves it as it was.
    if (tcp) setText("KTZRPNSerialNumberEdit", QString::number(id.serialNumber));
    setText("KTZRPNProgramVersionEdit", id.versionText);
}

bool DeviceSurveyController::readDeviceConfiguration()
{
    // Without an owned configuration step there is nothing to read, so the result is false.
    return config_ && config_->readDeviceConfiguration();
}

void DeviceSurveyController::deviceRecorded()
{
    configurationDatabaseCheck();
}

void DeviceSurveyController::tableFull()
{
    sayTableFull();
}

void DeviceSurveyController::interrupted()
{
    form8_.hide();
}

void DeviceSurveyController::scanEnded()
{
    form8_.hide();
}
