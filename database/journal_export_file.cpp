/*
 * Writes a journal export to any device, or to a file through AtomicFile, which replaces the
 * target only on commit. writeJournalExport reads rows value by value, collects formatted lines
 * into chunks of about 64 KiB, and compares the data set's error text before and after. A page
 * that fails to read therefore fails the export. commit folds the file's state and the write's
 * outcome into one result.
 */
#include "database/journal_export_file.h"

#include "database/data_set.h"

#include "common/atomic_file.h"

namespace {

ExportOutcome failed(const QString &error, int records = 0)
{
    ExportOutcome r;
    r.error = error;
    r.records = records;
    return r;
}

ExportOutcome failed(const FileWriteFailure &f, int records = 0)
{
    ExportOutcome r = failed(f.text(), records);
    r.file = f;
    return r;
}

// Finishes a file written through AtomicFile: renamed over the target, or dropped.
ExportOutcome commit(AtomicFile &file, ExportOutcome written)
{
    // A failure the file already recorded wins even over a successful write, and the records count
    // is kept.
    if (file.failure().kind != FileWriteFailure::None) return failed(file.failure(), written.records);
    if (!written.ok) {
        // cancel drops the unfinished file, so the target keeps its earlier contents.
        file.cancel();
        return written;
    }
    if (!file.commit()) return failed(file.failure(), written.records);
    return written;
}

}  // namespace

ExportOutcome writeJournalExport(const DataSet &rows, Journal journal, ExportFormat format,
    const QString &tableName, const QDateTime &now, QIODevice &out)
{
    const JournalExportFormatter formatter(journal, format, rows.fieldNames());
    // Checked before anything is written, so an incomplete export writes nothing; the error reads
    // e.g. "no column X".
    if (!formatter.complete()) return failed(QStringLiteral("no column ") + formatter.missingColumn());
    if (out.write(formatter.head(tableName, now)) < 0) return failed(out.errorString());
    const QString errorBefore = rows.lastError();
    const int count = rows.recordCount();
    const int fields = rows.fieldCount();
    QVector<QVariant> row(fields);
    QByteArray chunk;
    ExportOutcome r;
    for (int i = 0; i < count; ++i) {
        for (int f = 0; f < fields; ++f) row[f] = rows.value(i, f);
        chunk += formatter.line(row);
        // A chunk is flushed once it reaches 65536 bytes or after the last record, so a small
        // export goes out in a single write.
        if (chunk.size() >= (1 << 16) || i + 1 == count) {
            // A short write counts as a failure, like an error.
            if (out.write(chunk) != chunk.size()) return failed(out.errorString(), i);
            chunk.clear();
        }
        r.records = i + 1;
    }
    // A page that could not be read leaves its error behind.
    if (rows.lastError() != errorBefore) return failed(rows.lastError(), r.records);
    r.ok = true;
    return r;
}

ExportOutcome exportJournalToFile(const DataSet &rows, Journal journal, ExportFormat format,
    const QString &tableName, const QDateTime &now, const QString &path, const ProtectedFiles &protectedFiles)
{
    AtomicFile file(path, protectedFiles);
    if (!file.open()) return failed(file.failure());
    return commit(file, writeJournalExport(rows, journal, format, tableName, now, file));
}

// Nothing is written before the commit, so the target becomes an empty file.
ExportOutcome writeEmptyExport(const QString &path, const ProtectedFiles &protectedFiles)
{
    AtomicFile file(path, protectedFiles);
    if (!file.open()) return failed(file.failure());
    ExportOutcome ok;
    ok.ok = true;
    return commit(file, ok);
}
