#pragma once
// The export of a stored journal to a text file: the columns of the database grid in grid
// order without the saving time, named by their fields, one line per record. CSV (";" after
// every value) or text (five blanks after every value, a first line saying what was
// exported); both in Windows-1251 with CR LF. JSON lines (one object per record, the same
// field names, UTF-8) for scripts.
#include "schema/journal_schema.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

enum class ExportFormat { Csv, Text, JsonLines };

// CSV when the path contains ".csv" anywhere, in the letter case typed; text otherwise.
ExportFormat exportFormatForPath(const QString &path);
// "csv", "txt", "jsonl"; nothing for another word.
std::optional<ExportFormat> exportFormatFromName(const QString &name);

// Field names of the exported columns in order (the switchings' counters included).
QStringList exportColumnNames(Journal journal);

class JournalExportFormatter
{
public:
    // storedColumns: the field names of the rows that will be given, in row order.
    JournalExportFormatter(Journal journal, ExportFormat format, const QStringList &storedColumns);

    // Every stored column the export needs is among the given ones.
    bool complete() const { return missing_.isEmpty(); }
    QString missingColumn() const { return missing_; }

    // What comes before the records: the text mode's first line and the header line (CSV
    // and text); nothing for JSON lines. `now` is shown in the system's short format.
    QByteArray head(const QString &tableName, const QDateTime &now) const;
    // One record's line, CR LF (JSON lines: LF) included.
    QByteArray line(const QVector<QVariant> &row) const;

private:
    struct Column {
        QString name;
        int source = -1;  // index in the row
        int counter = 0;  // 1..50: a switch counter taken from the drive's counter text
        bool time = false;
    };
    QString text(const Column &c, const QVector<QVariant> &row) const;
    QByteArray jsonLine(const QVector<QVariant> &row) const;

    Journal journal_;
    ExportFormat format_;
    QString stampFormat_;
    QString separator_;
    bool zeroForMinusOne_ = false;
    QVector<Column> columns_;
    QString missing_;
};
