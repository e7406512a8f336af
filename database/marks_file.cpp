/*
 * Keeps one JSON object per database key under a top-level databases object. Writing reads the
 * current file, replaces one key and writes the whole document back.
 */
#include "database/marks_file.h"

#include "common/bounded_file.h"

#include <QJsonDocument>

namespace {
// An unreadable or oversized file, malformed JSON, or a missing databases entry all give an empty
// object.
QJsonObject readDatabases(const QString &path)
{
    const BoundedFileContents read = readBoundedFile(path, kMaxMarksFileBytes);
    if (read.status != BoundedFileStatus::Ok) return {};
    return QJsonDocument::fromJson(read.bytes).object().value(QLatin1String("databases")).toObject();
}
}  // namespace

QJsonObject readMarksOf(const QString &path, const QString &databaseKey)
{
    return readDatabases(path).value(databaseKey).toObject();
}

FileWriteFailure writeMarksOf(
    const QString &path, const QString &databaseKey, const QJsonObject &marks, const ProtectedFiles &protect)
{
    QJsonObject databases = readDatabases(path);
    databases.insert(databaseKey, marks);
    return writeWholeFile(
        path, QJsonDocument(QJsonObject {{"databases", databases}}).toJson(QJsonDocument::Compact), protect);
}
