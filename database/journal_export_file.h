#pragma once
// A journal data set written out as an export: to any device (standard output for the
// command line) or to a file, which is written under a temporary name beside it and moved
// over the target only when complete, so a failure leaves an existing file as it was; an
// open database is never the target.
#include "common/atomic_file.h"
#include "database/journal_export.h"

#include <QDateTime>
#include <QString>

class DataSet;
class QIODevice;

struct ExportOutcome {
    bool ok = false;
    int records = 0;
    QString error;
    FileWriteFailure file;  // when the file could not be written
};

// Every row of the open data set, from its first, after the head.
ExportOutcome writeJournalExport(const DataSet &rows, Journal journal, ExportFormat format,
    const QString &tableName, const QDateTime &now, QIODevice &out);
ExportOutcome exportJournalToFile(const DataSet &rows, Journal journal, ExportFormat format,
    const QString &tableName, const QDateTime &now, const QString &path,
    const ProtectedFiles &protectedFiles);
// An empty file at path, written the same way.
ExportOutcome writeEmptyExport(const QString &path, const ProtectedFiles &protectedFiles);
