/*
 * Decides the folder for a program's settings and data. chooseDataDirectory applies the rule to
 * the values it is given, and dataDirectory supplies the environment variable, the program's
 * folder and the user's data folder, then creates the result when asked.
 */
#include "common/data_directory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString chooseDataDirectory(const QString &home, const QString &programDir, const QString &settingsFileName,
    const QString &userFolder)
{
    QString dir;
    if (!home.isEmpty())
        dir = home;
    else if (QFileInfo(QDir(programDir).filePath(settingsFileName)).isFile())
        dir = programDir;
    else
        dir = userFolder;
    dir = QDir::cleanPath(dir);
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    return dir;
}

QString dataDirectory(const DataDirectoryRule &rule, bool create)
{
    // Without an application object, the current folder is taken as the program's folder.
    const QString programDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // Honours $XDG_DATA_HOME and falls back to ~/.local/share.
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString dir = chooseDataDirectory(qEnvironmentVariable(rule.environmentVariable), programDir,
        rule.settingsFileName, QDir(root).filePath(rule.userFolderName));
    if (create && !QFileInfo(dir).isDir()) QDir().mkpath(dir);
    return dir;
}
