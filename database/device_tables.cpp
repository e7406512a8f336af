/*
 * Creates a device's missing journal tables, recreates one of them empty, and lists the serial
 * numbers whose tables a database already holds. Table names come from DeviceTableNames and the
 * statements from the journal schema. The create statements are rewritten here so that a table
 * made by another writer in the meantime does not fail the whole batch.
 */
#include "database/device_tables.h"

#include "database/database_connection.h"
#include "schema/sql_dialect.h"

namespace {

// Another writer (a collector job, a workstation) may create it after the table list was read.
QString createIfMissing(DatabaseConnection &db, Journal t, const QString &name)
{
    // The schema's statement starts with "CREATE TABLE ", and only that head is replaced: "CREATE
    // TABLE x (...)" becomes "CREATE TABLE IF NOT EXISTS x (...)".
    const QString create = createJournalTable(db.dialect(), t, name);
    const QString head = QStringLiteral("CREATE TABLE ");
    Q_ASSERT(create.startsWith(head));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + create.mid(head.size());
}

}  // namespace

EnsureTablesResult ensureDeviceTables(DatabaseConnection &db, quint32 serialNumber)
{
    return ensureDeviceTables(db, DeviceTableNames::forSerial(serialNumber));
}

EnsureTablesResult ensureDeviceTables(DatabaseConnection &db, const DeviceTableNames &names)
{
    EnsureTablesResult r;
    r.names = names;
    if (!db.isOpen()) {
        r.error = QStringLiteral("База данных не открыта.");
        return r;
    }
    const QStringList existing = db.tableNames();
    QStringList statements;
    for (Journal t : kAllJournals) {
        if (existing.contains(names.name(t))) continue;
        statements << createIfMissing(db, t, names.name(t));
        r.created << t;
    }
    // One transaction under the creation lock: writers meeting a new controller take turns.
    if (!statements.isEmpty() && !db.executeCreation(statements)) {
        r.error = db.lastError();
        // The batch runs in one transaction, so on failure no table counts as created.
        r.created.clear();
        return r;
    }
    r.ok = true;
    return r;
}

bool recreateDeviceTable(DatabaseConnection &db, Journal table, const QString &tableName, QString *error)
{
    const bool ok = db.executeInTransaction(
        {dropTableStatement(tableName), createJournalTable(db.dialect(), table, tableName)});
    if (!ok && error) *error = db.lastError();
    return ok;
}

QList<quint32> storedDeviceSerials(const DatabaseConnection &db, Journal table)
{
    const QString base = journalTableBase(table);
    QList<quint32> serials;
    for (const QString &name : db.tableNames()) {
        if (!name.startsWith(base)) continue;
        bool ok = false;
        // toInt may accept text that is not the number's own digits. The round trip through
        // forSerial keeps only names equal to the one formed for the parsed number.
        const qint32 n = name.mid(base.size()).toInt(&ok);
        if (ok && DeviceTableNames::forSerial(quint32(n)).name(table) == name) serials << quint32(n);
    }
    return serials;
}
