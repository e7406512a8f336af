// The main window: construction, controls and the helpers every subsystem uses.
#include "app/mainform.h"
#include "app/settings.h"

#include "app/debug_page_controller.h"
#include "app/ethernet_parameters.h"
#include "app/parameters.h"
#include "app/program_parameters.h"
#include "app/serial_port_controller.h"
#include "app/settings_dialogs_controller.h"
#include "app/startwindow.h"
#include "browsing/browsing_controller.h"
#include "browsing/trends_controller.h"
#include "config/config_file_controller.h"
#include "config/configuration_controller.h"
#include "database/database_connection.h"
#include "database/journal_queries.h"
#include "datafiles/data_file_controller.h"
#include "devices/device_selection_controller.h"
#include "devices/device_survey_controller.h"
#include "devices/tform8.h"
#include "frame/link_busy_hold.h"
#include "frame/widgets.h"
#include "journals/journal_export_controller.h"
#include "journals/journal_load_dialog.h"
#include "journals/journals_controller.h"
#include "journals/request_progress_window.h"
#include "livedata/live_data_controller.h"
#include "livedata/samodiag_window.h"
#include "livedata/signalization_window.h"
#include "oscillograms/oscillograms_controller.h"
#include "service/about_box.h"
#include "service/password_dialog.h"
#include "service/service_controller.h"
#include "service/service_window.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>

namespace {
// Memo1 is kept at or below this many characters; appendLogLine drops whole lines from the top
// beyond it.
constexpr int kMemoMaxChars = 2000000;

struct PageInfo {
    const char *objectName;
    const char *caption;
};
// The order here is the tab order, and mainPageCaption and buildPages index it by the integer
// value of MainPage, so an entry here must match its enum position.
const PageInfo kPages[kMainPageCount] = {
    {"KTZProgramWindow", "Главное окно"},
    {"ArchiveJournalPage", "Журнал измерений"},
    {"SwitchJournalPage", "Журнал переключений"},
    {"EventsJournalPage", "Журнал событий"},
    {"OscillogramsPage", "Осциллограммы"},
    {"ArchiveDBPage", "БД измерений"},
    {"SwitchDBPage", "БД переключений"},
    {"EventsDBPage", "БД событий"},
    {"OscillogramsDBPage", "БД осциллограмм"},
    {"ConfigurationPage", "Конфигурирование"},
    {"LogPage", "Протокол"},
    {"DebugPage", "Протокол черновой"},
    {"DebugPage2", "Протокол черновой-2"},
};

// Qt 6.4's tab bar takes its scroll range from the last tab even when that tab is hidden (its
// rect is then empty), so with the debugging pages hidden at the end it pushes the chosen tab to
// the right edge, drops the later tabs and greys the right arrow. A zero-width, disabled tab after
// the pages is always shown and ends the range at the last shown page; it cannot be clicked,
// stepped to with the keys or the wheel, nor shown.
class PageTabBar : public QTabBar
{
protected:
    QSize tabSizeHint(int index) const override
    {
        const QSize s = QTabBar::tabSizeHint(index);
        // Indexes from kMainPageCount on are the filler tab added after the pages. It is given
        // zero width but keeps the normal height.
        return index < kMainPageCount ? s : QSize(0, s.height());
    }
    QSize minimumTabSizeHint(int index) const override
    {
        const QSize s = QTabBar::minimumTabSizeHint(index);
        return index < kMainPageCount ? s : QSize(0, s.height());
    }
};

class PageTabWidget : public QTabWidget
{
public:
    // The custom bar is installed before any tab is added, as QTabWidget requires.
    PageTabWidget() { setTabBar(new PageTabBar); }
};

// A page larger than the window scrolls instead of holding the window at its size, so that the
// window fits a 1024 x 768 screen. The window's own size still follows the page's wish.
class PageScroller : public QScrollArea
{
public:
    explicit PageScroller(QWidget *page)
    {
        setFrameShape(QFrame::NoFrame);
        // Resizable, so a page smaller than the viewport is stretched to fill it and scrolls only
        // when it is larger.
        setWidgetResizable(true);
        setWidget(page);
    }
    QSize sizeHint() const override { return widget()->sizeHint(); }
};
}  // namespace

QString mainPageCaption(MainPage p)
{
    // There is no range check: p must be one of the kMainPageCount pages.
    return QString::fromUtf8(kPages[static_cast<int>(p)].caption);
}

TForm1::TForm1(QWidget *parent) : QMainWindow(parent), engine_(log_)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("ORB_KTZRPN"));

    TreeView1 = named(new QTreeWidget, "TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setMinimumWidth(130);
    PageControl = named(new PageTabWidget, "PageControl");
    auto *panel = named(new QSplitter(Qt::Horizontal), "MainPanel");
    panel->addWidget(TreeView1);
    panel->addWidget(PageControl);
    panel->setStretchFactor(1, 1);
    panel->setSizes({130, 900});
    setCentralWidget(panel);

    StatusBar1 = named(new QLabel, "StatusBar1");
    StatusBar1->setAutoFillBackground(true);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->addWidget(StatusBar1, 1);
    // Starts with an empty, non-red status, so the label gets the button colour from the start.
    setStatus(QString(), false);

    ADOConnection1 = named(new DatabaseConnection(this), "ADOConnection1");
    // The queries keep a reference to the connection, so they are created after it.
    journalQueries_ = std::make_unique<JournalQueries>(*ADOConnection1);

    // Only Timer1 is connected here. Timer2's interval is later replaced by the break handler.
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    Timer2 = named(new QTimer(this), "Timer2");
    Timer2->setInterval(5000);
    TimerAlarmSignaling = named(new QTimer(this), "TimerAlarmSignaling");
    TimerAlarmSignaling->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    // The controllers below take the pages and forms made by these calls (serialPort_ needs
    // *Form2, for example), so they must run first.
    buildPages();
    buildMenu();
    buildForms();
    serialPort_ = std::make_unique<SerialPortController>(*this, *Form2);
    // CommPort1 points into serialPort_ and is valid only while serialPort_ exists.
    CommPort1 = &serialPort_->port();
    debugPage_ = std::make_unique<DebugPageController>(*this);
    settingsDialogs_ =
        std::make_unique<SettingsDialogsController>(*this, *serialPort_, *Form2, *Form3, *Form11);
    setupDeviceData();
    Configuration = std::make_unique<ConfigurationController>(*this);
    journals = std::make_unique<JournalsController>(*this, *Form7, *Form5);
    oscillograms = std::make_unique<OscillogramsController>(*this, *Form7);
    journalExport = std::make_unique<JournalExportController>(*this);
    // Each pair reads from the device and then stores in the database. The && skips the store when
    // the read fails.
    dataFiles = std::make_unique<DataFileController>(*this, *Form7,
        DataFileFrameCalls {[this] {
                                return Configuration->KTZRPNGetDeviceConfigureInfoFromDeviceButtonClick() &&
                                    Configuration->KTZRPNSetDeviceConfigureInfoToDatabaseButtonClick();
                            },
            [this] {
                return Configuration->KTZRPNGetControlConfigureInfoFromDeviceButtonClick() &&
                    Configuration->KTZRPNSetControlConfigureInfoToDatabaseButtonClick();
            },
            [this](Journal j) { journals->download(j); },
            [this] { oscillograms->KTZRPNGetOscillogramsToDatabaseButtonClick(false); },
            [this](const QString &path) { return openDeviceDataFile(path); },
            [this] { resetDatabaseConnection(); }});
    // Maps the debug page's flags to the clears. For example, the code "263;" sets only
    // oscillograms, so only the device oscillogram list is emptied.
    connect(
        debugPage_.get(), &DebugPageController::deviceDataCleared, this, [this](const DeviceDataCleared &c) {
            if (c.events) journals->ClearEventsRecordGrid();
            if (c.archive) journals->ClearArchiveRecordGrid();
            if (c.switches) journals->ClearSwitchRecordGrid();
            if (c.oscillograms) oscillograms->clearDeviceList();
        });
    // Form12 and Form13 are passed as pointers, while the other forms are passed as references.
    LiveData = std::make_unique<LiveDataController>(*this, Form12, Form13);
    service = std::make_unique<ServiceController>(*this, *Form9, *Form10, *Form14);
    // The configuration file work asks the service controller for the access code of
    // AccessUse::ConfigFile each time it runs.
    configFile = std::make_unique<ConfigFileController>(*this, *Configuration,
        ConfigFileFrame {[this] { return service->checkAccessCode(AccessUse::ConfigFile); }, ExeDirectory});
    // The survey hides tabs and menu together, opens the port, or returns to mode choice through
    // these calls.
    deviceSurvey = std::make_unique<DeviceSurveyController>(*this, *Form8,
        SurveyFrameCalls {[this] {
                              HideTabs();
                              HideMenu();
                          },
            [this] { OpenPortProc(); }, [this] { ChooseProgramModeMenuClick(); }},
        Configuration.get());
    deviceSelection = std::make_unique<DeviceSelectionController>(*this, *Form7,
        SelectionFrameCalls {
            [this] { HideTabs(); }, [this] { OpenPortProc(); }, [this] { ChooseProgramModeMenuClick(); }},
        DeviceSelectionController::Subsystems {*Configuration, *LiveData, *service, *journals});
    // The lambda reads SwitchJournalLoading when browsing calls it, not once here.
    browsing = std::make_unique<BrowsingController>(*this, [this] { return journals->SwitchJournalLoading; });
    connect(deviceSelection.get(), &DeviceSelectionController::measurementsDatabaseShowing, browsing.get(),
        &BrowsingController::showMeasurementsDatabase);
    connect(service.get(), &ServiceController::databaseTableClearing, browsing.get(),
        &BrowsingController::databaseTableClearing);
    connect(service.get(), &ServiceController::databaseTableCleared, browsing.get(),
        &BrowsingController::databaseTableCleared);
    // A database opened again (the working one or a data file): the stored list is read again.
    connect(journalQueries_.get(), &JournalQueries::reset, oscillograms.get(),
        [this] { oscillograms->KTZRPNShowOscillogramFromDatabaseButtonClick(); });
    // A survey that finds one device selects it as if the tree had been clicked.
    connect(deviceSurvey.get(), &DeviceSurveyController::singleDeviceSelected, deviceSelection.get(),
        [this] { deviceSelection->TreeViewClick(); });
    // After the database pages: the trends go into their sub-pages "Тренды".
    trends = std::make_unique<TrendsController>(*this);

    // Engine status texts go to the status bar, red when the engine flags them.
    engine_.setStatusHandler([this](const QString &text, bool red) { setStatus(text, red); });
    engine_.setBreakHandler([this] {
        // The period setting is in seconds: a value of 5 restarts Timer2 at 5000 ms.
        Timer2->setInterval(state.settings.MainWindowContinuousRepeatPeriodValue * 1000);
        Timer2->start();
        // The current address returns to the selected device's address when one is selected.
        if (const DeviceEntry *d = state.selectedDevice()) state.CurrentDeviceAddress = d->Address;
        state.SuppressSuccessMessages = false;
        MenuItemQuestioning->setEnabled(true);
    });
    connect(&engine_, &RequestEngine::deviceNotAnswering, this, [this] {
        showMessage(QStringLiteral("Ошибка связи"),
            QStringLiteral("Ошибка получения данных. Устройство не отвечает."), DialogIcon::Error);
    });
    // Log lines reach Memo1 through appendLogLine, which keeps its size limit.
    log_.onScreenLine = [this](const QString &line) { appendLogLine(line); };

    // These run after every controller and handler exists.
    readSettingsAtStart();
    resetDatabaseConnection();
    HideTabs();
    HideMenu();
}

bool TForm1::KTZRPNGetControlConfigureInfoFromDeviceButtonClick()
{
    return Configuration->KTZRPNGetControlConfigureInfoFromDeviceButtonClick();
}
bool TForm1::KTZRPNSetDeviceConfigureInfoToDeviceButtonClick()
{
    return Configuration->KTZRPNSetDeviceConfigureInfoToDeviceButtonClick();
}
void TForm1::ConfigDataFieldsShow(const QColor &color, bool enabled, bool readOnly)
{
    Configuration->ConfigDataFieldsShow(color, enabled, readOnly);
}

TForm1::~TForm1()
{
    // The forms without a parent are ours to delete.
    delete Form7;
    delete Form8;
}

bool TForm1::KTZRPNGetMainWindowDataButtonClick()
{
    return LiveData->KTZRPNGetMainWindowDataButtonClick();
}
bool TForm1::KTZRPNGetSignalizationDataButtonClick()
{
    return LiveData->KTZRPNGetSignalizationDataButtonClick();
}

void TForm1::buildPages()
{
    // pages_ holds the inner page, and the tab holds its scroller, so page() gives the widget that
    // controllers lay out.
    for (int i = 0; i < kMainPageCount; ++i) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(kPages[i].objectName));
        pages_[i] = w;
        PageControl->addTab(new PageScroller(w), QString::fromUtf8(kPages[i].caption));
    }
    // The disabled filler tab sits at index kMainPageCount, after all pages.
    PageControl->setTabEnabled(PageControl->addTab(new QWidget, QString()), false);
    // The log page.
    QWidget *logPage = page(MainPage::Log);
    auto *title = named(new QLabel(QStringLiteral("Данные протокола")), "LogTitleLabel");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    Memo1 = named(new QPlainTextEdit, "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *buttons = new QHBoxLayout;
    // Each pair is an object name and a UTF-8 caption. No handler is connected to these buttons in
    // this function.
    for (const auto &b :
        {std::pair<const char *, const char *> {"ButtonClearLogFile", "Очистить файл протокола"},
            {"ButtonClearMemoField", "Очистить поле протокола"},
            {"ButtonLoadFromFile", "Загрузить протокол из файла"}})
        buttons->addWidget(named(new QPushButton(QString::fromUtf8(b.second)), b.first));
    buttons->addStretch(1);
    auto *l = new QVBoxLayout(logPage);
    l->addWidget(title);
    l->addWidget(Memo1, 1);
    l->addLayout(buttons);
    // The second debugging page gathers the service tools of several subsystems.
    new QVBoxLayout(page(MainPage::Debug2));

    // Connected after the tabs exist, since adding the first tab emits currentChanged and would
    // otherwise run OnPageChanged during construction.
    connect(PageControl, &QTabWidget::currentChanged, this, &TForm1::OnPageChanged);
}

void TForm1::buildMenu()
{
    QMenuBar *bar = menuBar();
    // A null slot leaves the action without a handler here.
    auto action = [this](const char *name, const QString &caption, void (TForm1::*slot)()) {
        auto *a = named(new QAction(caption, this), name);
        if (slot) connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // This action sits on the menu bar itself, not inside a menu. Its caption is shown as written.
    MenuItemQuestioning = action("MenuItemQuestioning", QStringLiteral("Обновить список            |"),
        &TForm1::MenuItemQuestioningClick);
    bar->addAction(MenuItemQuestioning);

    FileMenu = named(bar->addMenu(QStringLiteral("Файл")), "FileMenu");
    ChooseProgramModeMenu = action(
        "ChooseProgramModeMenu", QStringLiteral("Вызов главного меню"), &TForm1::ChooseProgramModeMenuClick);
    SaveDataToMDBMenu = action("SaveDataToMDBMenu",
        QStringLiteral("Сохранить данные текущего устройства в файл"), &TForm1::SaveDataToMDBMenuClick);
    LoadDataFromMDBMenu = action("LoadDataFromMDBMenu",
        QStringLiteral("Загрузить данные устройства из файла"), &TForm1::LoadDataFromMDBMenuClick);
    SaveConfigToFileMenu = action(
        "SaveConfigToFileMenu", QStringLiteral("Сохранить конфигурацию текущего устройства в файл"), nullptr);
    LoadConfigFromFileMenu = action("LoadConfigFromFileMenu",
        QStringLiteral("Загрузить конфигурацию из файла в текущее устройство"), nullptr);
    ExportArchiveMenu = action("ExportArchiveMenu", QStringLiteral("Экспорт БД измерений"), nullptr);
    ExportSwitchMenu = action("ExportSwitchMenu", QStringLiteral("Экспорт БД переключений"), nullptr);
    ExportEventsMenu = action("ExportEventsMenu", QStringLiteral("Экспорт БД событий"), nullptr);
    ExitMenu = action("ExitMenu", QStringLiteral("Выход"), &TForm1::ExitMenuClick);
    FileMenu->addAction(ChooseProgramModeMenu);
    FileMenu->addAction(SaveDataToMDBMenu);
    FileMenu->addAction(LoadDataFromMDBMenu);
    FileMenu->addSeparator();
    FileMenu->addAction(SaveConfigToFileMenu);
    FileMenu->addAction(LoadConfigFromFileMenu);
    FileMenu->addSeparator();
    FileMenu->addAction(ExportArchiveMenu);
    FileMenu->addAction(ExportSwitchMenu);
    FileMenu->addAction(ExportEventsMenu);
    FileMenu->addSeparator();
    FileMenu->addAction(ExitMenu);

    ServiceMenu = named(bar->addMenu(QStringLiteral("Сервис")), "ServiceMenu");
    ComParamsMenu =
        action("ComParamsMenu", QStringLiteral("Настройки COM-порта"), &TForm1::ComParamsMenuClick);
    EthernetParamsMenu =
        action("EthernetParamsMenu", QStringLiteral("Настройки Ethernet"), &TForm1::EthernetParamsMenuClick);
    ProgramParamsMenu =
        action("ProgramParamsMenu", QStringLiteral("Параметры программы"), &TForm1::ProgramParamsMenuClick);
    KTZRPNServiceFunctionsMenu =
        action("KTZRPNServiceFunctionsMenu", QStringLiteral("Сервисные функции КТЗ-РПН"), nullptr);
    ServiceMenu->addAction(ComParamsMenu);
    ServiceMenu->addAction(EthernetParamsMenu);
    ServiceMenu->addAction(ProgramParamsMenu);
    ServiceMenu->addAction(KTZRPNServiceFunctionsMenu);

    HelpMenu = named(bar->addMenu(QStringLiteral("Помощь")), "HelpMenu");
    AboutInfoMenu = action("AboutInfoMenu", QStringLiteral("О программе"), &TForm1::AboutInfoMenuClick);
    HelpMenu->addAction(AboutInfoMenu);
}

void TForm1::buildForms()
{
    // Form7 and Form8 are the two forms the destructor deletes itself.
    Form2 = new TForm2(this);
    Form3 = new TForm3(this);
    Form8 = new TForm8(this);
    Form9 = new TForm9(this);
    Form10 = new TForm10(this);
    Form11 = new TForm11(this);
    Form12 = new TForm12(this);
    Form13 = new TForm13(this);
    Form14 = new TForm14(this);
    Form7 = new TForm7(this);
    Form4 = new TForm4(this);
    Form5 = new TForm5(this);
    // The start window's settings buttons run the same handlers as the "Сервис" menu items.
    Form4->runEthernetSettings = [this] { EthernetParamsMenuClick(); };
    Form4->runComPortSettings = [this] { ComParamsMenuClick(); };
}

void TForm1::KTZRPNServiceFunctionsMenuClick()
{
    service->KTZRPNServiceFunctionsMenuClick();
}
void TForm1::KTZRPNGetNewTimeButtonClick()
{
    service->KTZRPNGetNewTimeButtonClick();
}
void TForm1::KTZRPNClearEventsDatabaseButtonClick()
{
    service->KTZRPNClearEventsDatabaseButtonClick();
}

void TForm1::setStatus(const QString &text, bool red)
{
    // statusRed_ records the colour together with the text.
    statusRed_ = red;
    StatusBar1->setText(text);
    QPalette p = StatusBar1->palette();
    // The non-red colour is the main window's button colour, not the label's own.
    p.setColor(QPalette::Window, red ? QColor(Qt::red) : palette().color(QPalette::Button));
    StatusBar1->setPalette(p);
}

QString TForm1::statusText() const
{
    return StatusBar1->text();
}

DialogButton TForm1::showMessage(
    const QString &caption, const QString &text, DialogIcon icon, const QList<DialogButton> &buttons)
{
    // The hold lives until the box is answered and the result returned.
    LinkBusyHold hold(engine_);
    return dialogs().message(caption, text, icon, buttons);
}

int TForm1::execModal(QDialog *dialog)
{
    // As with showMessage, the hold spans the whole modal run of the dialog.
    LinkBusyHold hold(engine_);
    return dialogs().execDialog(dialog);
}

void TForm1::setActivePage(MainPage p)
{
    // Blocking signals keeps a page change made by code from running OnPageChanged.
    const QSignalBlocker block(PageControl);
    PageControl->setCurrentIndex(static_cast<int>(p));
}

MainPage TForm1::activePage() const
{
    const int i = PageControl->currentIndex();
    // No current tab (-1) or the filler tab maps to page 0.
    return static_cast<MainPage>(i < 0 || i >= kMainPageCount ? 0 : i);
}

void TForm1::setPageTabVisible(MainPage p, bool visible)
{
    // Signals are blocked here too, since hiding the current tab can change the current index.
    const QSignalBlocker block(PageControl);
    setTabShown(PageControl, static_cast<int>(p), visible);
}

bool TForm1::linkOpen() const
{
    const DeviceEntry *d = state.selectedDevice();
    // Without a selected device the link counts as closed, without asking the engine.
    if (!d) return false;
    return engine_.linkOpen();
}

void TForm1::applySettings()
{
    const AppSettings &s = state.settings;
    // Copies the stored settings into the engine, the log and the derived address prefix. It must
    // run again after the settings change.
    engine_.setRespondWaitingTimeout(s.RespondWaitingTimeout);
    engine_.setNumberOfTryouts(s.NumberOfTryouts);
    log_.isWriteProtocolChecked = s.isWriteProtocolChecked;
    log_.isShowProtocolOnScreenChecked = s.isShowProtocolOnScreenChecked;
    state.IPAddressPrefix = ipAddressPrefixOf(s);
}

void TForm1::appendLogLine(const QString &line)
{
    Memo1->appendPlainText(line);
    QTextDocument *doc = Memo1->document();
    // characterCount counts the final paragraph separator as well, so excess is at least the
    // number of characters over the limit.
    const int excess = doc->characterCount() - kMemoMaxChars;
    if (excess <= 0) return;
    // Drop whole lines from the top until the text fits again.
    QTextCursor c(doc);
    c.movePosition(QTextCursor::Start);
    // With 2,000,010 characters, excess is 10: the selection runs from the start to character 10,
    // then to the end of that line. qMin keeps the position inside the document.
    c.setPosition(qMin(excess, doc->characterCount() - 1), QTextCursor::KeepAnchor);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // Including the line break leaves no empty line at the top after the removal.
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

void TForm1::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // Only the first show runs FormShow and the activation fallback; later shows stop here once
    // shown_ is set.
    if (shown_) return;
    FormShow();
    // Without a window manager (or with focus-stealing prevention) the window may never be
    // activated: the first activation's work must not depend on it.
    activateWindow();
    // The zero-delay call runs after pending events, including a possible activation. FormActivate
    // runs here only if no activation came and no administrator warning was shown.
    QTimer::singleShot(0, this, [this] {
        if (!activatedOnce_ && !adminWarned_) FormActivate();
    });
}

bool TForm1::event(QEvent *e)
{
    // The base class handles the event first. FormActivate then runs on every activation, not only
    // the first.
    const bool r = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return r;
}

// ---- forwarders to the controllers

void TForm1::OpenPortProc()
{
    // These forwarders pass the calls straight to the serial-port and debug-page controllers, with
    // no checks of their own.
    serialPort_->OpenPortProc();
}

void TForm1::fillPortNumberComboBox()
{
    serialPort_->fillPortNumberComboBox();
}

void TForm1::changePortToDialogChoice()
{
    serialPort_->changePortToDialogChoice();
}

void TForm1::KTZRPNDoModbusCommandButtonClick()
{
    debugPage_->KTZRPNDoModbusCommandButtonClick();
}

void TForm1::KTZRPNOpenSocketButtonClick()
{
    debugPage_->KTZRPNOpenSocketButtonClick();
}

void TForm1::KTZRPNCloseSocketButtonClick()
{
    debugPage_->KTZRPNCloseSocketButtonClick();
}
