/*
 * Turns journal table rows into broker messages. highestRowNumber gives the largest running
 * number. readRowsAfter selects the rows above a given number in ascending order. For each row it
 * builds an object holding the device identity, the running number, the saving time and a record
 * assembled field by field from the journal's description: plain members, array items and one
 * object per drive. Event rows also get their code and a text taken from the given table.
 * timeValue and plainValue convert column values to JSON.
 */
#include "publish/journal_feed.h"

#include "common/datetime_days.h"
#include "database/database_connection.h"
#include "schema/journal_tables.h"
#include "schema/switch_counters.h"

#include <QJsonArray>

#include <QSqlError>
#include <QSqlQuery>

namespace {

QJsonValue timeValue(const QVariant &v)
{
    // The column holds a time as a number of days; a null or non-numeric value becomes JSON null,
    // otherwise the time is formatted with milliseconds.
    bool ok = false;
    const double days = v.toDouble(&ok);
    if (v.isNull() || !ok) return QJsonValue();
    return DateTimeDays::format(days, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QJsonValue plainValue(const QVariant &v, ColumnType type)
{
    if (v.isNull()) return QJsonValue();
    switch (type) {
    case ColumnType::Int:
        // Integer columns are read as 64-bit and then stored as a JSON number; types other than
        // Int and Float become strings.
        return double(v.toLongLong());
    case ColumnType::Float:
        return v.toDouble();
    default:
        return v.toString();
    }
}
}  // namespace

qint64 highestRowNumber(DatabaseConnection &db, Journal kind, const QString &table)
{
    QSqlQuery q(db.database());
    if (!q.exec(db.sql(QStringLiteral("SELECT MAX(%1) FROM %2")
                           .arg(journalDescription(kind).recordNumberColumn(), quoteIdentifier(table)))) ||
        !q.next())
        return -1;
    // MAX over an empty table is NULL, which gives 0, kept apart from the -1 returned on a failed
    // query.
    return q.value(0).isNull() ? 0 : q.value(0).toLongLong();
}

bool readRowsAfter(DatabaseConnection &db, Journal kind, const QString &table, qint64 after, int limit,
    const PublishedDevice &device, const QHash<int, QString> &codes, QVector<FeedRow> *rows, QString *error)
{
    rows->clear();
    const QVector<JournalField> &fields = journalDescription(kind).fields;
    const QString number = journalDescription(kind).recordNumberColumn();
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    // The columns are selected in description order, so q.value(i) matches fields[i] in the loop
    // below.
    if (!q.exec(db.sql(QStringLiteral("SELECT %1 FROM %2 WHERE %3 > %4 ORDER BY %3 LIMIT %5")
                           .arg(journalDescription(kind).columnNames().join(QStringLiteral(", ")),
                               quoteIdentifier(table), number)
                           .arg(after)
                           .arg(limit)))) {
        *error = q.lastError().text();
        return false;
    }
    const JournalDescription &j = journalDescription(kind);
    while (q.next()) {
        FeedRow row;
        QJsonObject o {{"name", device.name}, {"station", device.station},
            {"serial_number", double(device.serialNumber)}};
        // The record in the form of the command line's JSON of a record, walked from the
        // journal's description.
        QJsonObject record;
        // Each drive gets one object, indexed by the field's index, which must stay below
        // kDriveCount.
        QJsonObject drives[kDriveCount];
        for (int i = 0; i < fields.size(); ++i) {
            const JournalField &f = fields[i];
            const QVariant v = q.value(i);
            if (f.role == ColumnRole::Number) {
                // The running number is kept out of the record; it becomes row.number, which the
                // caller can pass as the next `after`.
                row.number = v.toLongLong();
                o["number"] = double(row.number);
                continue;
            }
            if (f.role == ColumnRole::SavingTime) {
                o["saving_time"] = timeValue(v);
                continue;
            }
            // Fields with no JSON key are not published.
            if (f.jsonKey.isEmpty()) continue;
            // A drive's switch counters are kept as one text; subscribers get the numbers.
            if (f.type == ColumnType::Memo && f.jsonPlace == JsonPlace::DriveMember &&
                !j.counters.jsonKey.isEmpty()) {
                QJsonArray counts;
                for (const int n : switchCounters(v.toString())) counts << n;
                drives[f.index][j.counters.jsonKey] = counts;
                continue;
            }
            const QJsonValue value = f.type == ColumnType::DateTime ? timeValue(v) : plainValue(v, f.type);
            switch (f.jsonPlace) {
            case JsonPlace::Member:
                record[f.jsonKey] = value;
                break;
            case JsonPlace::Item: {
                QJsonArray a = record.value(f.jsonKey).toArray();
                while (a.size() <= f.index) a.append(QJsonValue());
                a[f.index] = value;
                record[f.jsonKey] = a;
                break;
            }
            case JsonPlace::DriveMember:
                drives[f.index][f.jsonKey] = value;
                break;
            }
        }
        QJsonArray driveArray;
        for (int d = 0; d < kDriveCount; ++d) {
            // Drives with no values are left out, and the remaining ones are numbered from 1.
            if (drives[d].isEmpty()) continue;
            drives[d]["Drive"] = d + 1;
            driveArray << drives[d];
        }
        if (!driveArray.isEmpty()) record["Drives"] = driveArray;
        // This is null when the record has no DateTime member.
        o["record_time"] = record.value(QStringLiteral("DateTime"));
        if (kind == Journal::Events) {
            // The text of the event-code table as it is now; the stored one when it has none.
            const int code = record.value(QStringLiteral("Code")).toInt();
            o["code"] = code;
            // When the table has no text for the code, the stored CodeText is used instead.
            o["text"] = codes.value(code, record.value(QStringLiteral("CodeText")).toString());
        }
        o["record"] = record;
        row.payload = o;
        rows->append(row);
    }
    return true;
}
