/*
 * Builds the SQL text for a device's journal tables from the journal descriptions: table names as
 * base plus serial, CREATE and DROP statements, and the selects for the default view, an interval,
 * a trend, the journal storing and the export. Every statement here double-quotes the table name,
 * while column names are used unquoted as the descriptions give them. Each select reads all
 * columns in descending order.
 */
#include "schema/journal_tables.h"

namespace {

// Events sort by time and then by running number, so events sharing one time stamp still come out
// in a fixed order, highest number first; the other journals sort by their record-time column
// alone.
QString orderBy(Journal table)
{
    switch (table) {
    case Journal::Events:
        return QStringLiteral(" order by KTZRPNRecordEventDateTime desc,KTZRPNRecordEventNumber desc");
    default:
        return QStringLiteral(" order by ") + journalDescription(table).recordTimeColumn() +
            QStringLiteral(" desc");
    }
}

QString selectFrom(const QString &tableName)
{
    return QStringLiteral("select * from ") + quoteIdentifier(tableName);
}

}  // namespace

QString journalTableBase(Journal table)
{
    return QString::fromLatin1(journalDescription(table).tableBase);
}

DeviceTableNames DeviceTableNames::forSerial(quint32 serialNumber)
{
    // The cast makes the suffix from a signed value: serial 4294967295 gives "-1".
    const QString serial = QString::number(qint32(serialNumber));
    DeviceTableNames n;
    n.RecsArchiveTableName = journalTableBase(Journal::Measurements) + serial;
    n.EventsArchiveTableName = journalTableBase(Journal::Events) + serial;
    n.SwitchRecsArchiveTableName = journalTableBase(Journal::Switchings) + serial;
    n.OscillogramsTableName = journalTableBase(Journal::Oscillograms) + serial;
    return n;
}

const QString &DeviceTableNames::name(Journal table) const
{
    switch (table) {
    case Journal::Measurements:
        return RecsArchiveTableName;
    case Journal::Events:
        return EventsArchiveTableName;
    case Journal::Switchings:
        return SwitchRecsArchiveTableName;
    case Journal::Oscillograms:
        // Oscillograms leave the switch for the return below, which also serves any value outside
        // the enum.
        break;
    }
    return OscillogramsTableName;
}

// Doubling inner quotes stops a quote in the name from ending the identifier: ab"c becomes
// "ab""c".
QString quoteIdentifier(const QString &name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString createMode(Journal table)
{
    return QString::fromLatin1(journalDescription(table).createMode);
}

// The mode is matched against each journal's create-mode text; the columns are defined in the
// description's field order, separated by commas.
QString CreateSQLQuery(const QString &mode, const QString &tableName)
{
    for (Journal t : kAllJournals) {
        if (mode != createMode(t)) continue;
        QStringList defs;
        for (const JournalField &c : journalDescription(t).fields) defs << c.definition();
        return QStringLiteral("CREATE TABLE ") + quoteIdentifier(tableName) + QStringLiteral(" (") +
            defs.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return QString();
}

QString dropTableStatement(const QString &tableName)
{
    return QStringLiteral("DROP TABLE ") + quoteIdentifier(tableName);
}

QString defaultSelectStatement(Journal table, const QString &tableName)
{
    return selectFrom(tableName) + orderBy(table);
}

// Both ends are inclusive, and Time0 and Time1 stay named parameters for the caller to bind.
QString intervalCondition(Journal table)
{
    const QString col = journalDescription(table).recordTimeColumn();
    return QStringLiteral(" where ") + col + QStringLiteral(">=:Time0 and ") + col +
        QStringLiteral("<=:Time1");
}

QString intervalSelectStatement(Journal table, const QString &tableName)
{
    return selectFrom(tableName) + intervalCondition(table) + orderBy(table);
}

QString trendSelectStatement(Journal table, const QString &tableName)
{
    const QString col = journalDescription(table).recordTimeColumn();
    return selectFrom(tableName) + QStringLiteral(" where (") + col + QStringLiteral(">=:Time0 and ") + col +
        QStringLiteral("<=:Time1) ") + orderBy(table);
}

QString storingSelectStatement(Journal table, const QString &tableName)
{
    return selectFrom(tableName) + QStringLiteral(" order by ") +
        journalDescription(table).recordNumberColumn() + QStringLiteral(" desc");
}

// Unlike the other selects, events are ordered here by time alone, with no running number as a
// second key.
QString exportSelectStatement(Journal table, const QString &tableName, bool interval)
{
    return selectFrom(tableName) + (interval ? intervalCondition(table) : QString()) +
        QStringLiteral(" order by ") + journalDescription(table).recordTimeColumn() + QStringLiteral(" desc");
}
