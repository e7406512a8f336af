#include "database/database_backend.h"
#include "database/database_connection.h"
#include "schema/sql_dialect.h"

#include <sqlite3.h>

namespace {

// A prepared insert straight on the connection's handle: the storing loop is the hot path.
class SqliteRowsAppend : public JournalRowsAppend
{
public:
    SqliteRowsAppend(DatabaseConnection &db, Journal kind, const QString &tableName)
        : lite_(static_cast<sqlite3 *>(db.nativeHandle()))
    {
        if (lite_)
            sqlite3_prepare_v2(lite_,
                insertJournalRow(SqlDialect::Sqlite, kind, tableName).toUtf8().constData(), -1, &st_,
                nullptr);
    }
    ~SqliteRowsAppend() override { sqlite3_finalize(st_); }
    bool ok() const override { return st_ != nullptr; }
    QString error() const override
    {
        return lite_ ? QString::fromUtf8(sqlite3_errmsg(lite_)) : QStringLiteral("no database");
    }
    void integer(qint64 v) override { sqlite3_bind_int64(st_, ++col_, v); }
    void real(double v) override { sqlite3_bind_double(st_, ++col_, v); }
    void text(const QString &v) override
    {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(st_, ++col_, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    bool endRow() override
    {
        col_ = 0;
        const int rc = sqlite3_step(st_);
        sqlite3_reset(st_);
        return rc == SQLITE_DONE;
    }
    int flush() override { return 0; }

private:
    sqlite3 *lite_ = nullptr;
    sqlite3_stmt *st_ = nullptr;
    int col_ = 0;
};

class SqliteBackend : public DatabaseBackend
{
public:
    explicit SqliteBackend(DatabaseConnection &db) : db_(db) { }
    std::unique_ptr<JournalRowsAppend> appendJournalRows(Journal kind, const QString &tableName) override
    {
        return std::make_unique<SqliteRowsAppend>(db_, kind, tableName);
    }
    // After some errors (a full disk) SQLite has rolled the transaction back itself: the
    // commit then fails, and the rows are not there to count.
    bool keepsRowsBeforeFailure() const override { return true; }

private:
    DatabaseConnection &db_;
};

}  // namespace

std::unique_ptr<DatabaseBackend> makeSqliteBackend(DatabaseConnection &db)
{
    return std::make_unique<SqliteBackend>(db);
}
