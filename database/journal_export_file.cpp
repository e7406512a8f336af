#include "database/journal_export_file.h"

#include "database/data_set.h"

#include <QSaveFile>

namespace {

ExportOutcome failed(const QString &error, int records = 0)
{
    ExportOutcome r;
    r.error = error;
    r.records = records;
    return r;
}

// Finishes a file written through QSaveFile: renamed over the target, or dropped.
ExportOutcome commit(QSaveFile &file, ExportOutcome written)
{
    if (!written.ok) {
        file.cancelWriting();
        file.commit();
        return written;
    }
    if (!file.commit()) return failed(file.errorString(), written.records);
    return written;
}

}  // namespace

ExportOutcome writeJournalExport(const DataSet &rows, Journal journal, ExportFormat format,
    const QString &tableName, const QDateTime &now, QIODevice &out)
{
    const JournalExportFormatter formatter(journal, format, rows.fieldNames());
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
        if (chunk.size() >= (1 << 16) || i + 1 == count) {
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
    const QString &tableName, const QDateTime &now, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
    return commit(file, writeJournalExport(rows, journal, format, tableName, now, file));
}

ExportOutcome writeEmptyExport(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
    ExportOutcome ok;
    ok.ok = true;
    return commit(file, ok);
}
