#pragma once
// Prepared statements kept for reuse under keys the caller chooses (a data set keeps one per
// set of fields it writes). All are dropped when the connection has been opened again since
// they were prepared, and on clear(), which must run before the connection closes.
#include "database/sql_statement.h"

#include <QByteArray>
#include <QHash>

#include <functional>
#include <memory>

class DatabaseConnection;

class StatementCache
{
public:
    // The statement under key, prepared from sql() when not held; null with error set when
    // it cannot be prepared.
    SqlStatement *get(
        DatabaseConnection &db, const QByteArray &key, const std::function<QString()> &sql, QString &error);
    void clear() { statements_.clear(); }
    int size() const { return int(statements_.size()); }

private:
    QHash<QByteArray, std::shared_ptr<SqlStatement>> statements_;
    int generation_ = -1;
};
