#include "journals/journal_store.h"

#include "database/database_connection.h"
#include "database/journal_tables.h"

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

bool loadKnown(QSqlDatabase sql, const JournalDescription &journal, const QString &tableName,
    KnownRows &known, QString &error)
{
    const QString name = quoteIdentifier(tableName);
    QSqlQuery q(sql);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select max(%1) from %2").arg(journal.recordNumberColumn(), name))) {
        error = q.lastError().text();
        return false;
    }
    if (q.next()) known.lastNumber = q.value(0).toLongLong();
    q.finish();
    const QVector<const JournalField *> keys = keyFields(journal);
    QStringList columns;
    for (const JournalField *f : keys) columns << f->column;
    if (!q.exec(QStringLiteral("select %1 from %2").arg(columns.join(QLatin1Char(',')), name))) {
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

QString insertStatement(const JournalDescription &journal, const QString &tableName)
{
    const QStringList names = journal.columnNames();
    QStringList marks;
    for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    return QStringLiteral("insert into ") + quoteIdentifier(tableName) + QLatin1String(" (") +
        names.join(',') + QLatin1String(") values (") + marks.join(',') + QLatin1Char(')');
}

// A prepared insert on the connection's own SQLite handle: the storing loop is the hot path.
class Insert
{
public:
    Insert(void *handle, const QString &sql) : db_(static_cast<sqlite3 *>(handle))
    {
        if (db_) sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st_, nullptr);
    }
    ~Insert() { sqlite3_finalize(st_); }
    bool ok() const { return st_ != nullptr; }
    QString error() const
    {
        return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("no database");
    }
    void integer(qint64 v) { sqlite3_bind_int64(st_, ++col_, v); }
    void real(double v) { sqlite3_bind_double(st_, ++col_, v); }
    void text(const QString &v)
    {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(st_, ++col_, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    bool exec()
    {
        col_ = 0;
        const int rc = sqlite3_step(st_);
        sqlite3_reset(st_);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3 *db_;
    sqlite3_stmt *st_ = nullptr;
    int col_ = 0;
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
    const DeviceDataState &data, double saving, int batchSize, const StoreProgressFn &afterBatch,
    JournalStoreResult &result)
{
    const QVector<const JournalField *> keys = keyFields(journal);
    const int total = journal.recordCount(data);
    int i = total - 1;
    while (i >= 0) {
        {
            // Rows count once committed.
            BatchWrite batch(db);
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
            // After some errors (a full disk) SQLite has rolled the transaction back itself:
            // the commit then fails and the batch's rows are not there to count.
            const bool committed = batch.commit();
            if (!committed && result.error.isEmpty()) result.error = batch.error();
            if (committed) result.stored += added;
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
    if (!loadKnown(db.database(), journal, tableName, known, result.error)) return result;
    Insert insert(db.nativeHandle(), insertStatement(journal, tableName));
    if (!insert.ok()) {
        result.error = insert.error();
        return result;
    }
    batchSize = qMax(1, batchSize);
    storeAll(db, insert, known, journal, data, savingDateTime, batchSize, afterBatch, result);
    return result;
}
