#include "frame/workbench.h"

#include "database/database_connection.h"

ProtectedFiles Workbench::openDatabaseFiles()
{
    ProtectedFiles p;
    // A server's name (USER@HOST:PORT/DBNAME) is no file of ours.
    if (DatabaseConnection *db = database(); db && !db->isServer()) p.databases << db->filePath();
    if (state.settings.DatabaseUrl.isEmpty())
        p.databases << DatabaseConnection::workingDatabasePath(state.ExeDirectory);
    p.databases << state.DeviceDataFilePath;
    return p;
}
