/*
 * Saves the selected device to a data file, and loads a data file in place of the working
 * database. The save stops Timer2 polling and asks for a path while the link is held busy. It
 * refuses any path of a database file the program has open. runSaveSteps then reads the device
 * through calls_ behind the request window, and the file is written from the working database.
 * saving_ and RequestCancelled are shared with the cancel handler, which acts only while saving_
 * is true. The load opens the file through calls_ and checks it, then sets ProgramMode to 2, or to
 * 3 through loadFailed.
 */
#include "datafiles/data_file_controller.h"

#include "common/clock.h"
#include "common/dialogs.h"
#include "database/device_data_file.h"
#include "frame/link_busy_hold.h"
#include "frame/workbench.h"
#include "journals/request_progress_window.h"
#include "modbus/request_engine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace {

// The texts below are UTF-8 literals and are turned into QString only where they are shown.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

const char *const kFilter = "Файлы данных устройства КТЗ-РПН (*.arp)|*.arp";
const char *const kInformation = "Информация";
const char *const kSaveBefore = "Сохранение данных устройства КТЗ-РПН в файл";

// One step of the save: the label before and after it.
struct SaveStep {
    // A null after means the step shows no closing label; each journal and oscillogram step is
    // built that way.
    const char *before;
    const char *after;
    std::function<void()> run;
};

}  // namespace

DataFileController::DataFileController(
    Workbench &wb, TForm7 &requestWindow, DataFileFrameCalls calls, QObject *parent)
    : QObject(parent), wb_(wb), form7_(requestWindow), calls_(std::move(calls))
{
    // Cancels outside a save are ignored. Inside one, the flag stops the step loop at its next
    // check, and requestBreak interrupts the request that is running now.
    connect(&form7_, &TForm7::cancelRequested, this, [this] {
        if (!saving_) return;
        RequestCancelled = true;
        wb_.engine().requestBreak();
    });
}

// Waits in a nested event loop, so the cancel button and repaints still work during the pause. It
// returns at once when pauses are off or the engine is closing. Otherwise it returns after ms, or
// earlier on a wake signal that finds the engine closing.
void DataFileController::pause(int ms)
{
    RequestEngine &e = wb_.engine();
    if (!pauses_ || e.isClosing()) return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // The connection has the loop as its context, so Qt drops it when the loop is destroyed at
    // return.
    connect(&e, &RequestEngine::wake, &loop, [&loop, &e] {
        if (e.isClosing()) loop.quit();
    });
    loop.exec();
}

void DataFileController::KTZRPNSaveDataToMDBFileButtonClick()
{
    RequestEngine &e = wb_.engine();
    MainFormState &s = wb_.state;
    const DeviceEntry *selected = s.selectedDevice();
    // saving_ blocks a second save started from the nested event loops. A save with no selected
    // device does nothing.
    if (saving_ || e.isClosing() || !selected) return;
    // The device is copied, so the serial number used at the end is the one from the click, even
    // if the selection changes during the event loops.
    const DeviceEntry device = *selected;

    // Polling is off for the whole save and comes back as it was.
    auto *timer2 = wb_.mainWindow()->findChild<QTimer *>(QStringLiteral("Timer2"));
    // Whether polling was active is recorded before the stop, so restorePolling restarts the timer
    // only if it was running. It also never restarts while the engine is closing.
    const bool polling = timer2 && timer2->isActive();
    if (e.serialLinkBusy() || e.socketLinkBusy()) e.RequestBreakProc();
    if (timer2) timer2->stop();
    const auto restorePolling = [&] {
        if (polling && timer2 && !e.isClosing()) timer2->start();
    };

    QString path;
    {
        // The hold lasts only for the dialog; the braces end it before the checks that follow.
        LinkBusyHold hold(e);
        path = dialogs().saveFileName(u("Выбрать файл для сохранения данных устройства"),
            s.ExeDirectory + QLatin1Char('/') +
                proposedDataFileName(device.SerialNumber, wb_.clock().now().date()),
            u(kFilter), OverwriteQuestion::ByCaller);  // the warning below is the one question
    }
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) {
        restorePolling();
        return;
    }
    // A suffix is added only when there is none: "dev" becomes "dev.arp", while "dev.txt" is kept
    // as it is.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".arp");

    DatabaseConnection *db = wb_.database();
    const ProtectedFiles open = wb_.openDatabaseFiles();
    // A missing connection, or one that is not on the working database, also refuses the save,
    // because the file is built from that database.
    if (!db || !db->isWorkingDatabase() || open.covers(path)) {
        // Writing there would destroy a database the program has open.
        wb_.showMessage(u(kInformation), dataFileMessage(u(kSaveBefore), path, u("не может быть выполнено.")),
            DialogIcon::Information);
        restorePolling();
        return;
    }
    // This message only informs the user; the save goes on, and the file is overwritten only by a
    // successful write.
    if (QFileInfo::exists(path))
        wb_.showMessage(u("Предупреждение"), u("Файл с этим именем существует. Он будет записан заново!"),
            DialogIcon::Warning);

    // Both the cancel flag and the engine break are reset, so a cancel left from an earlier run
    // cannot stop this one. saving_ stays true only while the steps run.
    saving_ = true;
    RequestCancelled = false;
    e.clearBreak();
    const bool finished = runSaveSteps();
    saving_ = false;
    // When the program is closing, no message is shown and polling stays off.
    if (e.isClosing()) return;

    if (!finished) {
        // The suffixes add up. For example, a user cancel while the device is silent appends both
        // the user text and the link-error text.
        QString after = u("было прервано");
        if (RequestCancelled) after += u(" пользователем");
        if (!e.deviceAnswering()) after += u(" из-за ошибки связи с устройством");
        wb_.showMessage(u(kInformation),
            dataFileMessage(u(kSaveBefore), path, after + u(". Файл не будет записан!")),
            DialogIcon::Information);
        restorePolling();
        return;
    }
    // The file is made from what the working database now holds of the device; an old file
    // stays as it was until the new one is complete.
    const DataFileWriteResult w = writeDeviceDataFile(*db, device.SerialNumber, path, open);
    // On failure the detailed error goes only to the protocol; the user sees a general
    // database-error message.
    if (w.ok) {
        wb_.showMessage(u(kInformation), dataFileMessage(u(kSaveBefore), path, u("выполнено успешно.")),
            DialogIcon::Information);
    } else {
        wb_.protocol().AddProtocolString(w.error);
        wb_.showMessage(u(kInformation),
            dataFileMessage(
                u(kSaveBefore), path, u("было прервано из-за ошибки работы с БД. Файл не будет записан!")),
            DialogIcon::Information);
    }
    // Polling comes back on every path that reaches a message. Only the closing path skips this.
    restorePolling();
}

// The device reads behind the request window; true when all of them ran to the end.
bool DataFileController::runSaveSteps()
{
    RequestEngine &e = wb_.engine();
    MainFormState &s = wb_.state;
    QWidget *main = wb_.mainWindow();
    const QString caption = u("Выполнение сохранения данных в файл для устройства КТЗ-РПН");
    // Each label change disables the main window, shows the request window if it is hidden, and
    // processes events so the new text is painted before the step blocks.
    const auto show = [&](const QString &label) {
        form7_.setCaption(caption);
        form7_.setLabel1(label);
        form7_.setLabel3(QString());
        main->setEnabled(false);
        if (!form7_.isVisible()) form7_.showCentred();
        form7_.raise();
        QCoreApplication::processEvents();
    };
    form7_.finish();
    show(u("Идет сохранение данных в файл для устройства КТЗ-РПН."));
    // The batch flag covers the whole sequence. No return comes before the matching reset further
    // down, so it is cleared on every path.
    e.setBatchOperationActive(true);

    // Builds one closure per journal, each bound to its own Journal value.
    const auto journal = [this](Journal j) { return [this, j] { calls_.downloadJournal(j); }; };
    // The file is built from the working database at the end, so the two preparations
    // have nothing to clear there: what the device holds is added to what is stored.
    const SaveStep steps[] = {
        {"Идет сохранение данных конфигурации прибора.", "Закончено сохранение данных конфигурации прибора.",
            [this, &s] {
                // The flag is raised only for the length of the read and lowered straight after,
                // so later reads are not affected.
                s.SuppressSuccessMessages = true;
                calls_.readDeviceConfiguration();
                s.SuppressSuccessMessages = false;
            }},
        {"Идет сохранение данных конфигурации контроля.",
            "Закончено сохранение данных конфигурации контроля.",
            [this, &s] {
                s.SuppressSuccessMessages = true;
                calls_.readControlConfiguration();
                s.SuppressSuccessMessages = false;
            }},
        {"Идет подготовка БД измерений и событий.", "Закончена подготовка БД измерений и событий.", [] {}},
        {"Идет подготовка БД осциллограмм.", "Закончена подготовка БД осциллограмм.", [] {}},
        {"Идет сохранение данных журнала событий.", nullptr, journal(Journal::Events)},
        {"Идет сохранение данных журнала измерений.", nullptr, journal(Journal::Measurements)},
        {"Идет сохранение данных журнала переключений.", nullptr, journal(Journal::Switchings)},
        {"Идет сохранение данных осциллограмм.", nullptr, [this] { calls_.downloadOscillograms(); }},
    };
    // Device answers are checked only from the second step on. If the device stops answering after
    // the configuration read, the loop ends before the control configuration.
    bool first = true;
    bool finished = true;
    for (const SaveStep &step : steps) {
        if (e.isClosing() || RequestCancelled || (!first && !e.deviceAnswering())) {
            finished = false;
            break;
        }
        first = false;
        show(u(step.before));
        pause(500);
        // A cancel during the pause skips the step without running it. On the last step this ends
        // the loop, and the check after the loop marks the save unfinished.
        if (RequestCancelled) continue;  // the loop's test says so
        step.run();
        // The closing label is skipped during shutdown; journal steps have no closing label.
        if (step.after && !e.isClosing()) {
            show(u(step.after));
            pause(500);
        }
    }
    // A cancel or a lost device during the last step.
    if (RequestCancelled || !e.deviceAnswering()) finished = false;
    // A lost device without a cancel shows no final label here. The caller's message reports that
    // case instead.
    if (!e.isClosing()) {
        if (finished) {
            show(u("Закончено сохранение данных из выбранного устройства в файл."));
            pause(1500);
        } else if (RequestCancelled) {
            show(u("Прервано сохранение данных для выбранного устройства."));
            pause(1500);
        }
    }
    e.setBatchOperationActive(false);
    form7_.finish();
    main->setEnabled(true);
    QCoreApplication::processEvents();
    // Shutdown makes the result false even when every step ran.
    return finished && !e.isClosing();
}

void DataFileController::KTZRPNLoadDataFromMDBFileButtonClick()
{
    RequestEngine &e = wb_.engine();
    MainFormState &s = wb_.state;
    if (e.isClosing()) return;
    // Breaking a running request starts polling again, which is why the timer is stopped on the
    // next line.
    if (e.serialLinkBusy() || e.socketLinkBusy()) e.RequestBreakProc();
    // The break starts polling again; there is no device to poll while a file is chosen.
    if (auto *timer2 = wb_.mainWindow()->findChild<QTimer *>(QStringLiteral("Timer2"))) timer2->stop();

    QString path;
    {
        LinkBusyHold hold(e);
        path = dialogs().openFileName(
            u("Выбрать файл для загрузки сохраненных данных устройства КТЗ-РПН"), s.ExeDirectory, u(kFilter));
    }
    // A cancelled dialog only sets mode 3. Unlike loadFailed, it does not reopen the working
    // database.
    if (path.isEmpty()) {
        s.ProgramMode = 3;
        return;
    }
    // The path is stored before the open is tried, so it stays set when the open or the check
    // fails.
    s.DeviceDataFilePath = path;
    const DatabaseConnection::OpenResult opened = calls_.openDataFile(path);
    if (!opened.ok) {
        // An empty error adds nothing to the protocol, but the user still gets the format message.
        if (!opened.error.isEmpty()) wb_.protocol().AddProtocolString(opened.error);
        loadFailed(u("Формат выбранного файла"), path);
        return;
    }
    DatabaseConnection *db = wb_.database();
    // With no connection, a default-built check is used instead of reading the file.
    const DataFileCheck check = db ? checkDeviceDataFile(*db) : DataFileCheck();
    if (!check.valid) {
        if (!check.error.isEmpty()) wb_.protocol().AddProtocolString(check.error);
        loadFailed(u("Содержание выбранного файла"), path);
        return;
    }
    wb_.setStatus(dataFileMessage(
        u("Выбранный файл"), path, u("действительно является файлом данных устройства КТЗ-РПН.")));
    // Mode 2 is set only after both the open and the content check have succeeded.
    s.ProgramMode = 2;
}

// A file that is not one: the working database comes back and the start window next.
void DataFileController::loadFailed(const QString &before, const QString &path)
{
    wb_.showMessage(u(kInformation),
        dataFileMessage(before, path, u("не соответствует файлу данных устройства КТЗ-РПН.")),
        DialogIcon::Information);
    // The working database is reopened before the mode changes, so mode 3 always follows a reopen
    // on this path.
    calls_.openWorkingDatabase();
    wb_.state.ProgramMode = 3;
}
