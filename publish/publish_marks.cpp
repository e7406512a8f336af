/*
 * Keeps the publishing marks in a hash behind a mutex and stores them in the shared marks file, in
 * the part keyed by the working database. The constructor loads that part once. mark and setMark
 * then work on the hash from any thread, and save writes the whole hash back only after setMark
 * has changed a value. fileProblem is a static check to run before constructing, because the
 * constructor takes whatever it can read.
 */
#include "publish/publish_marks.h"

#include "common/bounded_file.h"
#include "database/database_files.h"
#include "database/marks_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

PublishMarks::PublishMarks(const QString &dataDir, const QString &databaseUrl)
    : path_(QDir(dataDir).filePath(fileName())),
      database_(workingDatabaseKey(dataDir, databaseUrl)),
      protected_(workingDatabaseFiles(dataDir, databaseUrl))
{
    // Only non-negative numbers are kept. Any other value is dropped, so that key has no mark.
    const QJsonObject mine = readMarksOf(path_, database_);
    for (auto it = mine.begin(); it != mine.end(); ++it)
        if (it.value().isDouble() && it.value().toDouble() >= 0)
            marks_.insert(it.key(), qint64(it.value().toDouble()));
}

QString PublishMarks::fileProblem(const QString &dataDir)
{
    const QString path = QDir(dataDir).filePath(fileName());
    const QFileInfo info(path);
    // A dangling link is still read, so it is reported as a problem instead of being taken as no
    // file.
    if (!info.exists() && !info.isSymLink()) return QString();
    const BoundedFileContents read = readBoundedFile(path, kMaxMarksFileBytes);
    if (read.status != BoundedFileStatus::Ok)
        return path + QStringLiteral(": ") + boundedFileReason(read, kMaxMarksFileBytes);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return path + QStringLiteral(": not the publishing marks (not a JSON object)");
    return QString();
}

QString PublishMarks::key(quint32 serial, Journal kind)
{
    // Keys look like "12345/events".
    return QString::number(serial) + QLatin1Char('/') + journalName(kind);
}

std::optional<qint64> PublishMarks::mark(quint32 serial, Journal kind) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = marks_.constFind(key(serial, kind));
    if (it == marks_.constEnd()) return std::nullopt;
    return *it;
}

void PublishMarks::setMark(quint32 serial, Journal kind, qint64 number)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const QString k = key(serial, kind);
    // An unchanged value leaves changed_ alone, so save can skip the write.
    if (marks_.value(k, -1) == number) return;
    marks_.insert(k, number);
    changed_ = true;
}

QString PublishMarks::save()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!changed_) return QString();
    QJsonObject mine;
    for (auto it = marks_.constBegin(); it != marks_.constEnd(); ++it) mine.insert(it.key(), double(*it));
    const FileWriteFailure f = writeMarksOf(path_, database_, mine, protected_);
    if (f.kind != FileWriteFailure::None) return f.text();
    // changed_ is cleared only after a good write, so a failed save is tried again on the next
    // call.
    changed_ = false;
    return QString();
}
