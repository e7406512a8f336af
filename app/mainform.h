#pragma once
// The main window: device tree, page control with every page, status bar, main menu, the
// three timers, the request engine and the exchange log. Its state is one plain struct
// (MainFormState); each subsystem's controller, owned here, fills its pages and connects its
// controls (see frame/workbench.h).
#include "common/clock.h"
#include "common/dialogs.h"
#include "config/config_records.h"
#include "database/database_connection.h"
#include "devicedata/records.h"
#include "frame/workbench.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"

#include <QHash>
#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QColor;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QTreeWidget;
class DatabaseConnection;
class JournalQueries;
class TCommPort;
class BrowsingController;
class ConfigFileController;
class ConfigurationController;
class DebugPageController;
class JournalsController;
class TrendsController;
class OscillogramsController;
class JournalExportController;
class LiveDataController;
class SerialPortController;
class SettingsDialogsController;
class ServiceController;
class DeviceSurveyController;
class DeviceSelectionController;

class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm7;
class DataFileController;
class TForm8;
class TForm9;
class TForm10;
class TForm11;
class TForm12;
class TForm13;
class TForm14;

class TForm1 : public QMainWindow, public Workbench
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The device survey and the device tree ("Обновить список").
    std::unique_ptr<DeviceSurveyController> deviceSurvey;
    RequestEngine &engine() override { return engine_; }
    ExchangeLog &protocol() override { return log_; }
    DatabaseConnection *database() override { return ADOConnection1; }
    JournalQueries *journalQueries() override { return journalQueries_.get(); }
    const Clock &clock() const override { return *clock_; }
    DeviceDataState &deviceData() override { return deviceData_; }
    ConfigState &config() override { return config_; }
    // Tests pin the date here; the window does not own the clock.
    void setClock(const Clock *c) { clock_ = c ? c : &systemClock_; }
    QWidget *mainWindow() override { return this; }
    // The database connection: the working database, or a loaded device data file.
    DatabaseConnection *ADOConnection1;

    // ---- windows created at start, in this order
    TForm2 *Form2;
    TForm3 *Form3;
    TForm8 *Form8;
    TForm9 *Form9;
    TForm10 *Form10;
    TForm11 *Form11;
    TForm12 *Form12;
    TForm13 *Form13;
    TForm14 *Form14;
    TForm7 *Form7;
    TForm4 *Form4;
    TForm5 *Form5;

    // ---- subsystem controllers
    std::unique_ptr<LiveDataController> LiveData;
    bool KTZRPNGetMainWindowDataButtonClick();
    bool KTZRPNGetSignalizationDataButtonClick();

    // ---- controls
    // The configuration pages and their handlers ("Конфигурирование").
    std::unique_ptr<ConfigurationController> Configuration;
    // Saving the configuration into a text file and writing one into the device.
    std::unique_ptr<ConfigFileController> configFile;
    QTreeWidget *TreeView1;
    QTabWidget *PageControl;
    QWidget *page(MainPage p) const override { return pages_[static_cast<int>(p)]; }
    QPlainTextEdit *Memo1;        // the log page's text
    QLabel *StatusBar1;           // the single status text
    QTimer *Timer1;               // 1 s: link supervision, deferred survey, clock
    QTimer *Timer2;               // regular poll; connected by its owner
    QTimer *TimerAlarmSignaling;  // 300 ms alarm blinking; connected by its owner

    // ---- main menu (objectName = the name below)
    QAction *MenuItemQuestioning;  // "Обновить список            |"
    QMenu *FileMenu, *ServiceMenu, *HelpMenu;
    QAction *ChooseProgramModeMenu, *SaveDataToMDBMenu, *LoadDataFromMDBMenu, *SaveConfigToFileMenu,
        *LoadConfigFromFileMenu, *ExportArchiveMenu, *ExportSwitchMenu, *ExportEventsMenu, *ExitMenu;
    QAction *ComParamsMenu, *EthernetParamsMenu, *ProgramParamsMenu, *KTZRPNServiceFunctionsMenu;
    QAction *AboutInfoMenu;

    // ---- the journal pages and their downloads
    std::unique_ptr<JournalsController> journals;
    // ---- the export of the stored journals (the three export menu items)
    std::unique_ptr<JournalExportController> journalExport;

    // ---- device data files: save the current device, load a file instead of the working database
    std::unique_ptr<DataFileController> dataFiles;

    // ---- the oscillograms of the device and of the database
    std::unique_ptr<OscillogramsController> oscillograms;

    // ---- service functions, access code, device clock, about box
    std::unique_ptr<ServiceController> service;
    void KTZRPNServiceFunctionsMenuClick();
    void KTZRPNGetNewTimeButtonClick();
    void KTZRPNClearEventsDatabaseButtonClick();

    // ---- the database pages "БД измерений", "БД событий", "БД переключений"
    std::unique_ptr<BrowsingController> browsing;
    // ---- the trend diagrams of "БД измерений" and "БД переключений"
    std::unique_ptr<TrendsController> trends;

    // ---- device selection, initial poll, regular poll, alarm blinking
    std::unique_ptr<DeviceSelectionController> deviceSelection;

    // ---- helpers for every subsystem
    // The status bar: red for failures, the button-face colour otherwise.
    void setStatus(const QString &text, bool red = false) override;
    QString statusText() const;
    bool statusIsRed() const { return statusRed_; }
    // Message boxes and modal windows, with both busy flags held while shown.
    DialogButton showMessage(const QString &caption, const QString &text, DialogIcon icon,
        const QList<DialogButton> &buttons = {DialogButton::Ok}) override;
    int execModal(QDialog *dialog) override;
    // Switches the page without running its entry action (Qt reports code changes too).
    void setActivePage(MainPage p);
    MainPage activePage() const;
    void setPageTabVisible(MainPage p, bool visible);
    // The selected device's link is open: TCP client connected, or serial port open.
    bool linkOpen() const override;
    // Pushes the engine's and the log's share of `state.settings` to them.
    void applySettings();
    // Adds a line to the log page's text (capped at 2 000 000 characters).
    void appendLogLine(const QString &line) override;

    // ---- handlers of the frame
    void FormShow();
    void FormActivate();
    void FormCloseQuery();
    void HideTabs();
    void HideMenu();
    void ChooseProgramModeMenuClick();
    void LoadDataFromMDBMenuClick();
    void SaveDataToMDBMenuClick();
    void ExitMenuClick();
    void AboutInfoMenuClick();
    void ComParamsMenuClick();
    void EthernetParamsMenuClick();
    void ProgramParamsMenuClick();
    void Timer1Timer();
    void OnPageChanged(int index);
    void writeSettingsFile();
    // The working database closed and opened again.
    virtual void resetDatabaseConnection();
    // The connection on a device data file instead, the journal queries let go and told after.
    DatabaseConnection::OpenResult openDeviceDataFile(const QString &path);

    // ---- work of subsystems the frame starts (virtual: tests of the frame count the calls)
    virtual void MenuItemQuestioningClick();              // the survey: devices/
    virtual void KTZRPNLoadDataFromMDBFileButtonClick();  // the data files: database/
    virtual void KTZRPNSaveDataToMDBFileButtonClick();    // the data files: database/
    virtual void GetAllRegularData();                     // the regular poll: devices/

    // ---- the serial port (SerialPortController). CommPort1 lives as long as the window.
    TCommPort *CommPort1 = nullptr;
    SerialPortController &serialPort() { return *serialPort_; }
    void OpenPortProc();
    void fillPortNumberComboBox();
    void changePortToDialogChoice();
    // Configuration operations other subsystems run (survey, device selection, files).
    bool KTZRPNGetControlConfigureInfoFromDeviceButtonClick();
    bool KTZRPNSetDeviceConfigureInfoToDeviceButtonClick();
    void ConfigDataFieldsShow(const QColor &color, bool enabled, bool readOnly);

    // ---- the debugging page "Протокол черновой" (DebugPageController)
    DebugPageController &debugPage() { return *debugPage_; }
    void KTZRPNDoModbusCommandButtonClick();
    void KTZRPNOpenSocketButtonClick();
    void KTZRPNCloseSocketButtonClick();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;

private:
    void buildPages();
    void buildMenu();
    void buildForms();
    void setupDeviceData();
    void reloadEventCodes();
    void readSettingsAtStart();
    void openProtocolFile();
    void writeBanner();
    void resetForStartWindow();
    void finishModeChoice();
    void runServiceCodeReaction();

    std::unique_ptr<JournalQueries> journalQueries_;
    QHash<int, QString> eventCodes_;  // texts of ktzvkeventcodes, read when the database opens
    QStringList pendingLogLines_;     // said before the log file was open
    SystemClock systemClock_;
    const Clock *clock_ = &systemClock_;
    ExchangeLog log_;
    RequestEngine engine_;
    // Records the decoders fill, and the configuration copies.
    DeviceDataState deviceData_;
    ConfigState config_;
    std::array<QWidget *, kMainPageCount> pages_ {};
    // After the engine: the controllers go first, so no delivery reaches a destroyed engine.
    std::unique_ptr<SerialPortController> serialPort_;
    std::unique_ptr<DebugPageController> debugPage_;
    std::unique_ptr<SettingsDialogsController> settingsDialogs_;
    bool statusRed_ = false;
    bool shown_ = false;
    bool activatedOnce_ = false;
    bool adminWarned_ = false;
    bool closeDone_ = false;
};

// The page captions, in page order.
QString mainPageCaption(MainPage p);
