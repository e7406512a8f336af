#pragma once
// The device survey and the device tree: "Обновить список" (MenuItemQuestioningClick), the
// serial and Ethernet scans, the listing of stored devices in database mode, the
// configuration database check of each controller found, the summary, the tree under the
// station name, and the progress window TForm8.
#include "devices/survey_scanner.h"
#include "frame/main_timers.h"

#include <QObject>

#include <functional>
#include <memory>

class ConfigurationController;
class SurveyConfigurationStep;
class TForm8;
class Workbench;
class QAction;
class QTimer;
class QTreeWidget;

// Work of the main window itself that the survey runs.
struct SurveyFrameCalls {
    std::function<void()> hideTabsAndMenu;   // HideTabs and HideMenu
    std::function<void()> openSerialPort;    // OpenPortProc with the COM-port dialog's settings
    std::function<void()> startWindowCycle;  // ChooseProgramModeMenuClick
};

class DeviceSurveyController : public QObject, private SurveyObserver
{
    Q_OBJECT
public:
    // The configuration of each controller found is read and stored by `configuration`'s
    // handlers; without it none is read or stored.
    DeviceSurveyController(Workbench &wb, TForm8 &form8, SurveyFrameCalls frame,
        ConfigurationController *configuration = nullptr);
    ~DeviceSurveyController() override;

    // Another configuration step (tests); null reads and stores nothing.
    void setConfigurationStep(SurveyConfigurationStep *config) { config_ = config; }

    // "Обновить список": the survey, or a deferred one while an exchange holds the link.
    void MenuItemQuestioningClick();
    bool surveyRunning() const { return running_; }

    // Identity of the last device that answered the survey.
    int32_t IdentitySerialNumber() const { return scanner_.IdentitySerialNumber; }
    int IdentityVersionCode() const { return scanner_.IdentityVersionCode; }
    QString IdentityVersionText() const { return scanner_.IdentityVersionText; }
    const SurveyScanner &scanner() const { return scanner_; }

    // The summary the survey ends with.
    static QString summaryText(const MainFormState &state);

signals:
    // Exactly one device was found and its node selected: the device selection runs now.
    void singleDeviceSelected(int deviceIndex);

private:
    void runSurvey();
    void prepareScan();
    bool serialSurvey();
    void ethernetSurvey();
    void databaseListing();
    void commonEnd(bool listing);
    void configurationDatabaseCheck();
    void sayTableFull();
    void setText(const char *editName, const QString &text);
    QString comPortText() const;

    // SurveyObserver
    void scanStarting(const QString &modeLine, int total) override;
    void addressStarted(int number, const QString &ip, int total) override;
    void addressFinished(int number, int total) override;
    void identityReceived(const DeviceIdentity &id, bool tcp) override;
    bool readDeviceConfiguration() override;
    void deviceRecorded() override;
    void tableFull() override;
    void interrupted() override;
    void scanEnded() override;

    Workbench &wb_;
    TForm8 &form8_;
    SurveyFrameCalls frame_;
    std::unique_ptr<SurveyConfigurationStep> ownStep_;
    SurveyConfigurationStep *config_;
    SurveyScanner scanner_;
    QAction *menuItem_;
    QTreeWidget *tree_;
    MainTimers timers_;
    bool running_ = false;
    bool tableFullSaid_ = false;
};
