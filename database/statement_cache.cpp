/*
 * Keeps prepared statements by the caller's key, preparing each on first request; a change of the
 * connection's generation empties the cache, so no statement is used on another connection than
 * its own.
 */
#include "database/statement_cache.h"

#include "database/database_connection.h"

SqlStatement *StatementCache::get(
    DatabaseConnection &db, const QByteArray &key, const std::function<QString()> &sql, QString &error)
{
    if (generation_ != db.generation()) {
        statements_.clear();
        generation_ = db.generation();
    }
    const auto it = statements_.constFind(key);
    if (it != statements_.constEnd()) return it->get();
    auto statement = std::make_shared<SqlStatement>(db);
    // The SQL is built only on a miss; a failed prepare is not stored, so the next call tries
    // again.
    if (!statement->prepare(sql())) {
        error = statement->error();
        return nullptr;
    }
    return statements_.insert(key, statement)->get();
}
