// The click on a device node: the checks, the questions, and the switch to the new device.
#include "devices/device_selection_controller.h"

#include "config/configuration_controller.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "database/journal_queries.h"
#include "devices/device_identity.h"
#include "devices/selection_layout.h"
#include "devices/selection_texts.h"
#include "frame/debug_buttons.h"
#include "frame/link_busy_flags.h"
#include "frame/workbench.h"
#include "journals/journals_controller.h"
#include "journals/request_progress_window.h"
#include "modbus/request_engine.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Pops every pushed override cursor, however deep the stack is, so the normal arrow shows again.
void restoreDefaultCursor()
{
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// A mouse press on the tab strip of the page control.
class TabPressFilter : public QObject
{
public:
    TabPressFilter(QObject *parent, std::function<void()> onPress)
        : QObject(parent), onPress_(std::move(onPress))
    { }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The callback runs on each press, but the base result is still returned, so the press
        // reaches the tab bar and switches tabs as usual.
        if (e->type() == QEvent::MouseButtonPress) onPress_();
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> onPress_;
};

}  // namespace

// The tree and the page control are looked up by object name. Either one may be missing, and each
// use below checks it for null.
DeviceSelectionController::DeviceSelectionController(
    Workbench &wb, TForm7 &form7, SelectionFrameCalls frame, Subsystems subsystems)
    : QObject(nullptr),
      wb_(wb),
      form7_(form7),
      frame_(std::move(frame)),
      sub_(subsystems),
      timers_(wb.mainWindow())
{
    setObjectName(QStringLiteral("DeviceSelectionController"));
    QWidget *w = wb.mainWindow();
    tree_ = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    tabs_ = w->findChild<QTabWidget *>(QStringLiteral("PageControl"));

    // A user's click only: nodes the program selects run nothing.
    if (tree_) connect(tree_, &QTreeWidget::itemClicked, this, [this] { TreeViewClick(); });
    if (timers_.timer2)
        connect(timers_.timer2, &QTimer::timeout, this, &DeviceSelectionController::Timer2Timer);
    if (timers_.alarm)
        connect(timers_.alarm, &QTimer::timeout, this, &DeviceSelectionController::TimerAlarmSignalingTimer);
    if (tabs_) {
        // The page shown at the press decides; the poll runs once the press was handled.
        tabs_->tabBar()->installEventFilter(new TabPressFilter(this, [this] {
            if (!mainPageShown()) return;
            QTimer::singleShot(0, this, [this] { PageControlMouseDown(); });
        }));
    }
    connect(&form7_, &TForm7::cancelRequested, this, [this] {
        // Cancel in TForm7 breaks the engine only while the initial poll runs; at any other time
        // the click is ignored here.
        if (pollRunning_) wb_.engine().requestBreak();
    });
    // The debug page gets a button that runs the full data poll by hand.
    QPushButton *all = addDebugButton(wb.page(MainPage::Debug), "KTZRPNGetAllDataButton",
        SelectionTexts::text(SelectionTexts::kAllDataButton));
    connect(all, &QPushButton::clicked, this, [this] { KTZRPNGetAllDataButtonClick(); });
}

DeviceSelectionController::~DeviceSelectionController() = default;

SelectionMode DeviceSelectionController::mode() const
{
    // ProgramMode 2 is a loaded data file and takes precedence over the UseDatabase flag.
    if (wb_.state.ProgramMode == 2) return SelectionMode::File;
    return wb_.state.UseDatabase ? SelectionMode::Database : SelectionMode::Device;
}

void DeviceSelectionController::startTimers()
{
    // A selection still running starts them itself when it ends.
    if (running_ || wb_.engine().isClosing()) return;
    timers_.startAll();
}

void DeviceSelectionController::restoreFlags(const Saved &saved)
{
    RequestEngine &e = wb_.engine();
    LinkBusyFlags::restore(e, saved.links);  // unless closing: nothing new may start
}

QTreeWidgetItem *DeviceSelectionController::nodeOf(int deviceIndex) const
{
    // Returns null only when there is no tree or the tree is empty; otherwise it returns at least
    // the station root.
    if (!tree_ || tree_->topLevelItemCount() == 0) return nullptr;
    QTreeWidgetItem *root = tree_->topLevelItem(0);
    // The tree lists the devices in table order.
    if (deviceIndex >= 1 && deviceIndex <= root->childCount()) {
        QTreeWidgetItem *node = root->child(deviceIndex - 1);
        // When the index is out of range, or the child's text differs from the device's title, the
        // tree no longer matches the table and the root is returned instead.
        if (node->text(0) == wb_.state.DeviceTable.value(deviceIndex).DeviceTitle) return node;
    }
    return root;
}

void DeviceSelectionController::reselectNode(int deviceIndex)
{
    if (QTreeWidgetItem *node = nodeOf(deviceIndex)) tree_->setCurrentItem(node);
}

// The device chosen before stays the selected one, with its node and the flags.
void DeviceSelectionController::restorePrevious(const Saved &saved)
{
    wb_.state.SelectedDeviceIndex = saved.previousIndex;
    restoreFlags(saved);
    reselectNode(saved.previousIndex);
}

void DeviceSelectionController::showPage(int page)
{
    if (!tabs_) return;
    // Signals are blocked so that changing the page from code fires no tab-change handlers.
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(page);
}

bool DeviceSelectionController::mainPageShown() const
{
    // The tab must be both current and visible; a hidden main tab does not count even when it is
    // current.
    return tabs_ && tabs_->currentIndex() == static_cast<int>(MainPage::MainWindow) &&
        tabs_->isTabVisible(static_cast<int>(MainPage::MainWindow));
}

// Each exit after the flags are saved restores them, except two: the return on closing after the
// question, and the switch itself, which clears them.
void DeviceSelectionController::TreeViewClick()
{
    RequestEngine &e = wb_.engine();
    MainFormState &s = wb_.state;
    // A closing program starts no selection.
    if (e.isClosing()) return;

    Saved saved;
    saved.links = LinkBusyFlags::save(e);
    // Both links stay marked busy while the checks and dialogs below run. Stopping the timers also
    // keeps the regular poll and the alarm blinking idle.
    LinkBusyFlags::set(e, BusyLinks::Both, true);
    restoreDefaultCursor();
    timers_.stopAll();
    wb_.setStatus(QString(), false);

    if (s.DeviceCount <= 0) {
        wb_.showMessage(SelectionTexts::text(SelectionTexts::kErrorCaption),
            SelectionTexts::text(SelectionTexts::kNoDevices), DialogIcon::Error);
        restoreFlags(saved);
        return;
    }

    QTreeWidgetItem *node = tree_ ? tree_->currentItem() : nullptr;
    // Only a child node names a device; the root has no parent, so clicking it gives an empty
    // choice.
    const QString chosen = node && node->parent() ? node->text(0) : QString();
    saved.previousIndex = s.SelectedDeviceIndex;
    int index = 0;
    if (!chosen.isEmpty())
        for (int i = 1; i <= s.DeviceCount && i < s.DeviceTable.size(); ++i)
            if (s.DeviceTable[i].DeviceTitle == chosen) index = i;
    if (index == 0) {
        // The station root, or a node that names no device: nothing changes.
        restoreFlags(saved);
        // If a device was selected before, it gets its node and its timers back. With none
        // selected, the timers stay stopped.
        if (s.SelectedDeviceIndex > 0) {
            reselectNode(s.SelectedDeviceIndex);
            startTimers();
        }
        return;
    }
    // The new index is set before the checks. Every rejection below sets it back to previousIndex
    // through restorePrevious.
    s.SelectedDeviceIndex = index;
    const DeviceEntry entry = s.DeviceTable[index];
    // value() gives a default entry when the previous index lies outside the table.
    const DeviceEntry previous = s.DeviceTable.value(saved.previousIndex);

    // Only the supported version text, e.g. "1.04", can be selected. In file mode another version
    // is reported as a file format error; a device gets a version warning instead.
    if (entry.ProgramVersion != SupportedProtocolVersion()) {
        const bool fileMode = s.ProgramMode == 2;
        if (fileMode)
            wb_.showMessage(SelectionTexts::text(SelectionTexts::kErrorCaption),
                SelectionTexts::text(SelectionTexts::kFileFormatBefore) + s.DeviceDataFilePath +
                    SelectionTexts::text(SelectionTexts::kFileFormatAfter),
                DialogIcon::Error);
        else
            wb_.showMessage(SelectionTexts::text(SelectionTexts::kVersionCaption),
                SelectionTexts::text(SelectionTexts::kVersionText)
                    .arg(entry.ProgramVersion, SupportedProtocolVersion()),
                DialogIcon::Warning);
        restorePrevious(saved);
        if (s.SelectedDeviceIndex > 0) startTimers();
        // In file mode the window cycle is started again, unless the program is closing or a
        // selection is running.
        if (fileMode && !e.isClosing() && !running_ && frame_.startWindowCycle) frame_.startWindowCycle();
        return;
    }

    // The device counts as already active when its title equals the previous one. Outside database
    // mode it also counts when its address equals the current device's and its IP address matches,
    // both being empty for serial devices.
    const bool active = entry.DeviceTitle == previous.DeviceTitle ||
        (entry.Address == s.CurrentDeviceAddress && entry.IPAddress == previous.IPAddress && !s.UseDatabase);
    if (active) {
        wb_.showMessage(SelectionTexts::text(SelectionTexts::kActiveCaption),
            SelectionTexts::text(SelectionTexts::kActiveText), DialogIcon::Information);
        restoreFlags(saved);
        startTimers();
        return;
    }

    // CurrentDeviceAddress is -1 after a survey, so the question is asked only when switching away
    // from a device that was connected.
    if (s.CurrentDeviceAddress != -1) {
        const DialogButton answer = wb_.showMessage(SelectionTexts::text(SelectionTexts::kOtherCaption),
            SelectionTexts::text(SelectionTexts::kOtherText), DialogIcon::Question,
            {DialogButton::Ok, DialogButton::Cancel});
        // The program closed while the modal question was open, so nothing more is touched: no
        // flags and no timers.
        if (e.isClosing()) return;
        if (answer != DialogButton::Ok) {
            restorePrevious(saved);
            startTimers();
            return;
        }
    }

    // The new device's link decides. An empty IP address means the serial link, otherwise the
    // socket, as recorded before this click marked both links busy.
    const bool exchangeRunning = entry.IPAddress.isEmpty() ? saved.links.serial : saved.links.socket;
    if (exchangeRunning) {
        restorePrevious(saved);
        startTimers();
        wb_.showMessage(SelectionTexts::text(SelectionTexts::kErrorCaption),
            SelectionTexts::text(SelectionTexts::kExchangeRunning), DialogIcon::Error);
        return;
    }

    // The switch is refused while another selection runs, while the engine forbids the regular
    // poll, or when the title lacks the device family text.
    if (running_ || !e.regularPollAllowed() ||
        !entry.DeviceTitle.contains(SelectionTexts::text(SelectionTexts::kDeviceFamily))) {
        // The selection that runs goes on with its own device; its end starts the timers.
        restorePrevious(saved);
        if (s.SelectedDeviceIndex > 0) startTimers();
        return;
    }

    switchToDevice(saved);
}

// running_ is cleared here only on the two closing returns. The other paths end in finishSelection
// or connectionFailure.
void DeviceSelectionController::switchToDevice(const Saved &saved)
{
    RequestEngine &e = wb_.engine();
    MainFormState &s = wb_.state;
    const DeviceEntry entry = s.DeviceTable[s.SelectedDeviceIndex];
    running_ = true;

    if (e.socketConnected()) {
        e.closeSocket();
        // A short pause that a break does not cut short, taken after the old socket is closed.
        pause(1, false);
    }
    e.setRegularPollAllowed(false);
    // The busy flags are cleared and the regular poll is forbidden before the fields, tables and
    // link are switched.
    LinkBusyFlags::set(e, BusyLinks::Both, false);
    if (frame_.hideTabs) frame_.hideTabs();
    ExchangeLog &log = wb_.protocol();
    log.addTimeLine();
    log.AddProtocolString(SelectionTexts::text(SelectionTexts::kSelectedLog).arg(entry.DeviceTitle));
    log.AddProtocolString(QString());
    s.CurrentDeviceAddress = entry.Address;
    // The engine talks over the new device's link from now on.
    e.setUseTcp(!entry.IPAddress.isEmpty());
    QWidget *w = wb_.mainWindow();
    const std::pair<const char *, QString> fields[] = {
        {"KTZRPNDeviceTypeEdit", QString::number(entry.DeviceType)},
        {"KTZRPNSerialNumberEdit", QString::number(entry.SerialNumber)},
        {"KTZRPNProgramVersionEdit", entry.ProgramVersion}};
    for (const auto &[name, value] : fields)
        if (auto *edit = w->findChild<QLineEdit *>(QLatin1String(name))) edit->setText(value);

    const SelectionMode m = mode();
    applySelectionLayout(wb_, m);
    if (m == SelectionMode::File)
        sub_.configuration.ConfigDataFieldsShow(w->palette().color(QPalette::Button), false, true);
    else
        sub_.configuration.ConfigDataFieldsShow(w->palette().color(QPalette::Base), true, false);

    // All three journal grids are emptied, so no records of the previous device stay on screen.
    sub_.journals.ClearArchiveRecordGrid();
    sub_.journals.ClearEventsRecordGrid();
    sub_.journals.ClearSwitchRecordGrid();

    // The tables are prepared before processEvents lets the window repaint. If the program closes
    // meanwhile, the selection ends with running_ cleared.
    prepareTables();
    QCoreApplication::processEvents();
    if (e.isClosing()) {
        running_ = false;
        return;
    }

    // In database and file modes this is cleared again below, once the stored configuration has
    // been loaded.
    e.setBatchOperationActive(true);
    if (JournalQueries *q = wb_.journalQueries()) {
        q->detach();
        q->resetFilters();
    }

    s.CurrentIPAddress = entry.IPAddress;
    QString caption = SelectionTexts::text(SelectionTexts::kCaption).arg(entry.DeviceTitle);
    if (m == SelectionMode::File)
        caption +=
            SelectionTexts::text(SelectionTexts::kFileCaption) + QFileInfo(s.DeviceDataFilePath).fileName();
    w->setWindowTitle(caption);
    // This wait cursor is pushed here; restoreDefaultCursor pops every level on the next click or
    // on a closing return.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Any break left over from earlier work is cleared, so the breakRequested passed to
    // connectionFailure refers only to this connection attempt.
    e.clearBreak();
    e.setDeviceAnswering(true);
    if (timers_.timer2) timers_.timer2->stop();

    // Database and file modes poll nothing. They open the archive page, load the stored
    // configuration and finish.
    if (m != SelectionMode::Device) {
        showPage(static_cast<int>(MainPage::ArchiveDB));
        emit measurementsDatabaseShowing();
        sub_.configuration.loadStoredConfiguration();
        e.setBatchOperationActive(false);
        finishSelection(saved);
        return;
    }
    const bool connected = runDeviceWork();
    if (e.isClosing()) {
        running_ = false;
        restoreDefaultCursor();
        return;
    }
    if (!connected) {
        connectionFailure(saved, e.breakRequested());
        return;
    }
    finishSelection(saved);
}

void DeviceSelectionController::prepareTables()
{
    // With no device selected, no table names are set and no tables are created.
    const DeviceEntry *device = wb_.state.selectedDevice();
    if (!device) return;
    // The serial is reinterpreted as unsigned for the table names, so a negative serial maps to
    // its 32-bit unsigned value.
    const DeviceTableNames names = DeviceTableNames::forSerial(static_cast<quint32>(device->SerialNumber));
    DatabaseConnection *db = wb_.database();
    // A loaded data file is only read: a table it lacks stays missing.
    if (db && db->isOpen() && db->isWorkingDatabase()) {
        const EnsureTablesResult r = ensureDeviceTables(*db, names);
        if (!r.ok)
            wb_.showMessage(SelectionTexts::text(SelectionTexts::kErrorCaption),
                SelectionTexts::text(SelectionTexts::kTablesFailed) + r.error, DialogIcon::Error);
    }
    // The journal queries get the names even when creation failed or the database is a file, so
    // they work on whatever tables exist.
    if (JournalQueries *q = wb_.journalQueries()) q->setTables(names);
}
