// Start and end of the main window: settings, exchange log, show, activation and close.
#include "app/mainform.h"

#include "app/com_port_choice.h"
#include "app/parameters.h"
#include "app/program_parameters.h"
#include "app/serial_port_controller.h"
#include "app/unitisadmin.h"
#include "common/ini_file.h"
#include "database/database_connection.h"
#include "database/journal_queries.h"
#include "devices/tform8.h"
#include "frame/link_busy_hold.h"
#include "journals/request_progress_window.h"
#include "modbus/command_table.h"
#include "modbus/log_format.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QRadioButton>
#include <QTimer>

// The settings path is stored before the file is read, because FormShow and writeSettingsFile load
// the same file again later. The protocol file is always placed in the program directory under the
// stored file name. The interface flags are set from the stored interface type before
// applySettings runs.
void TForm1::readSettingsAtStart()
{
    state.ExeDirectory = ExeDirectory();
    state.settingsFilePath = settingsFilePath();
    IniFile ini;
    ini.load(state.settingsFilePath);
    state.settings = readAppSettings(ini);
    state.ProtocolFilePath = state.ExeDirectory + '/' + state.settings.ProtocolFileName;
    setInterfaceFlags(state, state.settings.InterfaceType);
    applySettings();
}

// Journal queries are closed before the connection and told about the reset only after the reopen
// and the event-code reload, so no query runs against a half-open connection.
void TForm1::resetDatabaseConnection()
{
    // The working database in the data directory: closed, re-set and opened again.
    journalQueries_->closeAll();
    ADOConnection1->close();
    const DatabaseConnection::OpenResult r =
        ADOConnection1->openWorking(state.ExeDirectory, state.settings.DatabaseUrl);
    // With a URL the file or server is what was opened; a failure's text names the server.
    const QString path = state.settings.DatabaseUrl.isEmpty()
        ? DatabaseConnection::workingDatabasePath(state.ExeDirectory)
        : ADOConnection1->filePath();
    // A newly created database is recorded in the log, ending with a blank line. If the log is not
    // open yet, as at start, the lines wait in pendingLogLines_, and FormShow writes them after
    // the banner.
    if (r.created) {
        const QStringList lines = {QStringLiteral("Время и дата: ") + DateTimeWithMs(),
            QStringLiteral("Файла рабочей базы данных не было. Создан новый файл базы данных ") + path +
                QStringLiteral("."),
            QString()};
        if (log_.isOpen())
            for (const QString &l : lines) log_.AddProtocolString(l);
        else
            pendingLogLines_ += lines;
    }
    if (!r.ok) {
        setStatus(QStringLiteral("Рабочая база данных не открыта."), true);
        // With an empty path the message shows only the error text, without a file or server name.
        showMessage(QStringLiteral("Ошибка"),
            path.isEmpty() ? QStringLiteral("Не удалось открыть рабочую базу данных: ") + r.error
                           : QStringLiteral("Не удалось открыть рабочую базу данных ") + path +
                    QStringLiteral(": ") + r.error,
            DialogIcon::Error);
    }
    // Event codes are reloaded even when the open failed, so eventCodes_ always matches the
    // current connection. The load error is ignored here.
    reloadEventCodes();
    journalQueries_->connectionReset();
}

// Same close, reopen, reload and reset order as resetDatabaseConnection, but for a chosen data
// file. Nothing is reported here: the caller gets the result and reports any failure.
DatabaseConnection::OpenResult TForm1::openDeviceDataFile(const QString &path)
{
    journalQueries_->closeAll();
    ADOConnection1->close();
    const DatabaseConnection::OpenResult r = ADOConnection1->openDataFile(path);
    reloadEventCodes();
    journalQueries_->connectionReset();
    return r;
}

// The COM-port settings are read from the settings file again each time the window is shown. The
// Log tab exists only when writing the protocol is enabled.
void TForm1::FormShow()
{
    shown_ = true;
    IniFile ini;
    ini.load(state.settingsFilePath);
    serialPort_->showStoredSettings(readComPortSettings(ini));

    Form3->ProgContinuousRepeat->setEnabled(false);
    const bool logging = state.settings.isWriteProtocolChecked;
    setPageTabVisible(MainPage::Log, logging);
    page(MainPage::Log)->setEnabled(logging);

    if (logging) openProtocolFile();
    // If the program began closing while the "file missing" box was open, the banner and timers
    // are skipped.
    if (engine_.isClosing()) return;

    // The stored period is in seconds, so a value of 5 gives 5000 ms.
    Timer2->setInterval(state.settings.MainWindowContinuousRepeatPeriodValue * 1000);
    engine_.clearBreak();
    writeBanner();
    // Lines buffered before the log opened come after the banner, so they belong to this run.
    for (const QString &l : pendingLogLines_) log_.AddProtocolString(l);
    pendingLogLines_.clear();

    Timer1->stop();
    Timer2->stop();
    TimerAlarmSignaling->stop();
    // Device index 0 and count -1 are the state in which FormActivate opens the start window.
    state.SelectedDeviceIndex = 0;
    state.CurrentDeviceAddress = -1;
}

void TForm1::openProtocolFile()
{
    // The log receives the open database files as protected, before it opens or creates anything.
    log_.setProtectedFiles(openDatabaseFiles());
    if (log_.openExisting(state.ProtocolFilePath)) return;
    {
        // Only the serial flag is held here: the box comes before any link exists.
        const LinkBusyHold hold(engine_, BusyLinks::Serial);
        dialogs().message(QStringLiteral("Ошибка"), QStringLiteral("Файла протокола нет. Он будет создан."),
            DialogIcon::Error, {DialogButton::Ok});
    }
    if (engine_.isClosing()) return;  // closed while the box was shown
    if (!log_.create(state.ProtocolFilePath))
        showMessage(QStringLiteral("Ошибка"),
            QStringLiteral("Не удалось создать файл протокола ") + state.ProtocolFilePath +
                QStringLiteral(": ") + log_.errorString(),
            DialogIcon::Error);
}

void TForm1::writeBanner()
{
    // Four blank lines and two lines of 76 stars separate this run from earlier runs in the same
    // file.
    for (int i = 0; i < 4; ++i) log_.AddProtocolString(QString());
    const QString stars = QString(76, '*') + ' ';
    log_.AddProtocolString(stars);
    log_.AddProtocolString(stars);
    log_.AddProtocolString(
        QStringLiteral("Новый запуск программы: ") + systemDateTimeText(QDateTime::currentDateTime()));
    log_.AddProtocolString(QString());
}

void TForm1::FormActivate()
{
    if (engine_.isClosing() || closeDone_) return;
    if (!(windowState() & Qt::WindowMaximized)) setWindowState(windowState() | Qt::WindowMaximized);
    // An administrator gets the start window, and a non-administrator gets one warning and the
    // window closes.
    if (IsUserAnAdmin()) {
        // Activation comes again after every modal window: the start window only once.
        if (!activatedOnce_ && state.SelectedDeviceIndex == 0 && state.DeviceCount == -1) {
            activatedOnce_ = true;
            // The start window opens after the activation handler returns. The lambda checks the
            // conditions again because the state may change before it runs.
            QTimer::singleShot(0, this, [this] {
                if (!engine_.isClosing() && state.SelectedDeviceIndex == 0 && state.DeviceCount == -1)
                    ChooseProgramModeMenuClick();
            });
        }
        return;
    }
    // adminWarned_ makes the warning appear once, even if activation comes again while the box is
    // open.
    if (adminWarned_) return;
    adminWarned_ = true;
    // The box keeps its words; the log and the terminal say how an operator gets the right.
    const QString howToJoin = QStringLiteral(
        "Программа закрыта: пользователь не является администратором (root или член группы sudo, wheel, "
        "admin, %1). Чтобы работать с программой без прав root, войдите в группу %1: sudo adduser $USER %1, "
        "затем войдите в систему заново.")
                                  .arg(QLatin1String(kProgramGroup));
    log_.AddProtocolString(howToJoin);
    qWarning().noquote() << howToJoin;
    showMessage(QStringLiteral("Предупреждение"),
        QStringLiteral("Для корректной работы программы пользователь должен иметь права администратора! ") +
            QStringLiteral("Для систем Windows Vista и Windows 7 может дополнительно потребоваться запустить "
                           "программу ") +
            QStringLiteral("от имени администратора. Программа будет закрыта."),
        DialogIcon::Warning);
    close();
}

// The close is always accepted. The teardown runs once, because FormCloseQuery returns early on
// every later call.
void TForm1::closeEvent(QCloseEvent *e)
{
    FormCloseQuery();
    e->accept();
}

void TForm1::FormCloseQuery()
{
    if (closeDone_) return;
    // The flag is set first, so a close or activation that comes during the teardown does nothing.
    closeDone_ = true;
    Timer1->stop();
    Timer2->stop();
    TimerAlarmSignaling->stop();
    // Ends a waiting request at once; the flag is never cleared again.
    engine_.setClosing();
    // The progress windows have no parent: they would keep the program alive.
    Form7->hide();
    Form8->hide();

    // The interruption is logged while the links and the log are still open.
    engine_.logInterruptionAtClose();

    // The links first, so that their last lines still reach the log; then the log.
    serialPort_->closePort();
    if (engine_.socketConnected()) engine_.closeSocket();
    LinkBusyFlags::set(engine_, BusyLinks::Both, false);
    log_.close();

    // Only an administrator's run writes the settings file. For a non-administrator the program
    // closes without touching it.
    if (IsUserAnAdmin()) writeSettingsFile();
}

void TForm1::writeSettingsFile()
{
    AppSettings s = state.settings;
    // Only the file name is stored, because readSettingsAtStart puts it back under the program
    // directory. For example, /opt/app/log.txt is stored as log.txt.
    s.ProtocolFileName = QFileInfo(state.ProtocolFilePath).fileName();
    s.InterfaceType = interfaceTypeOf(state);

    ComPortSettings c = serialPort_->comPortSettingsOfForm2();
    // The extra ports are not in the dialog, so they are taken from the state.
    c.ExtraPorts = state.comPort.ExtraPorts;

    // Keys of the file we do not own stay as they are.
    IniFile ini;
    ini.load(state.settingsFilePath);
    writeAppSettings(ini, s);
    writeComPortSettings(ini, c);
    QString error;
    // A failed save is reported in a dialog, and the close goes on.
    if (!ini.save(state.settingsFilePath, &error))
        dialogs().error(QStringLiteral("Ошибка"),
            QStringLiteral("Не удалось записать файл настроек ") + state.settingsFilePath +
                QStringLiteral(": ") + error);
}
