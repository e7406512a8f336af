/*
 * Reads and writes one configuration row per device serial number in either fixed table. findRowId
 * finds the lowest rowid whose serial column equals the given serial. findConfigRow then loads
 * that whole row as column name to value. storeConfigRow either updates that row in place or
 * inserts a new one numbered one past the current largest record number. A failed execution puts
 * the database's text in *error, so error must never be null.
 */
#include "config/config_database.h"

#include "database/database_connection.h"
#include "schema/fixed_tables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

QString tableName(ConfigTable t)
{
    return QLatin1String(t == ConfigTable::Device ? kDeviceConfigTable : kControlConfigTable);
}

// Executes a prepared query. On failure it copies the driver's error text into *error and returns
// false.
bool run(QSqlQuery &q, QString *error)
{
    if (q.exec()) return true;
    *error = q.lastError().text();
    return false;
}

// Row id of the first row of `serial`, 0 when there is none, -1 on an error.
qint64 findRowId(DatabaseConnection &db, ConfigTable t, double serial, QString *error)
{
    QSqlQuery q(db.database());
    // When one serial appears in several rows, the row with the lowest rowid is always the one
    // read and updated.
    if (!q.prepare(db.sql(QStringLiteral("select rowid from %1 where %2 = ? order by rowid limit 1")
                              .arg(tableName(t), QLatin1String(kConfigSerialColumn))))) {
        *error = q.lastError().text();
        return -1;
    }
    q.addBindValue(serial);
    if (!run(q, error)) return -1;
    // No matching row yields 0, so callers treat only positive ids as found.
    return q.next() ? q.value(0).toLongLong() : 0;
}

}  // namespace

bool findConfigRow(DatabaseConnection &db, ConfigTable table, double serial, ConfigRow *row, QString *error)
{
    // The row is cleared first, so it is empty on every path that finds nothing or fails.
    row->clear();
    const qint64 id = findRowId(db, table, serial, error);
    // An id of 0 means no row and returns true, since that is not an error. An id of -1 returns
    // false with *error already set.
    if (id <= 0) return id == 0;
    QSqlQuery q(db.database());
    q.prepare(db.sql(QStringLiteral("select * from %1 where rowid = ?").arg(tableName(table))));
    q.addBindValue(id);
    if (!run(q, error)) return false;
    // A row removed between the two queries reads as no row.
    if (!q.next()) return true;
    const QSqlRecord rec = q.record();
    // Every column lands in the row under its database name, including the record number and
    // serial columns.
    for (int i = 0; i < rec.count(); ++i) row->insert(rec.fieldName(i), rec.value(i));
    return true;
}

bool storeConfigRow(
    DatabaseConnection &db, ConfigTable table, double serial, const ConfigRow &values, QString *error)
{
    const qint64 id = findRowId(db, table, serial, error);
    if (id < 0) return false;
    // The key list is taken once, so the set clauses and the bound values follow the same column
    // order.
    const QStringList columns = values.keys();
    QSqlQuery q(db.database());
    if (id > 0) {
        QStringList sets;
        for (const QString &c : columns) sets << c + QStringLiteral(" = ?");
        q.prepare(db.sql(
            QStringLiteral("update %1 set %2 where rowid = ?").arg(tableName(table), sets.join(", "))));
        for (const QString &c : columns) q.addBindValue(values.value(c));
        q.addBindValue(id);
        return run(q, error);
    }
    // The new record number is one past the table's largest. On an empty table max() yields NULL,
    // which converts to 0, so the first row gets 1.
    QSqlQuery maxQuery(db.database());
    maxQuery.prepare(db.sql(QStringLiteral("select max(%1) from %2")
                                .arg(QLatin1String(kConfigRecNumberColumn), tableName(table))));
    if (!run(maxQuery, error)) return false;
    const qint64 number = (maxQuery.next() ? maxQuery.value(0).toLongLong() : 0) + 1;
    // An inserted row gets its record number and serial ahead of the given columns, and they are
    // bound in the same order as the names.
    QStringList names = {QLatin1String(kConfigRecNumberColumn), QLatin1String(kConfigSerialColumn)};
    names << columns;
    QStringList marks;
    for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    q.prepare(db.sql(QStringLiteral("insert into %1 (%2) values (%3)")
                         .arg(tableName(table), names.join(", "), marks.join(", "))));
    q.addBindValue(number);
    q.addBindValue(serial);
    for (const QString &c : columns) q.addBindValue(values.value(c));
    return run(q, error);
}
