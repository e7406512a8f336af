#pragma once
// Where each controller's journals were read up to: per serial number and journal, the last
// record stored (its number and time stamp) and the table's row count then. The next cycle
// starts its reading after that record when the device still holds it there and the table
// was not emptied meanwhile. With an SQLite file kept in a file in the data folder, apart for
// each database (a collector pointed at another database reads everything that one lacks);
// a lost or stale file costs only a whole reading (the storing leaves out what the table
// holds). With a server kept in a table of it, shared by every collector storing there, and
// written in the transaction of the records they describe.
#include "common/atomic_file.h"
#include "journals/journal_download.h"
#include "schema/journal_schema.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

class DatabaseConnection;

class CollectMarks
{
public:
    // The marks of the database at `databaseUrl` (empty: the working file of `dataDir`).
    CollectMarks(const QString &dataDir, const QString &databaseUrl);

    static QString fileName() { return QStringLiteral("collect_marks.json"); }
    // Why the marks file of `dataDir` cannot be read ("PATH: not a regular file (a FIFO)"), or
    // empty: it can, or there is none yet. A collector does not start on a file it cannot read.
    static QString fileProblem(const QString &dataDir);
    // What names one database in the file: "sqlite:" and the absolute path (empty for the
    // working file of the data folder, so the folder can move), or "postgresql://" and the
    // server's USER@HOST:PORT/DBNAME. Never a password.
    static QString databaseKey(const QString &dataDir, const QString &databaseUrl);

    // The mark to start after, unless the table holds fewer rows than when it was taken and
    // no longer the marked record (older rows pruned leave the mark usable).
    std::optional<JournalMark> usable(
        quint32 serial, Journal kind, DatabaseConnection &db, const QString &table);
    // After a storing of every record read (on a server, also inside its last batch); `mark`
    // number 0 forgets the journal. The server's error, or empty.
    QString remember(
        quint32 serial, Journal kind, const JournalMark &mark, DatabaseConnection &db, const QString &table);
    bool inDatabase() const { return server_; }
    // Writes the file whole (under a temporary name first); the reason when it cannot.
    QString save();

private:
    struct Entry {
        JournalMark mark;
        qint64 rows = 0;
    };
    static QString key(quint32 serial, Journal kind);

    QString path_;
    QString database_;
    bool server_ = false;
    ProtectedFiles protected_;
    std::mutex mutex_;
    QHash<QString, Entry> entries_;
    bool changed_ = false;
};
