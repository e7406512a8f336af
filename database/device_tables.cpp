#include "database/device_tables.h"

#include "database/database_connection.h"
#include "database/sql_dialect.h"

namespace {

bool createTable(DatabaseConnection &db, Journal t, const QString &name)
{
    const QString create = createJournalTable(db.dialect(), t, name);
    if (!db.isServer()) return db.execute(create);
    // Another writer may have created it since the table list was read.
    return db.executeCreation({QStringLiteral("CREATE TABLE IF NOT EXISTS") + create.mid(12)});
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
    for (Journal t : kAllJournals) {
        if (existing.contains(names.name(t))) continue;
        if (!createTable(db, t, names.name(t))) {
            r.error = db.lastError();
            return r;
        }
        r.created << t;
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
        const qint32 n = name.mid(base.size()).toInt(&ok);
        if (ok && DeviceTableNames::forSerial(quint32(n)).name(table) == name) serials << quint32(n);
    }
    return serials;
}
