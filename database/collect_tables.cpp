/*
 * Keeps the collectors' shared state on a PostgreSQL server through QSqlQuery with positional
 * binds. There are three tables: one mark per serial number and journal, one cycle row per fleet,
 * and one reading row per fleet and controller name. Writes are upserts on each table's primary
 * key, so repeating a write replaces the row instead of adding one. Failures come back as the
 * server's text, and readings is the only reader that checks for its table before querying.
 */
#include "database/collect_tables.h"

#include "database/database_connection.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace CollectTables {

namespace {
// Never returns an empty string, because the callers use an empty string to mean success.
QString failed(const QSqlQuery &q)
{
    const QString t = q.lastError().text();
    return t.isEmpty() ? QStringLiteral("server error") : t;
}
}  // namespace

QString ensure(DatabaseConnection &db)
{
    // Only the readings table, the last one in the list, is checked; every statement uses "if not
    // exists", so a rerun after a partial creation only adds what is missing.
    if (db.hasTable(QStringLiteral("ktzrpn_collect_readings"))) return QString();
    const QStringList statements {
        QStringLiteral("create table if not exists ktzrpn_collect_marks (serial_number bigint not null, "
                       "journal text not null, record_number integer not null, stamp double precision not "
                       "null, row_count bigint not null, primary key (serial_number, journal))"),
        QStringLiteral("create table if not exists ktzrpn_collect_cycles (fleet text primary key, cycle "
                       "bigint not null, started_at timestamptz not null)"),
        QStringLiteral("create table if not exists ktzrpn_collect_readings (fleet text not null, name text "
                       "not null, serial_number bigint, collector text not null, cycle bigint not null, "
                       "read_at timestamptz not null, ok boolean not null, result text not null, failures "
                       "integer not null, rest_until bigint not null, primary key (fleet, name))"),
    };
    return db.executeCreation(statements) ? QString() : db.lastError();
}

// A missing row gives std::nullopt with *error untouched, so a caller tells "no mark yet" from a
// failure by whether *error was set.
std::optional<ServerMark> mark(DatabaseConnection &db, quint32 serial, Journal kind, QString *error)
{
    QSqlQuery q(db.database());
    q.prepare(QStringLiteral("select record_number, stamp, row_count from ktzrpn_collect_marks where "
                             "serial_number = ? and journal = ?"));
    // Widened to qint64 so serial numbers above 2^31 fit the bigint column unchanged.
    q.addBindValue(qint64(serial));
    q.addBindValue(journalName(kind));
    if (!q.exec()) {
        *error = failed(q);
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    ServerMark m;
    m.mark.number = q.value(0).toInt();
    m.mark.stamp = q.value(1).toDouble();
    m.rows = q.value(2).toLongLong();
    return m;
}

QString setMark(DatabaseConnection &db, quint32 serial, Journal kind, const JournalMark &mark, qint64 rows)
{
    QSqlQuery q(db.database());
    // Any number of zero or less, not only 0, takes the delete branch.
    if (mark.number <= 0) {
        q.prepare(QStringLiteral("delete from ktzrpn_collect_marks where serial_number = ? and journal = ?"));
        q.addBindValue(qint64(serial));
        q.addBindValue(journalName(kind));
    } else {
        q.prepare(QStringLiteral(
            "insert into ktzrpn_collect_marks (serial_number, journal, record_number, stamp, row_count) "
            "values (?, ?, ?, ?, ?) on conflict (serial_number, journal) do update set record_number = "
            "excluded.record_number, stamp = excluded.stamp, row_count = excluded.row_count"));
        q.addBindValue(qint64(serial));
        q.addBindValue(journalName(kind));
        q.addBindValue(mark.number);
        q.addBindValue(mark.stamp);
        q.addBindValue(rows);
    }
    return q.exec() ? QString() : failed(q);
}

// Works in one transaction: it makes sure the fleet row exists, locks it, and gathers the names
// read in this cycle or a later one. It advances the cycle only when every name in `names` is
// among them. Example: at cycle 4 with names {A, B}, readings A@4 and B@4 give 5, while A@4 alone
// gives 4. An empty `names` counts as complete, so each call advances.
qint64 joinCycle(DatabaseConnection &db, const QString &fleet, const QStringList &names, QString *error)
{
    QSqlDatabase s = db.database();
    if (!s.transaction()) {
        *error = s.lastError().text();
        // 0 is the failure value, and cycles start at 1, so a real cycle is never 0.
        return 0;
    }
    QSqlQuery q(s);
    // Every failure after the transaction has opened rolls it back, which also drops the row lock,
    // and then returns 0.
    const auto fail = [&]() -> qint64 {
        *error = failed(q);
        s.rollback();
        return 0;
    };
    // "do nothing" leaves an existing fleet's cycle as it is; a fleet seen for the first time
    // starts at cycle 1.
    q.prepare(QStringLiteral("insert into ktzrpn_collect_cycles (fleet, cycle, started_at) values (?, 1, "
                             "now()) on conflict (fleet) do nothing"));
    q.addBindValue(fleet);
    if (!q.exec()) return fail();
    // The row lock makes collectors that start together agree on one cycle.
    q.prepare(QStringLiteral("select cycle from ktzrpn_collect_cycles where fleet = ? for update"));
    q.addBindValue(fleet);
    if (!q.exec() || !q.next()) return fail();
    qint64 cycle = q.value(0).toLongLong();
    // Counting readings with a cycle >= the current one also treats readings tagged with a later
    // cycle as done.
    q.prepare(QStringLiteral("select name from ktzrpn_collect_readings where fleet = ? and cycle >= ?"));
    q.addBindValue(fleet);
    q.addBindValue(cycle);
    if (!q.exec()) return fail();
    QSet<QString> done;
    while (q.next()) done.insert(q.value(0).toString());
    bool complete = true;
    for (const QString &n : names) complete = complete && done.contains(n);
    if (complete) {
        ++cycle;
        q.prepare(
            QStringLiteral("update ktzrpn_collect_cycles set cycle = ?, started_at = now() where fleet = ?"));
        q.addBindValue(cycle);
        q.addBindValue(fleet);
        if (!q.exec()) return fail();
    }
    if (!s.commit()) {
        *error = s.lastError().text();
        return 0;
    }
    return cycle;
}

namespace {
const QString kReadingColumns =
    QStringLiteral("fleet, name, serial_number, collector, cycle, read_at, ok, result, failures, rest_until");

// Column positions follow the order of kReadingColumns, so the two must change together; a null
// serial_number leaves serialNumber empty.
ControllerReading readingOf(const QSqlQuery &q)
{
    ControllerReading r;
    r.fleet = q.value(0).toString();
    r.name = q.value(1).toString();
    if (!q.value(2).isNull()) r.serialNumber = quint32(q.value(2).toLongLong());
    r.collector = q.value(3).toString();
    r.cycle = q.value(4).toLongLong();
    r.readAt = q.value(5).toDateTime();
    r.ok = q.value(6).toBool();
    r.result = q.value(7).toString();
    r.failures = q.value(8).toInt();
    r.restUntil = q.value(9).toLongLong();
    return r;
}
}  // namespace

std::optional<ControllerReading> reading(
    DatabaseConnection &db, const QString &fleet, const QString &name, QString *error)
{
    QSqlQuery q(db.database());
    q.prepare(QStringLiteral("select %1 from ktzrpn_collect_readings where fleet = ? and name = ?")
                  .arg(kReadingColumns));
    q.addBindValue(fleet);
    q.addBindValue(name);
    if (!q.exec()) {
        *error = failed(q);
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    return readingOf(q);
}

QString setReading(DatabaseConnection &db, const ControllerReading &r)
{
    QSqlQuery q(db.database());
    // read_at is bound to the server's now() and not to r.readAt, so nine values are bound for ten
    // columns and the stored time is the server's.
    q.prepare(
        QStringLiteral("insert into ktzrpn_collect_readings (%1) values (?, ?, ?, ?, ?, now(), ?, ?, ?, "
                       "?) on conflict (fleet, name) do update set serial_number = "
                       "excluded.serial_number, collector = excluded.collector, cycle = excluded.cycle, "
                       "read_at = excluded.read_at, ok = excluded.ok, result = excluded.result, "
                       "failures = excluded.failures, rest_until = excluded.rest_until")
            .arg(kReadingColumns));
    q.addBindValue(r.fleet);
    q.addBindValue(r.name);
    // Without a serial number, a null LongLong variant is bound and the column stores SQL NULL,
    // which readingOf turns back into an empty optional.
    q.addBindValue(
        r.serialNumber ? QVariant(qint64(*r.serialNumber)) : QVariant(QMetaType(QMetaType::LongLong)));
    q.addBindValue(r.collector);
    q.addBindValue(r.cycle);
    q.addBindValue(r.ok);
    q.addBindValue(r.result);
    q.addBindValue(r.failures);
    q.addBindValue(r.restUntil);
    return q.exec() ? QString() : failed(q);
}

QVector<ControllerReading> readings(DatabaseConnection &db, QString *error)
{
    QVector<ControllerReading> out;
    // Before ensure has created the tables, an empty list is returned and *error is left
    // untouched.
    if (!db.hasTable(QStringLiteral("ktzrpn_collect_readings"))) return out;
    QSqlQuery q(db.database());
    if (!q.exec(QStringLiteral("select %1 from ktzrpn_collect_readings order by fleet, name")
                    .arg(kReadingColumns))) {
        *error = failed(q);
        return out;
    }
    while (q.next()) out.append(readingOf(q));
    return out;
}

}  // namespace CollectTables
