#pragma once
// A journal table's rows as comparable texts, in number order, without the record number and
// the saving time: what a download took from the device, whichever run stored it.
#include "database/database_connection.h"
#include "schema/journal_schema.h"
#include "schema/journal_tables.h"

#include <QSqlQuery>
#include <QStringList>

#include <ostream>

inline QStringList journalRows(DatabaseConnection &db, Journal kind, const QString &table)
{
    const JournalDescription &d = journalDescription(kind);
    QStringList columns;
    for (const JournalField &f : d.fields)
        if (f.role != ColumnRole::Number && f.role != ColumnRole::SavingTime) columns << f.column;
    QSqlQuery q(db.database());
    QStringList rows;
    if (!q.exec(db.sql("select " + columns.join(',') + " from " + quoteIdentifier(table) + " order by " +
            d.recordNumberColumn())))
        return {QStringLiteral("no table ") + table};
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i) values << q.value(i).toString();
        rows << values.join('|');
    }
    return rows;
}

// Rows of `stored` that the device's journal (`device`, a whole download's rows) does not hold.
inline QStringList rowsNotOnTheDevice(const QStringList &stored, const QStringList &device)
{
    QStringList foreign;
    for (const QString &r : stored)
        if (!device.contains(r)) foreign << r;
    return foreign;
}

// Failures show the rows one a line.
inline void PrintTo(const QStringList &rows, std::ostream *os)
{
    *os << rows.size() << " rows:\n" << rows.join('\n').toStdString();
}
