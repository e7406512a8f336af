#pragma once
// Device data files (*.arp): a database of the working layout that holds one device only:
// its journal tables, its configuration rows and the event codes. Writing builds a fresh
// file beside the target from the working database and moves it over the target only when
// complete, so no other device's data ever enters it, not even its free pages. Checking
// tells whether an open database is such a file, and of which device.
#include "common/atomic_file.h"

#include <QDate>
#include <QString>
#include <QStringList>

class DatabaseConnection;

struct DataFileCheck {
    bool valid = false;
    bool serialFound = false;
    qint32 serialNumber = 0;  // the device, when a measurements table names one
    QString error;            // why the file is not one, empty when valid
};
// The device is the one of the last measurements table listed whose name ends in a number;
// its measurement, event and switching tables (with the journal's columns) and a row of
// each configuration table must be there.
DataFileCheck checkDeviceDataFile(DatabaseConnection &db);

struct DataFileWriteResult {
    bool ok = false;
    qint64 records = 0;  // journal rows copied
    QString error;
    FileWriteFailure file;  // when the file itself could not be written
};
// Writes the data file of `serialNumber` from the open working database. The tables are
// made from the journal descriptions and the fixed schema, then the device's rows copied.
// A target among `protectedFiles` (or their companions) is refused.
DataFileWriteResult writeDeviceDataFile(DatabaseConnection &working, qint32 serialNumber, const QString &path,
    const ProtectedFiles &protectedFiles);

// "КТЗРПН_12255420_5-3-2011": serial number, then day, month and year without leading zeros.
QString proposedDataFileName(qint32 serialNumber, const QDate &today);

// The target is one of the files given, or one of their SQLite companions (-wal, -shm,
// -journal): writing it would destroy a database that is open.
bool isProtectedDataFileTarget(const QString &target, const QStringList &openDatabases);

// The message texts that name a file: a text, three blanks, the quoted path, three blanks,
// a text.
QString dataFileMessage(const QString &before, const QString &path, const QString &after);
