#include "database/row_id_reader.h"

#include "database/sqlite_statement.h"

#include <sqlite3.h>

namespace {

constexpr int kBusyTimeoutMs = 5000;
// How many ids are read between looks at a stop request.
constexpr int kStopCheckRows = 4096;

}  // namespace

RowIdReader::RowIdReader(
    const QString &file, const QString &sql, const Values &values, std::function<void()> done)
    : onDone_(std::move(done))
{
    thread_ = std::thread([this, file, sql, values] { run(file, sql, values); });
}

RowIdReader::~RowIdReader()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
        if (db_) sqlite3_interrupt(db_);
    }
    thread_.join();
}

bool RowIdReader::wait(QVector<qint64> &ids)
{
    std::unique_lock<std::mutex> hold(lock_);
    finished_.wait(hold, [this] { return done_; });
    if (ok_) ids = std::move(ids_);
    return ok_;
}

void RowIdReader::run(const QString &file, const QString &sql, const Values &values)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                  nullptr) == SQLITE_OK;
    {
        std::lock_guard<std::mutex> hold(lock_);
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
            if (ids.size() % kStopCheckRows == 0) {
                std::lock_guard<std::mutex> hold(lock_);
                ok = !stop_;
            }
        }
        ok = ok && q.error().isEmpty();
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        db_ = nullptr;
    }
    sqlite3_close(db);  // the statement is finalized by now
    {
        std::lock_guard<std::mutex> hold(lock_);
        done_ = true;
        ok_ = ok;
        if (ok) ids_ = std::move(ids);
    }
    finished_.notify_all();
    if (onDone_) onDone_();
}
