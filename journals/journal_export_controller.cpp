/*
 * Connects each journal's export menu action to one export routine, which asks for a file path,
 * warns whether the file will be created or written over, then writes either an empty file or the
 * page's whole journal. The empty file is written when no matching device is selected or there are
 * no page queries. For a real export the page's query is detached from its grid, reopened on all
 * records for the writing and reattached afterwards. The device link is held busy for the whole
 * routine, the dialog included.
 */
#include "journals/journal_export_controller.h"

#include "common/clock.h"
#include "common/dialogs.h"
#include "database/journal_export_file.h"
#include "database/journal_queries.h"
#include "frame/link_busy_hold.h"
#include "frame/workbench.h"

#include <QAction>
#include <QFileInfo>
#include <QWidget>

namespace {

const QString kFilter =
    QStringLiteral("text files (*.txt)|*.txt|csv files (*.csv)|*.csv|all files (*.*)|*.*");
const QString kDefaultSuffix = QStringLiteral(".csv");
const QString kDeviceKind = QStringLiteral("КТЗ-РПН");
const QString kWarning = QStringLiteral("Предупреждение");

QString word(Journal journal)
{
    return QString::fromUtf8(journalTexts(journal).word);
}

QString errorText(const ExportOutcome &r)
{
    // A file-writing failure takes precedence over the general error text, so the message names
    // what the file operation ran into.
    return r.file.kind != FileWriteFailure::None ? r.file.russianText() : r.error;
}

}  // namespace

JournalExportController::JournalExportController(Workbench &wb, QObject *parent) : QObject(parent), wb_(wb)
{
    const struct {
        const char *menu;
        Journal journal;
    } menus[] = {{"ExportArchiveMenu", Journal::Measurements}, {"ExportEventsMenu", Journal::Events},
        {"ExportSwitchMenu", Journal::Switchings}};
    for (const auto &m : menus) {
        // Actions are looked up by object name under the main window; a name with no action leaves
        // that journal without a menu handler.
        if (QAction *a = wb_.mainWindow()->findChild<QAction *>(QLatin1String(m.menu))) {
            // The journal is copied into the lambda, so each connection exports its own journal.
            const Journal j = m.journal;
            connect(a, &QAction::triggered, this, [this, j] { exportJournal(j); });
        }
    }
}

void JournalExportController::exportJournal(Journal journal)
{
    // Nothing polls the device while the dialog and the writing run.
    LinkBusyHold hold(wb_.engine());
    // The warning below is the one question before a file is written over.
    QString path = dialogs().saveFileName(QStringLiteral("Выбрать файл для экспорта БД ") + word(journal),
        wb_.state.ExeDirectory, kFilter, OverwriteQuestion::ByCaller);
    // An empty path means the dialog was cancelled: nothing is written and nothing is shown.
    if (path.isEmpty()) return;
    // Only a path with no suffix gets the default one: "log" becomes "log.csv", while "log.txt"
    // stays as it is.
    if (QFileInfo(path).suffix().isEmpty()) path += kDefaultSuffix;

    if (!QFileInfo::exists(path)) {
        wb_.showMessage(kWarning, QStringLiteral("Файла экспорта нет. Он будет создан."), DialogIcon::Warning,
            {DialogButton::Ok});
    } else {
        wb_.showMessage(kWarning,
            QStringLiteral("Файл с этим именем для экспорта БД существует. Он будет записан заново."),
            DialogIcon::Warning, {DialogButton::Ok});
    }

    const DeviceEntry *device = wb_.state.selectedDevice();
    JournalQueries *queries = wb_.journalQueries();
    // Each of these leads to the empty file: no selection, a title without the controller kind, or
    // no page queries.
    if (!device || !device->DeviceTitle.contains(kDeviceKind) || !queries) {
        // Not a controller of ours: the file is made, empty, and nothing is said.
        const ExportOutcome r = writeEmptyExport(path, wb_.openDatabaseFiles());
        if (!r.ok)
            wb_.showMessage(QStringLiteral("Ошибка"), errorText(r), DialogIcon::Error, {DialogButton::Ok});
        return;
    }

    const QString table = queries->tableNames().name(journal);
    // The page's grid lets go while its query is set back to all records; it shows them after.
    queries->detach(journal);
    wb_.setStatus(QStringLiteral("Выполняется экспортирование записей из БД ") + word(journal) +
        QStringLiteral(" устройства КТЗ-РПН. Пожалуйста, подождите."));
    ExportOutcome r;
    // If the query cannot be reopened, its last error goes into the outcome and no file is
    // written.
    if (!queries->reopen(journal)) {
        r.error = queries->query(journal).lastError();
    } else {
        r = exportJournalToFile(queries->query(journal), journal, exportFormatForPath(path), table,
            wb_.clock().now(), path, wb_.openDatabaseFiles());
        queries->attach(journal);
    }
    // On failure the running status text is cleared rather than replaced, then the error is shown.
    if (!r.ok) {
        // The old file, if any, is as it was.
        wb_.setStatus(QString());
        wb_.showMessage(QStringLiteral("Ошибка"), errorText(r), DialogIcon::Error, {DialogButton::Ok});
        return;
    }
    wb_.setStatus(QStringLiteral("Закончено экспортирование записей из БД ") + word(journal) +
        QStringLiteral(" устройства КТЗ-РПН."));
    wb_.showMessage(QStringLiteral("Информация"),
        QStringLiteral("Экспортирование данных БД ") + word(journal) +
            QStringLiteral(" устройства КТЗ-РПН выполнено успешно."),
        DialogIcon::Information, {DialogButton::Ok});
}
