#pragma once
// A working database in a temporary directory with the tables of one device, and rows put
// into them column by column.
#include "common/datetime_days.h"
#include "database/database_connection.h"
#include "database/device_tables.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace browsetest {

constexpr quint32 kSerial = 12255420;

// Day count of a date and time (milliseconds included).
inline double at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return DateTimeDays::encode(y, mo, d, h, mi, s, ms);
}

// Inserts one row of the given columns; the rest keep their defaults.
inline bool insertRow(DatabaseConnection &db, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (int i = 0; i < values.size(); ++i) marks << QStringLiteral("?");
    QSqlQuery q(db.database());
    if (!q.prepare(
            db.sql(QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(quoteIdentifier(table), values.keys().join(QLatin1Char(',')), marks.join(',')))))
        return false;
    for (const QVariant &v : values) q.addBindValue(v);
    return q.exec();
}

inline qlonglong scalar(DatabaseConnection &db, const QString &sql)
{
    QSqlQuery q(db.database());
    return q.exec(db.sql(sql)) && q.next() ? q.value(0).toLongLong() : -1;
}

// The schema of the whole file, to show that nothing was created, dropped or altered.
inline QString schemaText(DatabaseConnection &db)
{
    QSqlQuery q(db.database());
    QStringList rows;
    q.exec(db.isServer()
            ? QStringLiteral("select table_name, column_name, data_type from information_schema.columns "
                             "where table_schema = current_schema() union all select tablename, "
                             "indexname, indexdef from pg_indexes where schemaname = current_schema() "
                             "order by 1, 2")
            : QStringLiteral("select type, name, sql from sqlite_master order by name"));
    while (q.next()) rows << q.value(0).toString() + q.value(1).toString() + q.value(2).toString();
    return rows.join(QLatin1Char('\n'));
}

class DeviceDb
{
public:
    DeviceDb()
    {
        EXPECT_TRUE(dir.isValid());
        const auto r = db.openWorking(dir.path());
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        names = DeviceTableNames::forSerial(kSerial);
        EXPECT_TRUE(ensureDeviceTables(db, names).ok);
    }
    QTemporaryDir dir;
    DatabaseConnection db;
    DeviceTableNames names;
};

}  // namespace browsetest
