#pragma once
// A data folder's file of marks kept per working database, {"databases": {KEY: {...}}}, KEY from
// workingDatabaseKey(): the collector's read-on marks and the broker's acknowledged rows.
#include "common/atomic_file.h"

#include <QJsonObject>
#include <QString>

// A marks file holds a few lines per controller; a thousand controllers fit many times over.
inline constexpr qint64 kMaxMarksFileBytes = 16 * 1024 * 1024;

// The marks of one database (none when the file cannot be read).
QJsonObject readMarksOf(const QString &path, const QString &databaseKey);
// Replaces one database's marks, keeping the others as the file holds them now (another
// collector may have saved meanwhile); the file is written whole.
FileWriteFailure writeMarksOf(
    const QString &path, const QString &databaseKey, const QJsonObject &marks, const ProtectedFiles &protect);
