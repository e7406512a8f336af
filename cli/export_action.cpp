// export KIND FILE|- [--from DATE] [--to DATE] [--format csv|txt|jsonl] [--serial-number S]: one
// stored journal of the working database in --data-dir, written as the workstation's export
// writes it (CSV or text by the file name, unless --format says otherwise) or as JSON lines.
#include "cli/cli_actions.h"
#include "cli/utf8_output_device.h"
#include "common/bounded_file.h"
#include "common/datetime_days.h"
#include "database/data_set.h"
#include "database/database_connection.h"
#include "database/database_files.h"
#include "database/database_url.h"
#include "database/device_tables.h"
#include "database/journal_export_file.h"
#include "schema/journal_tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <csignal>

#include <poll.h>
#include <unistd.h>

namespace {

// Filled by parseArgs, which on success always overwrites journal and path. from and to are day
// counts from DateTimeDays. An unset format is chosen later from the path, or CSV for standard
// output. An unset serial means the only device whose journal the database holds.
struct ExportArgs {
    Journal journal = Journal::Measurements;
    QString path;  // "-": standard output
    std::optional<double> from, to;
    std::optional<ExportFormat> format;
    std::optional<quint32> serial;
};

// QDate::fromString with this pattern rejects text that has a time part, so "2026-01-31T10:20"
// fails here and is parsed as an ISO date-time below.
const QString kDateOnly = QStringLiteral("yyyy-MM-dd");

// "2026-01-31" or "2026-01-31T10:20[:30[.456]]"; a date alone is its first moment, or with
// `endOfDay` its last millisecond.
std::optional<double> parseDate(const QString &text, bool endOfDay)
{
    const QDate date = QDate::fromString(text, kDateOnly);
    if (date.isValid()) {
        const double day = DateTimeDays::fromDate(date);
        return endOfDay ? day + (DateTimeDays::kMsPerDay - 1) / DateTimeDays::kMsPerDay : day;
    }
    // Qt::ISODateWithMs accepts the forms with a time, with or without seconds and milliseconds.
    // Anything else gives nullopt, which parseArgs reports as not a date.
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) return std::nullopt;
    return DateTimeDays::fromDateTime(dt);
}

// Returns an empty string on success, otherwise the usage message. Every word that starts with
// "--" takes the next word as its value, including unknown options, which are skipped together
// with their value. Every other word is positional. A repeated option keeps its last value.
QString parseArgs(const QStringList &words, ExportArgs &a)
{
    QStringList plain;
    for (int i = 0; i < words.size(); ++i) {
        const QString &w = words[i];
        if (!w.startsWith(QLatin1String("--"))) {
            plain << w;
            continue;
        }
        // An option given as the last word fails here, before reading past the list.
        if (i + 1 >= words.size()) return w + QStringLiteral(" needs a value");
        const QString v = words[++i];
        if (w == QLatin1String("--from") || w == QLatin1String("--to")) {
            // Only --to is parsed with endOfDay, so "--to 2026-01-31" still includes records from
            // that whole day.
            const auto d = parseDate(v, w == QLatin1String("--to"));
            if (!d)
                return QStringLiteral("%1: not a date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS.mmm): %2").arg(w, v);
            (w == QLatin1String("--from") ? a.from : a.to) = d;
        } else if (w == QLatin1String("--format")) {
            a.format = exportFormatFromName(v);
            if (!a.format) return QStringLiteral("--format is csv, txt or jsonl, not ") + v;
        } else if (w == QLatin1String("--serial-number")) {
            bool ok = false;
            const qulonglong n = v.toULongLong(&ok);
            // toULongLong rejects text that is not a number. The range check keeps the value
            // within quint32, so 4294967296 is refused rather than wrapped to 0.
            if (!ok || n > 0xFFFFFFFFull) return QStringLiteral("--serial-number: not a serial number: ") + v;
            a.serial = quint32(n);
        }
    }
    if (plain.size() != 2) return QStringLiteral("export takes KIND and FILE (or - for standard output)");
    const auto j = journalFromName(plain[0]);
    // Oscillograms is a known journal name but is refused here; stored oscillograms are exported
    // by the oscillograms export action.
    if (!j || *j == Journal::Oscillograms)
        return QStringLiteral("export: KIND is measurements, events or switches, not ") + plain[0];
    a.journal = *j;
    a.path = plain[1];
    return QString();
}

// Standard output is a pipe whose reader has closed it.
bool readerGone()
{
    // No events are requested and the timeout is 0, so poll returns at once. POLLERR is still
    // reported in revents when the pipe's read end has been closed.
    pollfd p {STDOUT_FILENO, 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR);
}

}  // namespace

// For a local URL that parses cleanly, the database file must already exist: either the working
// database in dir, or a regular file at the URL's path. If parsing fails or the URL names a
// server, these checks are skipped and openWorking reports the problem. Returns 0 on success,
// otherwise the status from out.fail.
int openExistingDatabase(const QString &dir, const QString &url, DatabaseConnection &db, const CliOutput &out)
{
    DatabaseUrl u;
    // Reading only: an absent database file is not made.
    if (DatabaseUrl::parse(url, u).isEmpty() && !u.isServer()) {
        if (u.path.isEmpty() && !QFileInfo::exists(DatabaseConnection::workingDatabasePath(dir)))
            return out.fail(CliError::kDatabase, QStringLiteral("no working database in ") + dir);
        QString why;
        if (!u.path.isEmpty() && checkRegularFile(u.path, &why) != BoundedFileStatus::Ok)
            return out.fail(CliError::kDatabase, QStringLiteral("no database at %1: %2").arg(u.path, why));
    }
    const auto opened = db.openWorking(dir, url);
    return opened.ok ? 0 : out.fail(CliError::kDatabase, opened.error);
}

// An empty --data-dir falls back to the executable's directory.
int openExistingWorkingDatabase(const CliOptions &o, DatabaseConnection &db, const CliOutput &out)
{
    return openExistingDatabase(
        o.dataDir.isEmpty() ? QCoreApplication::applicationDirPath() : o.dataDir, o.database, db, out);
}

// Uses the same data folder fallback as openExistingWorkingDatabase. The result is handed to
// exportJournalToFile and exportOscillogram.
ProtectedFiles workingDatabaseFiles(const CliOptions &o)
{
    return ::workingDatabaseFiles(
        o.dataDir.isEmpty() ? QCoreApplication::applicationDirPath() : o.dataDir, o.database);
}

// The steps run in order: parse, open the existing database, pick the device, check its table,
// open the selection, then write to standard output or to a file. Every failure before writing
// leaves the output empty.
int runExportAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    ExportArgs a;
    if (const QString why = parseArgs(words, a); !why.isEmpty()) return out.usage(why);
    DatabaseConnection db;
    if (const int status = openExistingWorkingDatabase(o, db, out)) return status;

    // Without --serial-number the device comes from the database. No device is a database failure;
    // more than one is a usage error.
    if (!a.serial) {
        const QList<quint32> serials = storedDeviceSerials(db, a.journal);
        if (serials.isEmpty())
            return out.fail(CliError::kDatabase, QStringLiteral("the database holds no device's journal"));
        if (serials.size() > 1)
            return out.usage(QStringLiteral("the database holds several devices; give --serial-number"));
        a.serial = serials.first();
    }
    const QString table = DeviceTableNames::forSerial(*a.serial).name(a.journal);
    if (!db.hasTable(table)) return out.fail(CliError::kDatabase, QStringLiteral("no table ") + table);

    DataSet rows(db);
    // The interval form of the select is used only when either bound is given. A missing bound
    // becomes -1e9 or 1e9 days, so "--from X" alone selects everything from X onward.
    const bool interval = a.from || a.to;
    rows.setStatement(exportSelectStatement(a.journal, table, interval));
    if (interval) {
        rows.setParam(QStringLiteral("Time0"), a.from.value_or(-1e9));
        rows.setParam(QStringLiteral("Time1"), a.to.value_or(1e9));
    }
    if (!rows.open()) return out.fail(CliError::kDatabase, rows.lastError());

    const bool toStdout = a.path == QLatin1String("-");
    // Standard output defaults to CSV. A file's format comes from its name, unless --format
    // overrides it.
    const ExportFormat format = a.format.value_or(toStdout ? ExportFormat::Csv : exportFormatForPath(a.path));
    const QDateTime now = QDateTime::currentDateTime();
    if (toStdout) {
        // A reader that goes away (| head) ends the export quietly.
        std::signal(SIGPIPE, SIG_IGN);
        // DontCloseHandle leaves file descriptor 1 open when stdOut is destroyed. Unbuffered sends
        // each write through at once.
        QFile stdOut;
        if (!stdOut.open(
                STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
            return out.fail(CliError::kFile, stdOut.errorString());
        // JSON lines are UTF-8 already; the CSV and text of the files are Windows-1251.
        Utf8OutputDevice utf8(stdOut);
        QIODevice &target = format == ExportFormat::JsonLines ? static_cast<QIODevice &>(stdOut) : utf8;
        const ExportOutcome r = writeJournalExport(rows, a.journal, format, table, now, target);
        // Once the reader is gone the action exits 0 with no summary, even if the writer reported
        // a failure.
        if (readerGone()) return 0;
        // CSV and text are the file itself; JSON lines end as every stream of objects does.
        const bool lines = format == ExportFormat::JsonLines;
        // For JSON lines, the closing summary or failure goes through a CliOutput built with true
        // and the caller's verbosity. For CSV and text, success prints nothing more, so standard
        // output holds only the file.
        const CliOutput linesOut(true, out.verbosity());
        const CliOutput &end = lines ? linesOut : out;
        const QJsonObject counts {
            {"journal", journalName(a.journal)}, {"table", table}, {"records", r.records}};
        const QString text = QStringLiteral("%1 records of %2").arg(r.records).arg(table);
        if (!r.ok)
            return lines ? end.failedSummary(CliError::kFile, r.error, counts, text)
                         : end.fail(CliError::kFile, r.error);
        return lines ? end.summary(counts, text) : 0;
    }
    const ExportOutcome r =
        exportJournalToFile(rows, a.journal, format, table, now, a.path, workingDatabaseFiles(o));
    if (!r.ok) return out.fail(CliError::kFile, r.error);
    // The result carries the absolute path of the written file, alongside the record count and the
    // table.
    out.result({{"journal", journalName(a.journal)}, {"table", table}, {"records", r.records},
                   {"file", QFileInfo(a.path).absoluteFilePath()}},
        QStringLiteral("%1 records of %2 exported to %3").arg(r.records).arg(table, a.path));
    return 0;
}
