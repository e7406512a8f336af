#pragma once
// Where each controller's journals were read up to: per serial number and journal, the last
// record stored (its number and time stamp) and the table's row count then. The next cycle
// starts its reading after that record when the device still holds it there and the table
// was not emptied meanwhile. Kept in a file beside the working database; a lost or stale file
// costs only a whole reading (the storing leaves out what the table holds).
#include "journals/journal_download.h"
#include "journals/journal_schema.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

class DatabaseConnection;

class CollectMarks
{
public:
    explicit CollectMarks(QString path);

    static QString fileName() { return QStringLiteral("collect_marks.json"); }

    // The mark to start after, unless the table holds fewer rows than when it was taken.
    std::optional<JournalMark> usable(
        quint32 serial, Journal kind, DatabaseConnection &db, const QString &table);
    // After a storing of every record read; `mark` number 0 forgets the journal.
    void remember(
        quint32 serial, Journal kind, const JournalMark &mark, DatabaseConnection &db, const QString &table);
    // Writes the file whole (under a temporary name first); the reason when it cannot.
    QString save();

private:
    struct Entry {
        JournalMark mark;
        qint64 rows = 0;
    };
    static QString key(quint32 serial, Journal kind);

    QString path_;
    std::mutex mutex_;
    QHash<QString, Entry> entries_;
    bool changed_ = false;
};
