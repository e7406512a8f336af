#pragma once
// Reads the row ids of a statement to the end on a thread of its own, over a read-only
// connection of its own to the same file, while the window already shows the first rows of
// a large data set. The connection sees what is committed: the data set compares the result
// with what its own connection counted.
#include <QString>
#include <QVariant>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

struct sqlite3;

class RowIdReader
{
public:
    using Values = QVector<std::pair<QString, QVariant>>;

    // sql: a statement whose first column is the row id; values: its named parameters.
    // done runs on the reader's thread once the ids are read or could not be.
    RowIdReader(const QString &file, const QString &sql, const Values &values, std::function<void()> done);
    // Stops a reading under way and waits for the thread.
    ~RowIdReader();
    RowIdReader(const RowIdReader &) = delete;
    RowIdReader &operator=(const RowIdReader &) = delete;

    // Waits for the end: true with every id, false when they could not be read.
    bool wait(QVector<qint64> &ids);

private:
    void run(const QString &file, const QString &sql, const Values &values);

    std::mutex lock_;
    std::condition_variable finished_;
    bool done_ = false;
    bool ok_ = false;
    bool stop_ = false;
    sqlite3 *db_ = nullptr;  // while reading, for an interrupt
    QVector<qint64> ids_;
    std::function<void()> onDone_;
    std::thread thread_;
};
