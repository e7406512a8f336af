#pragma once
// Reads the row ids of a statement to the end on a thread of its own, over a read-only
// connection of its own to the same database (the same SQLite file, or a second session on
// the same server), while the window already shows the first rows of a large data set. The
// connection sees what is committed: the data set compares the result with what its own
// connection counted.
#include "database/database_url.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

struct sqlite3;
struct pg_cancel;

class RowIdReader
{
public:
    using Values = QVector<std::pair<QString, QVariant>>;

    // sql: a statement in SQLite's form whose first column is the row id; values: its named
    // parameters. done runs on the reader's thread once the ids are read or could not be.
    RowIdReader(const QString &file, const QString &sql, const Values &values, std::function<void()> done);
    // The same over a second session on the server (one that cannot open: no ids, no message).
    RowIdReader(
        const DatabaseUrl &server, const QString &sql, const Values &values, std::function<void()> done);
    // Stops a reading under way and waits for the thread.
    ~RowIdReader();
    RowIdReader(const RowIdReader &) = delete;
    RowIdReader &operator=(const RowIdReader &) = delete;

    // Waits for the end: true with every id, false when they could not be read.
    bool wait(QVector<qint64> &ids);

private:
    void runOnFile(const QString &file, const QString &sql, const Values &values);
    void runOnServer(const DatabaseUrl &server, const QString &sql, const Values &values);
    // Between rows: false once a stop is asked for.
    bool goOn();
    void finish(bool ok, QVector<qint64> &ids);

    std::mutex lock_;
    std::condition_variable finished_;
    bool done_ = false;
    bool ok_ = false;
    bool stop_ = false;
    sqlite3 *db_ = nullptr;        // while reading, for an interrupt
    pg_cancel *cancel_ = nullptr;  // likewise on a server
    QVector<qint64> ids_;
    std::function<void()> onDone_;
    std::thread thread_;
};
