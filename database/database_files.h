#pragma once
// The database files that no output of the programs may write over, named in one place for the
// window, the command-line actions and the collector.
#include "common/atomic_file.h"

class DatabaseConnection;

// The working database of `dataDir` and, when `url` names an SQLite file, that file. A server's
// name (USER@HOST:PORT/DBNAME) is no file of ours.
ProtectedFiles workingDatabaseFiles(const QString &dataDir, const QString &url);

// Adds the file of an open connection (nothing for a server).
void addOpenDatabase(ProtectedFiles &files, const DatabaseConnection &db);

// One name per working database, for the files that keep marks per database beside the data:
// "postgresql://SERVER", "sqlite:" (the data folder's own), "sqlite:PATH", or "invalid:" for a
// URL that does not parse (which never opens, so no mark is ever taken under it).
QString workingDatabaseKey(const QString &dataDir, const QString &url);
