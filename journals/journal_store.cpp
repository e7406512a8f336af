#include "journals/journal_store.h"

#include "database/database_connection.h"
#include "schema/journal_tables.h"
#include "database/server_copy.h"
#include "schema/sql_dialect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>
#include <unordered_set>

namespace {

quint64 bitsOf(double v)
{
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
    qint64 lastNumber = 0;
    std::unordered_set<quint64> times;
    std::unordered_set<EventKey, EventKeyHash> events;
};

// The columns that tell a stored record from a new one: the record time, then (events) the code.
QVector<const JournalField *> keyFields(const JournalDescription &journal)
{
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
    if (above > 0) sql += QStringLiteral(" where %1 > %2").arg(journal.recordNumberColumn()).arg(above);
    if (!q.exec(db.sql(sql))) {
        error = q.lastError().text();
        return false;
    }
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
    if (number <= known.lastNumber) return true;
    if (!loadKeys(db, journal, tableName, known.lastNumber, known, error)) return false;
    known.lastNumber = number;
    return true;
}

// A prepared insert of one row: on SQLite straight on the connection's handle (the storing
// loop is the hot path). On a server a batch's rows are copied in bulk into a temporary table
// and go from there into the journal in one statement that leaves out a row the table holds.
class Insert
{
public:
    Insert(DatabaseConnection &db, Journal kind, const QString &tableName) : db_(db)
    {
        if (db.isServer()) {
            prepareServer(journalDescription(kind), tableName);
            return;
        }
        lite_ = static_cast<sqlite3 *>(db.nativeHandle());
        if (lite_)
            sqlite3_prepare_v2(lite_, insertJournalRow(db.dialect(), kind, tableName).toUtf8().constData(),
                -1, &st_, nullptr);
    }
    ~Insert() { sqlite3_finalize(st_); }
    bool ok() const { return db_.isServer() ? db_.isOpen() : st_ != nullptr; }
    QString error() const
    {
        if (db_.isServer()) return error_;
        return lite_ ? QString::fromUtf8(sqlite3_errmsg(lite_)) : QStringLiteral("no database");
    }
    void integer(qint64 v)
    {
        if (st_)
            sqlite3_bind_int64(st_, ++col_, v);
        else
            rows_.integer(v);
    }
    void real(double v)
    {
        if (st_)
            sqlite3_bind_double(st_, ++col_, v);
        else
            rows_.real(v);
    }
    void text(const QString &v)
    {
        if (!st_) {
            rows_.text(v);
            return;
        }
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(st_, ++col_, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    // false when the row failed (a server's rows wait for flush()).
    bool exec()
    {
        if (!st_) {
            rows_.endRow();
            return true;
        }
        col_ = 0;
        const int rc = sqlite3_step(st_);
        sqlite3_reset(st_);
        return rc == SQLITE_DONE;
    }
    // Server, inside the batch's transaction: writes the rows held; the number the table held
    // already (left out), -1 on failure.
    int flush()
    {
        const int rows = rows_.rows();
        if (rows == 0) return 0;
        // The batch holds the table and knows its keys, so the rows go straight in; only when
        // the table held one after all (a row stored without its number) do they go through
        // the staging table, which leaves such rows out.
        QSqlQuery q(db_.database());
        QByteArray state;
        bool ok = run(q, QStringLiteral("savepoint ktzrpn_store"));
        if (ok && copyToServer(db_, copy_, rows_, error_, &state)) {
            rows_.clear();
            return 0;
        }
        ok = ok && state == kUniqueViolation &&
            run(q, QStringLiteral("rollback to savepoint ktzrpn_store")) && run(q, createStaging_) &&
            copyToServer(db_, copyStaging_, rows_, error_) && run(q, insert_);
        rows_.clear();
        if (!ok) return -1;
        error_.clear();
        return rows - qMax(0, q.numRowsAffected());
    }

private:
    bool run(QSqlQuery &q, const QString &sql)
    {
        if (q.exec(sql)) return true;
        error_ = q.lastError().text();
        return false;
    }

    void prepareServer(const JournalDescription &journal, const QString &tableName)
    {
        // Dropped at the batch's commit or rollback, so nothing stays behind on the session.
        const QString staging = QStringLiteral("ktzrpn_store_rows");
        QStringList names;
        for (const JournalField &f : journal.fields) names << quoteIdentifier(f.column);
        const QString columns = names.join(QLatin1Char(','));
        const QString table = quoteIdentifier(tableName);
        copy_ = QStringLiteral("copy %1 (%2) from stdin").arg(table, columns);
        createStaging_ =
            QStringLiteral("create temporary table %1 (like %2) on commit drop").arg(staging, table);
        copyStaging_ = QStringLiteral("copy %1 (%2) from stdin").arg(staging, columns);
        // In number order, so the rows lie in the table as SQLite's would.
        insert_ = QStringLiteral("insert into %1 (%2) select %2 from %3 order by %4 on conflict do nothing")
                      .arg(table, columns, staging, quoteIdentifier(journal.recordNumberColumn()));
    }

    DatabaseConnection &db_;
    sqlite3 *lite_ = nullptr;
    sqlite3_stmt *st_ = nullptr;
    int col_ = 0;
    CopyRows rows_;
    QString copy_, createStaging_, copyStaging_, insert_;
    QString error_;
};

// Binds the row of record `row` in the column order of the table.
void bindRow(Insert &q, const JournalDescription &journal, const DeviceDataState &data, int row,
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
            q.text(v.toString().left(120));
            break;
        }
    }
}

// true when the record is new (and is now known).
bool admit(KnownRows &known, const QVector<const JournalField *> &keys, const DeviceDataState &data, int row)
{
    const quint64 time = bitsOf(keys[0]->value(data, row, 0).toDouble());
    if (keys.size() == 1) return known.times.insert(time).second;
    return known.events.insert({time, keys[1]->value(data, row, 0).toInt()}).second;
}

void storeAll(DatabaseConnection &db, Insert &insert, KnownRows &known, const JournalDescription &journal,
    const QString &tableName, const DeviceDataState &data, double saving, int batchSize,
    const StoreProgressFn &afterBatch, JournalStoreResult &result)
{
    const QVector<const JournalField *> keys = keyFields(journal);
    const int total = journal.recordCount(data);
    int i = total - 1;
    while (i >= 0) {
        {
            // The batch holds the table: another writer's rows are known before any goes in.
            BatchWrite batch(db, tableName);
            if (!batch.error().isEmpty() || !catchUp(db, journal, tableName, known, result.error)) {
                if (result.error.isEmpty()) result.error = batch.error();
                return;
            }
            const qint64 numberBefore = known.lastNumber;
            // Rows count once committed.
            int added = 0;
            for (int n = 0; n < batchSize && i >= 0; ++n, --i) {
                ++result.processed;
                if (!admit(known, keys, data, i)) {
                    ++result.duplicates;
                    continue;
                }
                bindRow(insert, journal, data, i, known.lastNumber + 1, saving);
                if (!insert.exec()) {
                    result.error = insert.error();
                    break;
                }
                ++known.lastNumber;
                ++added;
            }
            if (result.error.isEmpty() && db.isServer()) {
                // Rows the table held after all (the batch holds the table, so only rows
                // older programs stored without their number) are left out, not counted.
                const int held = insert.flush();
                if (held < 0) {
                    result.error = insert.error();
                } else {
                    added -= held;
                    result.duplicates += held;
                }
            }
            if (!result.error.isEmpty() && db.isServer()) {
                // A failed statement spoils the server's transaction: this batch is not stored.
                batch.rollback();
                known.lastNumber = numberBefore;
            } else {
                // After some errors (a full disk) SQLite has rolled the transaction back itself:
                // the commit then fails and the batch's rows are not there to count.
                const bool committed = batch.commit();
                if (!committed && result.error.isEmpty()) result.error = batch.error();
                if (committed) result.stored += added;
            }
        }
        if (!result.error.isEmpty()) return;
        if (afterBatch && !afterBatch(result.processed, total) && i >= 0) {
            result.cancelled = true;
            return;
        }
    }
}

}  // namespace

JournalStoreResult storeJournalRecords(DatabaseConnection &db, Journal kind, const QString &tableName,
    const DeviceDataState &data, double savingDateTime, int batchSize, const StoreProgressFn &afterBatch)
{
    JournalStoreResult result;
    if (!db.isOpen()) {
        result.error = QStringLiteral("База данных не открыта.");
        return result;
    }
    const JournalDescription &journal = journalDescription(kind);
    KnownRows known;
    if (!loadKnown(db, journal, tableName, known, result.error)) return result;
    Insert insert(db, kind, tableName);
    if (!insert.ok()) {
        result.error = insert.error();
        return result;
    }
    batchSize = qMax(1, batchSize);
    storeAll(db, insert, known, journal, tableName, data, savingDateTime, batchSize, afterBatch, result);
    return result;
}
