#include "journals/journal_store.h"

#include "database/database_connection.h"
#include "database/journal_tables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <charconv>
#include <cstdlib>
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

bool loadKnown(QSqlDatabase sql, JournalKind kind, const QString &tableName, KnownRows &known, QString &error)
{
    const JournalTable table = journalTable(kind);
    const QString name = quoteIdentifier(tableName);
    QSqlQuery q(sql);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select max(%1) from %2").arg(recordNumberColumn(table), name))) {
        error = q.lastError().text();
        return false;
    }
    if (q.next()) known.lastNumber = q.value(0).toLongLong();
    q.finish();
    const bool events = kind == JournalKind::Events;
    const QString columns =
        events ? recordTimeColumn(table) + QStringLiteral(",KTZRPNRecordEventCode") : recordTimeColumn(table);
    if (!q.exec(QStringLiteral("select %1 from %2").arg(columns, name))) {
        error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        const quint64 t = bitsOf(q.value(0).toDouble());
        if (events)
            known.events.insert({t, q.value(1).toInt()});
        else
            known.times.insert(t);
    }
    return true;
}

QString insertStatement(JournalKind kind, const QString &tableName)
{
    const QStringList names = journalColumnNames(journalTable(kind));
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

// Binds the row of one record in the column order of the table.
void bindRow(Insert &q, qint64 number, double saving, const ArchiveRecord &r)
{
    q.integer(number);
    q.real(r.DateTime);
    q.real(saving);
    q.integer(r.BlockTemperature);
    q.integer(r.AirTemperature);
    for (int p = 0; p < kPhaseCount; ++p) q.integer(r.ObmCurrent[p]);
    for (int d = 0; d < kDriveCount; ++d) q.integer(r.OilTemperature[d]);
    for (int d = 0; d < kDriveCount; ++d) q.integer(r.ShkafTemperature[d]);
}

void bindRow(Insert &q, qint64 number, double saving, const EventRecord &r)
{
    q.integer(number);
    q.real(r.DateTime);
    q.real(saving);
    q.integer(r.Flag);
    q.integer(r.Code);
    q.text(r.CodeText.left(120));
}

void bindRow(Insert &q, qint64 number, double saving, const SwitchRecord &r)
{
    q.integer(number);
    q.real(r.DateTime);
    q.real(saving);
    q.integer(r.BlockTemperature);
    q.integer(r.AirTemperature);
    for (int d = 0; d < 3; ++d) q.integer(r.ObmCurrent[d]);
    for (int d = 0; d < 3; ++d) q.integer(r.OilTemperature[d]);
    for (int d = 0; d < 3; ++d) q.integer(r.ShkafTemperature[d]);
    for (int d = 0; d < 3; ++d) q.real(storedReal(r.CommResource[d]));
    for (int d = 0; d < 3; ++d) q.integer(r.Drives[d].RpnNumber);
    for (int d = 0; d < 3; ++d) q.real(storedReal(r.Drives[d].MechResource));
    for (int d = 0; d < 3; ++d) q.text(r.Drives[d].SwNumberStr);
    for (int d = 0; d < 3; ++d) q.integer(r.Drives[d].SwFullNumber);
    for (int d = 0; d < 3; ++d) q.real(storedReal(r.Drives[d].DriveCurrent));
    for (int d = 0; d < 3; ++d) q.real(storedReal(r.Drives[d].ValMoment));
    for (int d = 0; d < 3; ++d) q.real(storedReal(r.Drives[d].SwitchTime));
}

// true when the record is new (and is now known).
bool admit(KnownRows &known, const ArchiveRecord &r)
{
    return known.times.insert(bitsOf(r.DateTime)).second;
}
bool admit(KnownRows &known, const SwitchRecord &r)
{
    return known.times.insert(bitsOf(r.DateTime)).second;
}
bool admit(KnownRows &known, const EventRecord &r)
{
    return known.events.insert({bitsOf(r.DateTime), r.Code}).second;
}

template<typename Record>
void storeAll(DatabaseConnection &db, Insert &insert, KnownRows &known, const QVector<Record> &records,
    double saving, int batchSize, const StoreProgressFn &afterBatch, JournalStoreResult &result)
{
    const int total = records.size();
    int i = total - 1;
    while (i >= 0) {
        {
            // Rows count once committed.
            BatchWrite batch(db);
            int added = 0;
            for (int n = 0; n < batchSize && i >= 0; ++n, --i) {
                const Record &r = records[i];
                ++result.processed;
                if (!admit(known, r)) {
                    ++result.duplicates;
                    continue;
                }
                bindRow(insert, known.lastNumber + 1, saving, r);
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

double storedReal(float value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, value);
    *r.ptr = '\0';
    return std::strtod(buf, nullptr);
}

JournalStoreResult storeJournalRecords(DatabaseConnection &db, JournalKind kind, const QString &tableName,
    const DeviceDataState &data, double savingDateTime, int batchSize, const StoreProgressFn &afterBatch)
{
    JournalStoreResult result;
    if (!db.isOpen()) {
        result.error = QStringLiteral("База данных не открыта.");
        return result;
    }
    KnownRows known;
    if (!loadKnown(db.database(), kind, tableName, known, result.error)) return result;
    Insert insert(db.nativeHandle(), insertStatement(kind, tableName));
    if (!insert.ok()) {
        result.error = insert.error();
        return result;
    }
    batchSize = qMax(1, batchSize);
    switch (kind) {
    case JournalKind::Measurements:
        storeAll(db, insert, known, data.ArchiveRecords, savingDateTime, batchSize, afterBatch, result);
        break;
    case JournalKind::Events:
        storeAll(db, insert, known, data.EventRecords, savingDateTime, batchSize, afterBatch, result);
        break;
    case JournalKind::Switchings:
        storeAll(db, insert, known, data.SwitchRecords, savingDateTime, batchSize, afterBatch, result);
        break;
    }
    return result;
}
