/*
 * Runs an open or new-file dialog from the component's fields and stores the chosen path, adding
 * DefaultExt when a new name has no suffix.
 */
#include "app/file_open_dialog.h"

#include "common/dialogs.h"

#include <QDir>
#include <QFileInfo>

bool FileOpenDialog::Execute()
{
    const QString start = FileName.isEmpty() ? InitialDir : QDir(InitialDir).filePath(FileName);
    QString chosen = FileMustExist ? dialogs().openFileName(Title, start, Filter)
                                   : dialogs().newOrExistingFileName(Title, start, Filter);
    if (chosen.isEmpty()) return false;
    QString ext = DefaultExt;
    if (ext.startsWith(QLatin1String("*."))) ext.remove(0, 2);
    const QFileInfo info(chosen);
    // With DefaultExt "*.txt", a new name "report" becomes "report.txt", while "report.csv" or an
    // existing "report" is kept as chosen.
    if (!ext.isEmpty() && info.suffix().isEmpty() && !info.exists()) chosen += '.' + ext;
    FileName = chosen;
    return true;
}
