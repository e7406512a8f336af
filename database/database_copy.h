#pragma once
// Copying a working database into another (a file into the server, the server back into a
// file): every device table and fixed table, created where missing, each row once under the
// storing's duplicate rules (journals by record time, events also by code; event texts by
// code; configuration rows by serial number). Into an empty table rows keep their numbers, so a
// copy into an empty database gives the same rows; into a table that holds rows they are
// numbered after the largest stored, in the source's order, as new records are. Running it
// again copies nothing twice.
#include <QString>
#include <QVector>

#include <functional>

class DatabaseConnection;

struct TableCopyResult {
    QString table;
    qint64 rows = 0;     // in the source
    qint64 copied = 0;   // added to the target
    qint64 already = 0;  // the target held them
};

struct DatabaseCopyResult {
    bool ok = false;
    QString error;
    QVector<TableCopyResult> tables;
    QStringList leftOut;  // tables of the source that are none of ours
};

// Called after every thousand rows and at the end of each table; false stops the copy there
// (what was copied stays).
using CopyProgressFn = std::function<bool(const TableCopyResult &table)>;

DatabaseCopyResult copyDatabase(
    DatabaseConnection &from, DatabaseConnection &to, const CopyProgressFn &progress = {});
