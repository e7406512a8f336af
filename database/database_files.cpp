#include "database/database_files.h"

#include "database/database_connection.h"
#include "database/database_url.h"

ProtectedFiles workingDatabaseFiles(const QString &dataDir, const QString &url)
{
    ProtectedFiles p;
    p.databases << DatabaseConnection::workingDatabasePath(dataDir);
    DatabaseUrl u;
    if (!url.isEmpty() && DatabaseUrl::parse(url, u).isEmpty() && !u.isServer()) p.databases << u.path;
    return p;
}

void addOpenDatabase(ProtectedFiles &files, const DatabaseConnection &db)
{
    if (db.isOpen() && !db.isServer()) files.databases << db.filePath();
}
