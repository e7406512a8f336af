/*
 * Describes the four journal tables: their columns with type and constraint, their record time and
 * number columns, and their per-device names. It also builds the SQL text the rest of the program
 * runs on them. Column lists are built once into function-local statics and read through
 * journalColumns. Statements are made by joining selectFrom, a condition and orderBy. Table names
 * always pass through quoteIdentifier, while column names are joined in as they stand.
 */
#include "database/journal_tables.h"

namespace {

// Gives the SQL type word placed after a column name in CREATE TABLE; a value outside the
// enumeration gives an empty word.
QString typeText(ColumnType type)
{
    switch (type) {
    case ColumnType::Int:
        return QStringLiteral("INT");
    case ColumnType::DateTime:
        return QStringLiteral("DATETIME");
    case ColumnType::Float:
        return QStringLiteral("FLOAT");
    case ColumnType::Memo:
        return QStringLiteral("MEMO");
    case ColumnType::VarChar120:
        return QStringLiteral("VARCHAR(120)");
    }
    return QString();
}

// Constraint texts shared by the column lists; each record time column except the events one
// carries the primary key.
const QString kPrimaryKey = QStringLiteral("NOT NULL PRIMARY KEY");
const QString kDefault0 = QStringLiteral("default 0");

// Adds three columns for one quantity, suffixed 0, 1 and 2: base KTZRPNOilTemperature gives
// KTZRPNOilTemperature0 to KTZRPNOilTemperature2. Memo columns get no default; every other type
// gets default 0.
void addDriveColumns(QVector<JournalColumn> &cols, const QString &base, ColumnType type)
{
    const QString constraint = type == ColumnType::Memo ? QString() : kDefault0;
    for (int d = 0; d < 3; ++d) cols.push_back({base + QString::number(d), type, constraint});
}

// Five leading columns plus three per-drive triples make fourteen columns, with the record time as
// primary key.
QVector<JournalColumn> buildMeasurements()
{
    QVector<JournalColumn> c {{"KTZRPNRecordNumber", ColumnType::Int, {}},
        {"KTZRPNRecordDateTime", ColumnType::DateTime, kPrimaryKey},
        {"KTZRPNRecordSavingDateTime", ColumnType::DateTime, {}},
        {"KTZRPNBlockTemperature", ColumnType::Int, kDefault0},
        {"KTZRPNAirTemperature", ColumnType::Int, kDefault0}};
    addDriveColumns(c, "KTZRPNObmCurrent", ColumnType::Int);
    addDriveColumns(c, "KTZRPNOilTemperature", ColumnType::Int);
    addDriveColumns(c, "KTZRPNShkafTemperature", ColumnType::Int);
    return c;
}

// The events table has no primary key; its event number is only NOT NULL.
QVector<JournalColumn> buildEvents()
{
    return {{"KTZRPNRecordEventNumber", ColumnType::Int, "NOT NULL"},
        {"KTZRPNRecordEventDateTime", ColumnType::DateTime, {}},
        {"KTZRPNRecordEventSavingDateTime", ColumnType::DateTime, {}},
        {"KTZRPNRecordEventFlag", ColumnType::Int, kDefault0},
        {"KTZRPNRecordEventCode", ColumnType::Int, kDefault0},
        {"KTZRPNRecordEventCodeString", ColumnType::VarChar120, {}}};
}

// Five leading columns plus twelve triples make forty-one columns.
QVector<JournalColumn> buildSwitchings()
{
    QVector<JournalColumn> c {{"KTZRPNSwitchRecordNumber", ColumnType::Int, {}},
        {"KTZRPNSwitchRecordDateTime", ColumnType::DateTime, kPrimaryKey},
        {"KTZRPNSwitchRecordSavingDateTime", ColumnType::DateTime, {}},
        {"KTZRPNSwitchBlockTemperature", ColumnType::Int, kDefault0},
        {"KTZRPNSwitchAirTemperature", ColumnType::Int, kDefault0}};
    addDriveColumns(c, "KTZRPNSwitchObmCurrent", ColumnType::Int);
    addDriveColumns(c, "KTZRPNSwitchOilTemperature", ColumnType::Int);
    addDriveColumns(c, "KTZRPNSwitchShkafTemperature", ColumnType::Int);
    addDriveColumns(c, "KTZRPNSwitchCommResource", ColumnType::Float);
    addDriveColumns(c, "KTZRPNSwitchRpnNumber", ColumnType::Int);
    addDriveColumns(c, "KTZRPNSwitchMechResource", ColumnType::Float);
    addDriveColumns(c, "KTZRPNSwitchSwNumberStr", ColumnType::Memo);
    addDriveColumns(c, "KTZRPNSwitchSwFullNumber", ColumnType::Int);
    addDriveColumns(c, "KTZRPNSwitchCurrent", ColumnType::Float);
    addDriveColumns(c, "KTZRPNSwitchMoment", ColumnType::Float);
    addDriveColumns(c, "KTZRPNSwitchTime", ColumnType::Float);
    return c;
}

QVector<JournalColumn> buildOscillograms()
{
    return {{"KTZRPNOscNumber", ColumnType::Int, {}}, {"KTZRPNOscType", ColumnType::Int, {}},
        {"KTZRPNOscPhaseType", ColumnType::Int, {}}, {"KTZRPNOscDateTime", ColumnType::DateTime, kPrimaryKey},
        {"KTZRPNOscCurrentPhaseA", ColumnType::Memo, {}}};
}

// Sorts newest first. Events add the event number as a second key, so records with equal times
// keep a fixed order; the other tables sort by record time alone.
QString orderBy(JournalTable table)
{
    switch (table) {
    case JournalTable::Events:
        return QStringLiteral(" order by KTZRPNRecordEventDateTime desc,KTZRPNRecordEventNumber desc");
    default:
        return QStringLiteral(" order by ") + recordTimeColumn(table) + QStringLiteral(" desc");
    }
}

QString selectFrom(const QString &tableName)
{
    return QStringLiteral("select * from ") + quoteIdentifier(tableName);
}

}  // namespace

// Joins name, type and constraint with spaces, e.g. KTZRPNBlockTemperature INT default 0, with no
// trailing space when there is no constraint.
QString JournalColumn::definition() const
{
    QString s = name + QLatin1Char(' ') + typeText(type);
    if (!constraint.isEmpty()) s += QLatin1Char(' ') + constraint;
    return s;
}

// The statics are built on the first call only, and the returned references stay valid for the
// program's life. Oscillograms leave the switch, and any value outside the four also gets the
// oscillogram list.
const QVector<JournalColumn> &journalColumns(JournalTable table)
{
    static const QVector<JournalColumn> measurements = buildMeasurements();
    static const QVector<JournalColumn> events = buildEvents();
    static const QVector<JournalColumn> switchings = buildSwitchings();
    static const QVector<JournalColumn> oscillograms = buildOscillograms();
    switch (table) {
    case JournalTable::Measurements:
        return measurements;
    case JournalTable::Events:
        return events;
    case JournalTable::Switchings:
        return switchings;
    case JournalTable::Oscillograms:
        break;
    }
    return oscillograms;
}

QStringList journalColumnNames(JournalTable table)
{
    QStringList names;
    for (const auto &c : journalColumns(table)) names << c.name;
    return names;
}

// Oscillograms and any value outside the four fall through to KTZRPNOscDateTime. The same fallback
// holds in recordNumberColumn, journalTableBase, name and createMode.
QString recordTimeColumn(JournalTable table)
{
    switch (table) {
    case JournalTable::Measurements:
        return QStringLiteral("KTZRPNRecordDateTime");
    case JournalTable::Events:
        return QStringLiteral("KTZRPNRecordEventDateTime");
    case JournalTable::Switchings:
        return QStringLiteral("KTZRPNSwitchRecordDateTime");
    case JournalTable::Oscillograms:
        break;
    }
    return QStringLiteral("KTZRPNOscDateTime");
}

QString recordNumberColumn(JournalTable table)
{
    switch (table) {
    case JournalTable::Measurements:
        return QStringLiteral("KTZRPNRecordNumber");
    case JournalTable::Events:
        return QStringLiteral("KTZRPNRecordEventNumber");
    case JournalTable::Switchings:
        return QStringLiteral("KTZRPNSwitchRecordNumber");
    case JournalTable::Oscillograms:
        break;
    }
    return QStringLiteral("KTZRPNOscNumber");
}

QString journalTableBase(JournalTable table)
{
    switch (table) {
    case JournalTable::Measurements:
        return QStringLiteral("ktzrpnrecsarchive");
    case JournalTable::Events:
        return QStringLiteral("ktzrpneventsarchive");
    case JournalTable::Switchings:
        return QStringLiteral("ktzrpnswitchrecsarchive");
    case JournalTable::Oscillograms:
        break;
    }
    return QStringLiteral("ktzrpnoscillograms");
}

// The serial goes through qint32, so a value above 2147483647 is written negative: 4294967295
// gives ktzrpnrecsarchive-1. Serial 1234 gives ktzrpnrecsarchive1234, and the three other bases
// likewise end in 1234.
DeviceTableNames DeviceTableNames::forSerial(quint32 serialNumber)
{
    const QString serial = QString::number(qint32(serialNumber));
    DeviceTableNames n;
    n.RecsArchiveTableName = journalTableBase(JournalTable::Measurements) + serial;
    n.EventsArchiveTableName = journalTableBase(JournalTable::Events) + serial;
    n.SwitchRecsArchiveTableName = journalTableBase(JournalTable::Switchings) + serial;
    n.OscillogramsTableName = journalTableBase(JournalTable::Oscillograms) + serial;
    return n;
}

// Returns a reference into this object, valid only while the object lives.
const QString &DeviceTableNames::name(JournalTable table) const
{
    switch (table) {
    case JournalTable::Measurements:
        return RecsArchiveTableName;
    case JournalTable::Events:
        return EventsArchiveTableName;
    case JournalTable::Switchings:
        return SwitchRecsArchiveTableName;
    case JournalTable::Oscillograms:
        break;
    }
    return OscillogramsTableName;
}

// Wraps a name in double quotes and doubles any quote inside: a"b becomes "a""b", so the name
// cannot end the identifier early.
QString quoteIdentifier(const QString &name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString createMode(JournalTable table)
{
    switch (table) {
    case JournalTable::Measurements:
        return QStringLiteral("Create recs table");
    case JournalTable::Events:
        return QStringLiteral("Create events table");
    case JournalTable::Switchings:
        return QStringLiteral("Create switch table");
    case JournalTable::Oscillograms:
        break;
    }
    return QStringLiteral("Create oscillograms table");
}

// The mode must equal one of the createMode texts exactly; any other mode gives an empty string.
// Create events table with name t gives CREATE TABLE "t" (KTZRPNRecordEventNumber INT NOT
// NULL,KTZRPNRecordEventDateTime DATETIME,...).
QString CreateSQLQuery(const QString &mode, const QString &tableName)
{
    for (JournalTable t : kAllJournalTables) {
        if (mode != createMode(t)) continue;
        QStringList defs;
        for (const auto &c : journalColumns(t)) defs << c.definition();
        return QStringLiteral("CREATE TABLE ") + quoteIdentifier(tableName) + QStringLiteral(" (") +
            defs.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return QString();
}

// The name is quoted as in CREATE TABLE, so the same name drops the table made by CreateSQLQuery.
QString dropTableStatement(const QString &tableName)
{
    return QStringLiteral("DROP TABLE ") + quoteIdentifier(tableName);
}

QString defaultSelectStatement(JournalTable table, const QString &tableName)
{
    return selectFrom(tableName) + orderBy(table);
}

// Both ends are inclusive, bound through the named placeholders :Time0 and :Time1.
QString intervalCondition(JournalTable table)
{
    const QString col = recordTimeColumn(table);
    return QStringLiteral(" where ") + col + QStringLiteral(">=:Time0 and ") + col +
        QStringLiteral("<=:Time1");
}

QString intervalSelectStatement(JournalTable table, const QString &tableName)
{
    return selectFrom(tableName) + intervalCondition(table) + orderBy(table);
}

// Selects the same rows as intervalSelectStatement; only the parentheses and spacing differ.
QString trendSelectStatement(JournalTable table, const QString &tableName)
{
    const QString col = recordTimeColumn(table);
    return selectFrom(tableName) + QStringLiteral(" where (") + col + QStringLiteral(">=:Time0 and ") + col +
        QStringLiteral("<=:Time1) ") + orderBy(table);
}

// Orders by newest record number first, with no tie-break.
QString storingSelectStatement(JournalTable table, const QString &tableName)
{
    return selectFrom(tableName) + QStringLiteral(" order by ") + recordNumberColumn(table) +
        QStringLiteral(" desc");
}

// Orders by record time alone, so events lack the number tie-break that orderBy gives them.
QString exportSelectStatement(JournalTable table, const QString &tableName)
{
    return selectFrom(tableName) + QStringLiteral(" order by ") + recordTimeColumn(table) +
        QStringLiteral(" desc");
}
