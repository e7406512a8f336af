/*
 * Lists the database files that outputs must not overwrite, and gives each working database one
 * key string, both through DatabaseUrl::parse.
 */
#include "database/database_files.h"

#include "database/database_connection.h"
#include "database/database_url.h"

#include <QDir>
#include <QFileInfo>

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

// An empty URL and one naming the working file itself both give plain "sqlite:", so they share a
// key; other files are keyed by their cleaned absolute path.
QString workingDatabaseKey(const QString &dataDir, const QString &url)
{
    DatabaseUrl u;
    if (!DatabaseUrl::parse(url, u).isEmpty()) return QStringLiteral("invalid:");
    if (u.isServer()) return QStringLiteral("postgresql://") + u.serverName();
    const QString working = QFileInfo(DatabaseConnection::workingDatabasePath(dataDir)).absoluteFilePath();
    const QString file = u.path.isEmpty() ? working : QFileInfo(u.path).absoluteFilePath();
    return QStringLiteral("sqlite:") + (file == working ? QString() : QDir::cleanPath(file));
}
