#pragma once
// Device selection and the work that follows it: a click on a node of the device tree
// (TreeViewClick) with its checks and questions, the pages and menus of the mode, the device's
// tables, the link to the device and the initial poll behind TForm7 (GetAllDataOnDeviceChoose);
// afterwards the regular poll (Timer2), the poll on a click of the page control and of the
// debugging button, and the blinking of the alarm indicators (TimerAlarmSignaling).
#include "frame/link_busy_flags.h"
#include "frame/main_timers.h"
#include "schema/journal_tables.h"

#include <QObject>

#include <functional>

class ConfigurationController;
class JournalsController;
class LiveDataController;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class ServiceController;
class TForm7;
class Workbench;

// Work of the main window itself that the selection runs.
struct SelectionFrameCalls {
    std::function<void()> hideTabs;          // HideTabs
    std::function<void()> openSerialPort;    // OpenPortProc with the COM-port dialog's settings
    std::function<void()> startWindowCycle;  // ChooseProgramModeMenuClick
};

// What a selection prepares the window for.
enum class SelectionMode { Device, Database, File };

class DeviceSelectionController : public QObject
{
    Q_OBJECT
public:
    struct Subsystems {
        ConfigurationController &configuration;
        LiveDataController &liveData;
        ServiceController &service;
        JournalsController &journals;
    };
    DeviceSelectionController(Workbench &wb, TForm7 &form7, SelectionFrameCalls frame, Subsystems subsystems);
    ~DeviceSelectionController() override;

    // ---- handlers under their names
    void TreeViewClick();
    void GetAllDataOnDeviceChoose();
    void GetAllRegularData();
    void Timer2Timer();
    void PageControlMouseDown();
    void KTZRPNGetAllDataButtonClick();
    void TimerAlarmSignalingTimer();

    // A selection is between its checks and its end (the initial poll included).
    bool selectionRunning() const { return running_; }
    SelectionMode mode() const;

    // How long an Ethernet device may take to accept the connection.
    int connectTimeoutMs = 120000;
    // The pauses between the steps of the initial poll, that let its texts be read, as a
    // share of their length (tests shorten them).
    void setPollPauseScale(double scale) { pauseScale_ = scale; }
    bool initialPollRunning() const { return pollRunning_; }

signals:
    // A step for the database pages: nobody listens until those pages exist.
    // Database or file mode: the measurements page's grid sub-page, filter fields reset
    // (field and sign to their first item, value "1", join empty), grid loaded.
    void measurementsDatabaseShowing();

private:
    // TreeViewClick's steps.
    struct Saved {
        LinkBusyFlags::Saved links;
        int previousIndex = 0;
    };
    void restoreFlags(const Saved &saved);
    void restorePrevious(const Saved &saved);
    void reselectNode(int deviceIndex);
    QTreeWidgetItem *nodeOf(int deviceIndex) const;
    void startTimers();
    void switchToDevice(const Saved &saved);
    void prepareTables();
    // Device mode: the link and the initial poll; false when the Ethernet device did not connect.
    bool runDeviceWork();
    // The Ethernet device did not connect: the box says so unless a break (a survey asked
    // for meanwhile) ended the wait.
    void connectionFailure(const Saved &saved, bool broken);
    void finishSelection(const Saved &saved);
    void showPage(int page);
    bool mainPageShown() const;
    void pause(int ms, bool endOnBreak);
    // A selected КТЗ-РПН controller whose link is open: the regular poll may talk to it.
    bool selectedControllerName() const;
    void quietRegularPoll();

    Workbench &wb_;
    TForm7 &form7_;
    SelectionFrameCalls frame_;
    Subsystems sub_;
    QTreeWidget *tree_;
    QTabWidget *tabs_;
    MainTimers timers_;
    bool running_ = false;
    bool pollRunning_ = false;
    double pauseScale_ = 1.0;
};
