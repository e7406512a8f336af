/*
 * Builds the list of files that no export or save may overwrite: the working database files, the
 * database open now, and the loaded device data file.
 */
#include "frame/workbench.h"

#include "database/database_connection.h"
#include "database/database_files.h"

ProtectedFiles Workbench::openDatabaseFiles()
{
    ProtectedFiles p = workingDatabaseFiles(state.ExeDirectory, state.settings.DatabaseUrl);
    if (DatabaseConnection *db = database()) addOpenDatabase(p, *db);
    p.databases << state.DeviceDataFilePath;
    return p;
}
