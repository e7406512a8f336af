#pragma once
// The survey in database mode: the devices whose measurement tables the database holds,
// with what the configuration table knows of them.
#include "frame/main_form_state.h"

class DatabaseConnection;

// What the configuration table `ktzvkdeviceconfigparameters` says of one serial number.
struct StoredDeviceRow {
    bool found = false;
    int address = 1;                           // VIVEDModbusDeviceAddress
    int type = 9;                              // VIVEDDeviceType
    QString version = QStringLiteral("1.00");  // VIVEDDeviceProgramVersion
};
StoredDeviceRow storedDeviceRow(DatabaseConnection &db, int32_t serialNumber);
bool hasStoredDeviceRow(DatabaseConnection &db, int32_t serialNumber);
// Puts the identity's type code and version text into the device's row; false when there is
// no row or the update failed.
bool updateStoredDeviceIdentity(
    DatabaseConnection &db, int32_t serialNumber, int type, const QString &version);

// The serial number of a measurement table name ("ktzrpnrecsarchive12255420"): the rest after
// the 17 characters of the base, 1 when that is not a number.
int32_t serialNumberOfArchiveTable(const QString &tableName);

struct DeviceListing {
    int added = 0;
    bool tableFull = false;  // more tables than the device table holds
};
// Appends one entry per table whose name contains "ktzrpnrecsarchive", in the order of the
// connection's table list, after the `state.DeviceCount` entries already there.
DeviceListing listStoredDevices(DatabaseConnection &db, MainFormState &state);
