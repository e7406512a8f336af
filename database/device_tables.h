#pragma once
// The four tables of one device in the open database: making sure they exist and emptying
// one of them (drop and create again).
#include "schema/journal_tables.h"

#include <QVector>

class DatabaseConnection;

struct EnsureTablesResult {
    bool ok = false;
    QString error;
    DeviceTableNames names;
    QVector<Journal> created;  // in the order measurements, events, switchings, oscillograms
};

// Creates those of the device's four tables that are missing; names are compared exactly.
EnsureTablesResult ensureDeviceTables(DatabaseConnection &db, quint32 serialNumber);
// Same for names already formed.
EnsureTablesResult ensureDeviceTables(DatabaseConnection &db, const DeviceTableNames &names);

// The serial numbers whose table of this journal the database holds, in the table list's
// order (a name that does not give back exactly the table of its number is left out).
QList<quint32> storedDeviceSerials(const DatabaseConnection &db, Journal table);

// Drops the table and creates it again, empty, in one transaction (nothing changes when
// either statement fails). Data sets reading the table must have no statement running.
bool recreateDeviceTable(
    DatabaseConnection &db, Journal table, const QString &tableName, QString *error = nullptr);
