#pragma once
// The configuration rows in the database: one row per device serial number in each of the
// two fixed tables, found by an exact match on VIVEDDeviceSerialNumber.
#include "config/config_rows.h"

class DatabaseConnection;

enum class ConfigTable { Device, Control };

// The first row of `serial` into `row` (left empty when there is none); false with `error`
// on a database error.
bool findConfigRow(DatabaseConnection &db, ConfigTable table, double serial, ConfigRow *row, QString *error);

// Sets the columns of `values` in the row of `serial`; a device without a row gets a new one
// numbered after the largest VIVEDRecNumber (1 in an empty table). An existing row keeps its
// number and serial. False with `error` on a database error.
bool storeConfigRow(
    DatabaseConnection &db, ConfigTable table, double serial, const ConfigRow &values, QString *error);
