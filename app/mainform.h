#pragma once
// The main window: device tree, page control with every page, status bar, main menu, the
// three timers, the request engine and the exchange log. Its state is one plain struct
// (MainFormState); the subsystems fill the pages and plug their work into MainFormHooks.
#include "common/clock.h"
#include "common/dialogs.h"
#include "frame/workbench.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"

#include <QHash>
#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QColor;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QGridLayout;
class DatabaseConnection;
class TCommPort;
struct MainFormSerial;
struct MainFormSerialDeleter {
    void operator()(MainFormSerial *s) const;
};
class ConfigurationPages;
class ConfigurationController;
class DeviceSurveyController;

class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm7;
class TForm8;
class TForm9;
class TForm10;
class TForm11;
class TForm12;
class TForm13;
class TForm14;

// Work of other subsystems that the frame runs. Unset hooks do nothing.
struct MainFormHooks {
    std::function<void()> survey;                  // "Обновить список": the device survey
    std::function<void()> loadDataFile;            // data-file loader (sets ProgramMode)
    std::function<void()> saveDataFile;            // data-file saver
    std::function<void()> databaseReopened;        // after the working database was opened again
    std::function<QStringList()> listSerialPorts;  // items of PortNumberComboBox
    std::function<void(const ComPortSettings &)> applyComPortSettings;  // to the serial port
    std::function<void()> closeSerialPort;                              // at program close
    std::function<void()> regularPoll;        // one regular poll of the selected device
    std::function<void()> timer1DeviceTick;   // clock display / automatic clock read
    std::function<void()> clearEventJournal;  // grid and record-count field
    std::function<void()> clearArchiveJournal;
    std::function<void()> clearSwitchJournal;
    std::function<void()> clearOscillograms;  // list and data
    // Runs the settings dialogs of the "Сервис" menu; without them the dialog is only shown.
    std::function<void()> comParamsDialog;
    std::function<void()> ethernetParamsDialog;
    std::function<void()> programParamsDialog;
    // Entry actions of pages the user switches to (the main window page has its own).
    std::array<std::function<void()>, MainPageCount> pageEntry;
};

class TForm1 : public QMainWindow, public Workbench
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    MainFormHooks hooks;
    // The device survey and the device tree ("Обновить список").
    std::unique_ptr<DeviceSurveyController> deviceSurvey;
    RequestEngine &engine() override { return engine_; }
    ExchangeLog &protocol() override { return log_; }
    DatabaseConnection *database() override { return ADOConnection1; }
    const Clock &clock() const override { return *clock_; }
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

    // ---- controls
    // The configuration pages and their handlers ("Конфигурирование").
    std::unique_ptr<ConfigurationController> Configuration;
    QTreeWidget *TreeView1;
    QTabWidget *PageControl;
    QWidget *page(MainPage p) const override { return pages_[static_cast<int>(p)]; }
    QPlainTextEdit *Memo1;        // the log page's text
    QLabel *StatusBar1;           // the single status text
    QTimer *Timer1;               // 1 s: link supervision, deferred survey, clock
    QTimer *Timer2;               // regular poll; connected by its owner
    QTimer *TimerAlarmSignaling;  // 300 ms alarm blinking; connected by its owner
    // Debugging page "Протокол черновой": the manual register command.
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    QPlainTextEdit *Memo4;
    QPushButton *KTZRPNDoModbusCommandButton, *KTZRPNOpenSocketButton, *KTZRPNCloseSocketButton,
        *KTZRPNRequestBreakButton;

    // ---- main menu (objectName = the name below)
    QAction *MenuItemQuestioning;  // "Обновить список            |"
    QMenu *FileMenu, *ServiceMenu, *HelpMenu;
    QAction *ChooseProgramModeMenu, *SaveDataToMDBMenu, *LoadDataFromMDBMenu, *SaveConfigToFileMenu,
        *LoadConfigFromFileMenu, *ExportArchiveMenu, *ExportSwitchMenu, *ExportEventsMenu, *ExitMenu;
    QAction *ComParamsMenu, *EthernetParamsMenu, *ProgramParamsMenu, *KTZRPNServiceFunctionsMenu;
    QAction *AboutInfoMenu;

    // ---- helpers for every subsystem
    // The status bar: red for failures, the button-face colour otherwise.
    void setStatus(const QString &text, bool red = false) override;
    QString statusText() const;
    bool statusIsRed() const { return statusRed_; }
    // Message boxes and modal windows, with both busy flags held while shown.
    DialogButton showMessage(const QString &caption, const QString &text, DialogIcon icon,
        const QList<DialogButton> &buttons = {DialogButton::Ok}) override;
    int execModal(QDialog *dialog) override;
    // Adds a button to a debugging page (the handlers menus and timers run live there).
    QPushButton *addDebugButton(
        MainPage debugPage, const char *objectName, const QString &caption, std::function<void()> handler);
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
    void MenuItemQuestioningClick();
    void ComParamsMenuClick();
    void EthernetParamsMenuClick();
    void ProgramParamsMenuClick();
    void Timer1Timer();
    void OnPageChanged(int index);
    void ResetDatabaseConnection();
    void ApplyComPortSettingsToPort();
    void WriteSettingsFile();
    // The serial port (mainform_serial.cpp). CommPort1 lives as long as the window.
    TCommPort *CommPort1 = nullptr;
    bool OpenPortAllowed = true;  // guards OpenPortProc against re-entry
    void OpenPortProc();          // applies the settings of Form2 and toggles the port
    void CommPort1Open();
    void CommPort1Close();
    // The COM-port keys as the controls of Form2 give them (the rules of the settings file).
    ComPortSettings ComPortSettingsOfForm2() const;
    void ApplyComPortSettingsToCommPort(const ComPortSettings &c);
    // For the COM-port dialog: fills PortNumberComboBox with the port list and selects the
    // port of CommPort1 (item 0 when it is not listed, nothing with no items).
    void FillPortNumberComboBox();
    // For the COM-port dialog's OK: when the item chosen names another port than CommPort1's,
    // switches to it (which closes the port) and opens it with the dialog's settings.
    void ChangePortToDialogChoice();
    // Configuration operations other subsystems run (survey, device selection, files).
    bool KTZRPNGetDeviceConfigureInfoFromDeviceButtonClick();
    bool KTZRPNGetControlConfigureInfoFromDeviceButtonClick();
    bool KTZRPNGetCoeffsConfigureInfoFromDeviceButtonClick();
    bool KTZRPNSetDeviceConfigureInfoToDeviceButtonClick();
    bool KTZRPNSetControlConfigureInfoToDeviceButtonClick();
    bool KTZRPNGetDeviceConfigureInfoFromDatabaseButtonClick();
    bool KTZRPNSetDeviceConfigureInfoToDatabaseButtonClick();
    bool KTZRPNGetControlConfigureInfoFromDatabaseButtonClick();
    bool KTZRPNSetControlConfigureInfoToDatabaseButtonClick();
    void ConfigDataFieldsShow(const QColor &color, bool enabled, bool readOnly);
    void KTZRPNShowSensorsConfiguration();
    // Debugging page buttons.
    void KTZRPNDoModbusCommandButtonClick();
    void KTZRPNOpenSocketButtonClick();
    void KTZRPNCloseSocketButtonClick();
    void KTZRPNRequestBreakButtonClick();

    // How long the socket buttons and the reconnection of Timer1 wait for a connection.
    static constexpr int SocketOpenTimeoutMs = 19000;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;

private:
    void buildPages();
    void buildMenu();
    void buildDebugPage();
    void buildForms();
    void setupSerialPort();
    void setupDeviceData();
    void reloadEventCodes();
    void readSettingsAtStart();
    void openProtocolFile();
    void writeBanner();
    void resetForStartWindow();
    void finishModeChoice();
    void runServiceCodeReaction();

    QHash<int, QString> eventCodes_;  // texts of ktzvkeventcodes, read when the database opens
    QStringList pendingLogLines_;     // said before the log file was open
    SystemClock systemClock_;
    const Clock *clock_ = &systemClock_;
    ExchangeLog log_;
    RequestEngine engine_;
    // After the engine: the port goes first, so no delivery reaches a destroyed engine.
    std::unique_ptr<MainFormSerial, MainFormSerialDeleter> serial_;
    std::array<QWidget *, MainPageCount> pages_ {};
    QGridLayout *debugButtons_[2] = {nullptr, nullptr};
    bool statusRed_ = false;
    bool shown_ = false;
    bool activatedOnce_ = false;
    bool adminWarned_ = false;
    bool closeDone_ = false;
};

// The page captions, in page order.
QString MainPageCaption(MainPage p);
