#pragma once
// The three fixed tables every working database holds (fixed_tables.sql): their names, the
// columns that key their rows and the script that creates them. The configuration tables'
// other columns are the configuration fields' own (config/config_fields.h).
#include <QString>
#include <QStringList>
#include <QVector>

// Texts of the controllers' event codes.
extern const char *const kEventCodesTable;      // "ktzvkeventcodes"
extern const char *const kEventCodeColumn;      // "VIVEDIntCode", the key
extern const char *const kEventCodeTextColumn;  // "VIVEDStrCode"

// The last known configuration of each device, one row per serial number.
extern const char *const kDeviceConfigTable;      // "ktzvkdeviceconfigparameters"
extern const char *const kControlConfigTable;     // "ktzvkcontrolconfigparameters"
extern const char *const kConfigRecNumberColumn;  // "VIVEDRecNumber"
extern const char *const kConfigSerialColumn;     // "VIVEDDeviceSerialNumber", the key

struct FixedTable {
    QString name;
    QStringList keys;  // the columns that tell a row another copy of the table holds
};

// The three, in the script's order.
const QVector<FixedTable> &fixedTables();
// The one named so; null for any other name.
const FixedTable *fixedTable(const QString &name);

// The script (SQLite's form) that creates the fixed tables where they are missing.
QString fixedTablesScript();
