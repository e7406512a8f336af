/*
 * Appends the records of one journal held in the device state to its database table, leaving out
 * any whose key the table already holds. The table's highest record number and all its keys are
 * read first. Records are then taken from the last one read back to the first, in batches. Each
 * batch holds the table, catches up on rows other writers added, numbers new rows after the
 * highest number and commits. Progress is reported after each batch and can cancel the rest; a
 * caller's step runs inside the last batch, before its commit.
 */
#include "journals/journal_store.h"

#include "database/database_backend.h"
#include "database/database_connection.h"
#include "schema/journal_tables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstring>
#include <unordered_set>

namespace {

quint64 bitsOf(double v)
{
    // Times are compared by their exact bit pattern, so two times match only when their doubles
    // are identical.
    quint64 b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct EventKey {
    quint64 time;
    int code;
    bool operator==(const EventKey &o) const { return time == o.time && code == o.code; }
};
struct EventKeyHash {
    size_t operator()(const EventKey &k) const
    {
        return std::hash<quint64>()(k.time) ^ (std::hash<int>()(k.code) * 0x9E3779B97F4A7C15ull);
    }
};

// The table's highest number and the keys it holds, grown as rows go in.
struct KnownRows {
    // Rises as rows are found or added; it is set back only when a batch's rows are rolled back.
    qint64 lastNumber = 0;
    std::unordered_set<quint64> times;
    std::unordered_set<EventKey, EventKeyHash> events;
};

// The columns that tell a stored record from a new one: the record time, then (events) the code.
QVector<const JournalField *> keyFields(const JournalDescription &journal)
{
    // The record time is always the first key, followed by any other field marked as a duplicate
    // key. Only the first two keys are used when keys are loaded and checked.
    QVector<const JournalField *> keys {journal.field(ColumnRole::RecordTime)};
    for (const JournalField &f : journal.fields)
        if (f.duplicateKey && f.role != ColumnRole::RecordTime) keys << &f;
    return keys;
}

// The keys of the rows numbered above `above` (all rows: 0), added to known.
bool loadKeys(DatabaseConnection &db, const JournalDescription &journal, const QString &tableName,
    qint64 above, KnownRows &known, QString &error)
{
    const QVector<const JournalField *> keys = keyFields(journal);
    QStringList columns;
    for (const JournalField *f : keys) columns << f->column;
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    QString sql =
        QStringLiteral("select %1 from %2").arg(columns.join(QLatin1Char(',')), quoteIdentifier(tableName));
    // With above = 40, only rows numbered 41 and up are read.
    if (above > 0) sql += QStringLiteral(" where %1 > %2").arg(journal.recordNumberColumn()).arg(above);
    if (!q.exec(db.sql(sql))) {
        error = q.lastError().text();
        return false;
    }
    // With one key the time set is filled; with more, the set of time and code.
    const bool withCode = keys.size() > 1;
    while (q.next()) {
        const quint64 t = bitsOf(q.value(0).toDouble());
        if (withCode)
            known.events.insert({t, q.value(1).toInt()});
        else
            known.times.insert(t);
    }
    return true;
}

bool lastNumber(DatabaseConnection &db, const JournalDescription &journal, const QString &tableName,
    qint64 &number, QString &error)
{
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    if (!q.exec(db.sql(QStringLiteral("select max(%1) from %2")
                           .arg(journal.recordNumberColumn(), quoteIdentifier(tableName))))) {
        error = q.lastError().text();
        return false;
    }
    // An empty table gives a NULL maximum, read as 0, so numbering starts at 1.
    number = q.next() ? q.value(0).toLongLong() : 0;
    return true;
}

bool loadKnown(DatabaseConnection &db, const JournalDescription &journal, const QString &tableName,
    KnownRows &known, QString &error)
{
    return lastNumber(db, journal, tableName, known.lastNumber, error) &&
        loadKeys(db, journal, tableName, 0, known, error);
}

// Inside a batch that holds the table: what other writers stored since it was last read.
bool catchUp(DatabaseConnection &db, const JournalDescription &journal, const QString &tableName,
    KnownRows &known, QString &error)
{
    qint64 number = 0;
    if (!lastNumber(db, journal, tableName, number, error)) return false;
    // With a known 40 and a table maximum of 45, the keys of rows 41 to 45 are loaded and the
    // known maximum becomes 45. A maximum of 40 or less loads nothing.
    if (number <= known.lastNumber) return true;
    if (!loadKeys(db, journal, tableName, known.lastNumber, known, error)) return false;
    known.lastNumber = number;
    return true;
}

// Binds the row of record `row` in the column order of the table.
void bindRow(JournalRowsAppend &q, const JournalDescription &journal, const DeviceDataState &data, int row,
    qint64 number, double saving)
{
    for (const JournalField &f : journal.fields) {
        if (f.role == ColumnRole::Number) {
            q.integer(number);
            continue;
        }
        if (f.role == ColumnRole::SavingTime) {
            q.real(saving);
            continue;
        }
        const QVariant v = f.value(data, row, f.index);
        switch (f.type) {
        case ColumnType::Int:
            q.integer(v.toLongLong());
            break;
        case ColumnType::DateTime:
        case ColumnType::Float:
            q.real(v.toDouble());
            break;
        case ColumnType::Memo:
            q.text(v.toString());
            break;
        case ColumnType::VarChar120:
            // Columns of this type keep at most their first 120 characters.
            q.text(v.toString().left(120));
            break;
        }
    }
}

// true when the record is new (and is now known).
bool admit(KnownRows &known, const QVector<const JournalField *> &keys, const DeviceDataState &data, int row)
{
    const quint64 time = bitsOf(keys[0]->value(data, row, 0).toDouble());
    // The set's insert reports whether the key was absent, so checking and remembering happen in
    // one step. A second record with the same key in the same download also counts as a duplicate.
    if (keys.size() == 1) return known.times.insert(time).second;
    return known.events.insert({time, keys[1]->value(data, row, 0).toInt()}).second;
}

void storeAll(DatabaseConnection &db, JournalRowsAppend &insert, KnownRows &known,
    const JournalDescription &journal, const QString &tableName, const DeviceDataState &data, double saving,
    int batchSize, const StoreProgressFn &afterBatch, const std::function<QString()> &inLastBatch,
    JournalStoreResult &result)
{
    const QVector<const JournalField *> keys = keyFields(journal);
    const int total = journal.recordCount(data);
    // Records go from the last index read down to 0; for example, 250 records in batches of 100
    // give batches of 100, 100 and 50.
    int i = total - 1;
    while (i >= 0) {
        {
            // The batch holds the table: another writer's rows are known before any goes in.
            BatchWrite batch(db, tableName);
            if (!batch.error().isEmpty() || !catchUp(db, journal, tableName, known, result.error)) {
                if (result.error.isEmpty()) result.error = batch.error();
                return;
            }
            // Kept so that the numbers of a batch that is rolled back can be handed out again.
            const qint64 numberBefore = known.lastNumber;
            // Rows count once committed.
            int added = 0;
            for (int n = 0; n < batchSize && i >= 0; ++n, --i) {
                // Every record looked at counts as processed, duplicates included, so processed
                // reaches total after the last batch.
                ++result.processed;
                if (!admit(known, keys, data, i)) {
                    ++result.duplicates;
                    continue;
                }
                // Each new row takes the number after the highest known one, which is raised only
                // once the row is accepted.
                bindRow(insert, journal, data, i, known.lastNumber + 1, saving);
                if (!insert.endRow()) {
                    result.error = insert.error();
                    break;
                }
                ++known.lastNumber;
                ++added;
            }
            if (result.error.isEmpty()) {
                // Rows the table held after all (the batch holds the table, so only rows
                // older programs stored without their number) are left out, not counted.
                const int held = insert.flush();
                // flush() returns how many rows the table already held, or a negative value on
                // failure.
                if (held < 0) {
                    result.error = insert.error();
                } else {
                    added -= held;
                    result.duplicates += held;
                }
            }
            // The caller's step runs only in the batch that reaches index 0, and only when there
            // is no error. A non-empty text it returns fails that batch instead of committing it.
            if (result.error.isEmpty() && i < 0 && inLastBatch) result.error = inLastBatch();
            if (!result.error.isEmpty()) {
                // The rows before the failure count where the database could keep them.
                if (batch.endAfterFailure())
                    result.stored += added;
                else
                    known.lastNumber = numberBefore;
            } else if (batch.commit()) {
                result.stored += added;
            } else {
                result.error = batch.error();
            }
        }
        if (!result.error.isEmpty()) return;
        // A false return stops the storing only while records remain; false after the last batch
        // leaves cancelled unset. With 250 records in batches of 100, the calls get 100, 200 and
        // 250 out of 250.
        if (afterBatch && !afterBatch(result.processed, total) && i >= 0) {
            result.cancelled = true;
            return;
        }
    }
}

}  // namespace

JournalStoreResult storeJournalRecords(DatabaseConnection &db, Journal kind, const QString &tableName,
    const DeviceDataState &data, double savingDateTime, int batchSize, const StoreProgressFn &afterBatch,
    const std::function<QString()> &inLastBatch)
{
    JournalStoreResult result;
    if (!db.isOpen()) {
        result.error = QStringLiteral("База данных не открыта.");
        return result;
    }
    const JournalDescription &journal = journalDescription(kind);
    KnownRows known;
    if (!loadKnown(db, journal, tableName, known, result.error)) return result;
    const std::unique_ptr<JournalRowsAppend> insert = db.backend().appendJournalRows(kind, tableName);
    if (!insert->ok()) {
        result.error = insert->error();
        return result;
    }
    // A batch size of 0 or less becomes 1.
    batchSize = qMax(1, batchSize);
    storeAll(db, *insert, known, journal, tableName, data, savingDateTime, batchSize, afterBatch, inLastBatch,
        result);
    return result;
}
