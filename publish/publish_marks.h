#pragma once
// How far each controller's events and switchings were published: per database, serial
// number and journal, the running number of the last row the broker acknowledged, in
// order. Kept in a file of the data folder beside the collector's marks and written after
// each controller's acknowledgements, so a restart publishes what the broker missed and
// nothing it acknowledged.
#include "common/atomic_file.h"
#include "schema/journal_schema.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

class PublishMarks
{
public:
    PublishMarks(const QString &dataDir, const QString &databaseUrl);

    static QString fileName() { return QStringLiteral("publish_marks.json"); }
    // Why the file of `dataDir` cannot be read, or empty (it can, or there is none yet). Read
    // as empty it would skip what the broker has not had, so publishing does not start.
    static QString fileProblem(const QString &dataDir);
    std::optional<qint64> mark(quint32 serial, Journal kind) const;
    void setMark(quint32 serial, Journal kind, qint64 number);
    // Writes the file whole when a mark changed; the reason when it cannot.
    QString save();

private:
    static QString key(quint32 serial, Journal kind);

    QString path_;
    QString database_;
    ProtectedFiles protected_;
    mutable std::mutex mutex_;
    QHash<QString, qint64> marks_;
    bool changed_ = false;
};
