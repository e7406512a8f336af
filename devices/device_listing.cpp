/*
 * Reads and updates the device configuration table by serial number, and builds the database-mode
 * device list from table names. listStoredDevices takes each measurement table name, recovers the
 * serial number from its tail, looks up that serial's stored row, and appends an entry to the
 * shared device table in MainFormState, numbering on from DeviceCount.
 */
#include "devices/device_listing.h"

#include "database/database_connection.h"
#include "devices/survey_scanner.h"
#include "schema/fixed_tables.h"
#include "schema/journal_tables.h"

#include <QSqlQuery>
#include <QVariant>

#include <limits>

StoredDeviceRow storedDeviceRow(DatabaseConnection &db, int32_t serialNumber)
{
    StoredDeviceRow row;
    if (!db.isOpen()) return row;
    QSqlQuery q(db.database());
    q.prepare(
        db.sql(QStringLiteral("SELECT VIVEDModbusDeviceAddress, VIVEDDeviceType, VIVEDDeviceProgramVersion "
                              "FROM %1 WHERE %2 = ? ORDER BY %3 LIMIT 1")
                   .arg(quoteIdentifier(QLatin1String(kDeviceConfigTable)),
                       QLatin1String(kConfigSerialColumn), QLatin1String(kConfigRecNumberColumn))));
    q.addBindValue(static_cast<double>(serialNumber));
    // A failed query or a missing row returns the defaults: found false, address 1, type 9,
    // version "1.00".
    if (!q.exec() || !q.next()) return row;
    row.found = true;
    row.address = q.value(0).toInt();
    row.type = q.value(1).toInt();
    row.version = q.value(2).toString();
    return row;
}

bool hasStoredDeviceRow(DatabaseConnection &db, int32_t serialNumber)
{
    return storedDeviceRow(db, serialNumber).found;
}

bool updateStoredDeviceIdentity(
    DatabaseConnection &db, int32_t serialNumber, int type, const QString &version)
{
    if (!db.isOpen()) return false;
    QSqlQuery q(db.database());
    q.prepare(db.sql(
        QStringLiteral("UPDATE %1 SET VIVEDDeviceType = ?, VIVEDDeviceProgramVersion = ? WHERE %2 = ?")
            .arg(quoteIdentifier(QLatin1String(kDeviceConfigTable)), QLatin1String(kConfigSerialColumn))));
    q.addBindValue(type);
    q.addBindValue(version);
    q.addBindValue(static_cast<double>(serialNumber));
    // Zero affected rows, meaning no row holds that serial, counts as failure just like a failed
    // exec.
    return q.exec() && q.numRowsAffected() > 0;
}

int32_t serialNumberOfArchiveTable(const QString &tableName)
{
    bool ok = false;
    const qint64 v = tableName.mid(journalTableBase(Journal::Measurements).size()).toLongLong(&ok);
    // A tail that is not a number, or that lies outside int32_t (such as 99999999999), yields 1.
    if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 1;
    return static_cast<int32_t>(v);
}

DeviceListing listStoredDevices(DatabaseConnection &db, MainFormState &state)
{
    DeviceListing result;
    if (!db.isOpen()) return result;
    const QString archiveBase = journalTableBase(Journal::Measurements);
    for (const QString &name : db.tableNames()) {
        if (!name.contains(archiveBase)) continue;
        // Checked before each append, so there are never more than kMaxSurveyDevices entries, and
        // tableFull is set only when a further matching table remained.
        if (state.DeviceCount >= kMaxSurveyDevices) {
            result.tableFull = true;
            break;
        }
        const int32_t serial = serialNumberOfArchiveTable(name);
        const StoredDeviceRow row = storedDeviceRow(db, serial);
        // Entries are 1-based, so with DeviceCount 0 the first entry goes to index 1.
        DeviceEntry &e = state.DeviceTable[state.DeviceCount + 1];
        // Cleared first so that no field of an earlier entry, such as an IP address, carries over.
        e = DeviceEntry();
        e.DeviceType = row.type;
        e.ProgramVersion = row.version;
        e.Address = row.address;
        e.SerialNumber = serial;
        e.DeviceTitle = QString::number(serial) + QStringLiteral(" (КТЗ-РПН)");
        ++state.DeviceCount;
        ++result.added;
    }
    return result;
}
