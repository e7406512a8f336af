#pragma once
// The four tables every device gets in the database: their names and the statement texts
// that create, read and clear them, all taken from the journal descriptions. Pure text; no
// database access here.
#include "schema/journal_schema.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Lower-case base of the table name ("ktzrpnrecsarchive" ...).
QString journalTableBase(Journal table);

// The four table names of one device: base + serial number as a signed 32-bit decimal
// (a serial of 2^31 or more gives a name with "-", which is why statements quote names).
struct DeviceTableNames {
    QString RecsArchiveTableName;
    QString EventsArchiveTableName;
    QString SwitchRecsArchiveTableName;
    QString OscillogramsTableName;

    static DeviceTableNames forSerial(quint32 serialNumber);
    const QString &name(Journal table) const;
    bool isEmpty() const { return RecsArchiveTableName.isEmpty(); }
};

// An identifier in double quotes, inner quotes doubled.
QString quoteIdentifier(const QString &name);

// The mode texts of CreateSQLQuery.
QString createMode(Journal table);
// The complete CREATE TABLE statement for mode "Create recs table", "Create events table",
// "Create switch table" or "Create oscillograms table"; any other mode gives empty text.
QString CreateSQLQuery(const QString &mode, const QString &tableName);
QString dropTableStatement(const QString &tableName);

// "select * from T order by <time> desc" (events: also by number): the statement a query
// gets whenever it is reset to all records.
QString defaultSelectStatement(Journal table, const QString &tableName);
// Rows between the named parameters Time0 and Time1 (measurements, events, switchings).
QString intervalSelectStatement(Journal table, const QString &tableName);
// The interval condition alone, from " where " up to and including ":Time1"; a statement
// that contains it is an interval selection.
QString intervalCondition(Journal table);
// The statement of a trend (measurements and switchings): the interval in brackets.
QString trendSelectStatement(Journal table, const QString &tableName);
// Newest running number first: what the journal storing reads the last number and the
// known time stamps from.
QString storingSelectStatement(Journal table, const QString &tableName);
// The statement of the journal export (events without the second order column); with
// `interval`, only the rows between the parameters Time0 and Time1.
QString exportSelectStatement(Journal table, const QString &tableName, bool interval = false);
