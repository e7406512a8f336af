/*
 * Reads a column of row ids on a thread of its own, either from a database file through sqlite or
 * from the server through a separate connection. The caller collects the ids with wait or is told
 * through the done callback. The reader thread and the owner share stop_, done_, ok_, ids_ and the
 * handles db_ and cancel_ under lock_. The destructor sets stop_, interrupts whatever statement
 * runs and joins the thread, so destroying the reader waits for it to end.
 */
#include "database/row_id_reader.h"

#include "database/database_connection.h"
#include "database/server_copy.h"
#include "database/sqlite_statement.h"
#include "schema/sql_dialect.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

constexpr int kBusyTimeoutMs = 5000;
// How many ids are read between looks at a stop request.
constexpr int kStopCheckRows = 4096;

// Counts server readers so each thread's Qt connection gets a name of its own.
QAtomicInt readerConnections;

// The reader only spares the user a wait: a server that stopped answering must not hold the
// close of a data set (which waits for this thread) for the whole connect time-out.
constexpr int kReaderConnectTimeoutS = 2;  // libpq's shortest

// Caps an existing connect_timeout option at two seconds: zero, negative, unparsable or larger
// values become 2, e.g. connect_timeout='10' becomes connect_timeout=2. A url without the option
// is returned unchanged.
DatabaseUrl withShortConnectTimeout(DatabaseUrl url)
{
    const QString key = QStringLiteral("connect_timeout=");
    for (QString &option : url.options) {
        if (!option.startsWith(key)) continue;
        const int given = option.mid(key.size()).remove(QLatin1Char('\'')).toInt();
        if (given <= 0 || given > kReaderConnectTimeoutS)
            option = key + QString::number(kReaderConnectTimeoutS);
    }
    return url;
}

}  // namespace

RowIdReader::RowIdReader(
    const QString &file, const QString &sql, const Values &values, std::function<void()> done)
    : onDone_(std::move(done))
{
    thread_ = std::thread([this, file, sql, values] { runOnFile(file, sql, values); });
}

RowIdReader::RowIdReader(
    const DatabaseUrl &server, const QString &sql, const Values &values, std::function<void()> done)
    : onDone_(std::move(done))
{
    thread_ = std::thread([this, server, sql, values] { runOnServer(server, sql, values); });
}

// The handles are used under the same lock the thread takes before clearing them, so neither is
// freed while it is being interrupted or cancelled. The thread then sees stop_ at its next check,
// or its statement fails.
RowIdReader::~RowIdReader()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
        if (db_) sqlite3_interrupt(db_);
        if (cancel_) {
            char why[256];
            PQcancel(cancel_, why, int(sizeof why));
        }
    }
    thread_.join();
}

// Blocks until finish has run. The ids are moved out, so they are handed over once.
bool RowIdReader::wait(QVector<qint64> &ids)
{
    std::unique_lock<std::mutex> hold(lock_);
    finished_.wait(hold, [this] { return done_; });
    if (ok_) ids = std::move(ids_);
    return ok_;
}

bool RowIdReader::goOn()
{
    std::lock_guard<std::mutex> hold(lock_);
    return !stop_;
}

// onDone_ runs on the reader thread after the lock is released, so it may call wait without
// blocking.
void RowIdReader::finish(bool ok, QVector<qint64> &ids)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        done_ = true;
        ok_ = ok;
        if (ok) ids_ = std::move(ids);
    }
    finished_.notify_all();
    if (onDone_) onDone_();
}

void RowIdReader::runOnFile(const QString &file, const QString &sql, const Values &values)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                  nullptr) == SQLITE_OK;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A stop asked for before the handle was published ends the read here, since the
        // destructor could not interrupt it.
        ok = ok && !stop_;
        if (ok) db_ = db;
    }
    QVector<qint64> ids;
    if (ok) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        SqliteStatement q(db);
        ok = q.prepare(sql);
        for (int i = 0; ok && i < values.size(); ++i) ok = q.bind(values[i].first, values[i].second);
        while (ok && q.next()) {
            ids.push_back(q.int64(0));
            // The stop flag is read every 4096 ids; a stop ends the read as a failure.
            if (ids.size() % kStopCheckRows == 0) ok = goOn();
        }
        ok = ok && q.error().isEmpty();
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        db_ = nullptr;
    }
    sqlite3_close(db);  // the statement is finalized by now
    finish(ok, ids);
}

void RowIdReader::runOnServer(const DatabaseUrl &server, const QString &sql, const Values &values)
{
    // A connection belongs to the thread that opens it: named, opened and removed here.
    const QString name = QStringLiteral("ktzrpn-row-ids-%1").arg(readerConnections.fetchAndAddRelaxed(1));
    QVector<qint64> ids;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        DatabaseConnection::configureServer(db, withShortConnectTimeout(server));
        ok = goOn() && db.open();
        if (ok) {
            std::lock_guard<std::mutex> hold(lock_);
            PGconn *conn = libpqConnection(db);
            ok = !stop_ && conn;
            if (ok) cancel_ = PQgetCancel(conn);
        }
        if (ok) {
            QSqlQuery q(db);
            // One statement is one snapshot of what is committed; this session never writes.
            ok = q.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
            q.setForwardOnly(true);
            ok = ok && q.prepare(dialectStatement(SqlDialect::Postgres, sql, fixedTablesScript()));
            for (const auto &[param, value] : values) q.bindValue(QLatin1Char(':') + param, value);
            ok = ok && q.exec();
            while (ok && q.next()) {
                ids.push_back(q.value(0).toLongLong());
                if (ids.size() % kStopCheckRows == 0) ok = goOn();
            }
            ok = ok && !q.lastError().isValid();
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (cancel_) PQfreeCancel(cancel_);
            cancel_ = nullptr;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    finish(ok, ids);
}
