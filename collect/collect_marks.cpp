/*
 * Keeps, per controller serial and journal, a mark of where journal reading may resume, together
 * with the table's row count when the mark was taken. On a database that shares collection, marks
 * live in the server's collect tables through CollectTables::mark and setMark. Otherwise they are
 * loaded once from this database's entry in the marks file into entries_, changed in memory by
 * remember under mutex_, and written back by save only when something changed. usable hands back a
 * mark unless the table has shrunk below the remembered count and lost the marked record, so
 * callers remember after storing and save at the end of a cycle.
 */
#include "collect/collect_marks.h"

#include "common/atomic_file.h"
#include "common/bounded_file.h"
#include "database/collect_tables.h"
#include "database/database_connection.h"
#include "database/database_files.h"
#include "database/marks_file.h"
#include "schema/journal_tables.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace {

// Returns -1 when the count query fails or yields no row. remember treats that as forget; in
// usable, -1 is below any stored count, so the record check decides.
qint64 rowCount(DatabaseConnection &db, const QString &table)
{
    QSqlQuery q(db.database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(table)) || !q.next()) return -1;
    return q.value(0).toLongLong();
}

// The table still holds the record a mark names: rows that went since were older ones (a
// prune), not the table emptied.
bool holdsRecord(DatabaseConnection &db, Journal kind, const QString &table, double stamp)
{
    // The stamp must match the journal's record time column exactly. A failed query counts as not
    // held, which with a shrunk table sends the journal back to a whole reading.
    QSqlQuery q(db.database());
    q.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                  .arg(quoteIdentifier(table), quoteIdentifier(journalDescription(kind).recordTimeColumn())));
    q.addBindValue(stamp);
    return q.exec() && q.next();
}

}  // namespace

CollectMarks::CollectMarks(const QString &dataDir, const QString &databaseUrl)
    : path_(QDir(dataDir).filePath(fileName())), database_(databaseKey(dataDir, databaseUrl))
{
    DatabaseUrl u;
    // A URL that parses without error and shares collection selects server mode. Then nothing is
    // read from the file, and save returns early.
    server_ = DatabaseUrl::parse(databaseUrl, u).isEmpty() && u.sharesCollection();
    if (server_) return;
    // A marks file linked to a database must never replace it.
    protected_ = workingDatabaseFiles(dataDir, databaseUrl);
    // Only this database's object within the file is read. Its entries are keyed by key(), e.g.
    // serial 1234 gives "1234/" followed by the journal's name.
    const QJsonObject all = readMarksOf(path_, database_);
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Entry e;
        e.mark.number = o.value(QLatin1String("number")).toInt();
        e.mark.stamp = o.value(QLatin1String("stamp")).toDouble();
        // A missing rows value defaults to -1, so the entry is dropped below; JSON numbers come
        // back as doubles.
        e.rows = qint64(o.value(QLatin1String("rows")).toDouble(-1));
        // Entries with no positive record number or no row count are discarded, so usable never
        // returns a mark numbered 0 from the file.
        if (e.mark.number > 0 && e.rows >= 0) entries_.insert(it.key(), e);
    }
}

QString CollectMarks::fileProblem(const QString &dataDir)
{
    const QString path = QDir(dataDir).filePath(fileName());
    const QFileInfo info(path);
    // A dangling symlink does not count as absent: it goes on to the bounded read and is reported.
    if (!info.exists() && !info.isSymLink()) return QString();  // the first run
    // The read is capped at kMaxMarksFileBytes; any status but Ok yields the path and the reason.
    const BoundedFileContents read = readBoundedFile(path, kMaxMarksFileBytes);
    return read.status == BoundedFileStatus::Ok
        ? QString()
        : path + QStringLiteral(": ") + boundedFileReason(read, kMaxMarksFileBytes);
}

QString CollectMarks::databaseKey(const QString &dataDir, const QString &databaseUrl)
{
    return workingDatabaseKey(dataDir, databaseUrl);
}

QString CollectMarks::key(quint32 serial, Journal kind)
{
    return QString::number(serial) + QLatin1Char('/') + journalName(kind);
}

std::optional<JournalMark> CollectMarks::usable(
    quint32 serial, Journal kind, DatabaseConnection &db, const QString &table)
{
    Entry e;
    // On a server the mark comes from the shared table, so a mark written by another collector is
    // used too. A lookup error is treated like no mark.
    if (server_) {
        QString error;
        const auto m = CollectTables::mark(db, serial, kind, &error);
        if (!m) return std::nullopt;
        e = Entry {m->mark, m->rows};
    } else {
        // The lock covers only the lookup; the row checks below run on the caller's connection.
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = entries_.constFind(key(serial, kind));
        if (it == entries_.constEnd()) return std::nullopt;
        e = *it;
    }
    // Rows deleted since, the marked record with them (the table cleared at the workstation):
    // everything is read again.
    if (rowCount(db, table) < e.rows && !holdsRecord(db, kind, table, e.mark.stamp)) return std::nullopt;
    return e.mark;
}

QString CollectMarks::remember(
    quint32 serial, Journal kind, const JournalMark &mark, DatabaseConnection &db, const QString &table)
{
    // Number 0 or a failed count both give rows -1, meaning forget. On a server an empty mark is
    // written; in the file the entry is removed. Example: mark 57 on a table of 1200 rows keeps
    // {57, stamp, 1200}.
    const qint64 rows = mark.number > 0 ? rowCount(db, table) : -1;
    if (server_) return CollectTables::setMark(db, serial, kind, rows < 0 ? JournalMark {} : mark, rows);
    std::lock_guard<std::mutex> lock(mutex_);
    // Set on a removal too, so save rewrites the file without that entry.
    changed_ = true;
    if (rows < 0)
        entries_.remove(key(serial, kind));
    else
        entries_.insert(key(serial, kind), Entry {mark, rows});
    return QString();
}

QString CollectMarks::save()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Server marks are already in the database, and unchanged file marks need no write.
    if (server_ || !changed_) return QString();
    QJsonObject mine;
    for (auto it = entries_.constBegin(); it != entries_.constEnd(); ++it)
        mine.insert(it.key(),
            QJsonObject {{"number", it->mark.number}, {"stamp", it->mark.stamp}, {"rows", double(it->rows)}});
    // Receives protected_, the working database files gathered in the constructor, along with this
    // database's key and entries.
    const FileWriteFailure f = writeMarksOf(path_, database_, mine, protected_);
    if (f.kind != FileWriteFailure::None) return f.text();
    // Cleared only after a successful write, so a failed save is tried again at the next call.
    changed_ = false;
    return QString();
}
