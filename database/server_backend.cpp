#include "database/database_backend.h"
#include "database/database_connection.h"
#include "database/server_copy.h"
#include "schema/journal_tables.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// A batch's rows are copied in bulk straight into the journal; only when the table held one
// of them after all (a row stored without its number) do they go through a temporary table,
// from which one statement leaves such rows out.
class ServerRowsAppend : public JournalRowsAppend
{
public:
    ServerRowsAppend(DatabaseConnection &db, Journal kind, const QString &tableName) : db_(db)
    {
        const JournalDescription &journal = journalDescription(kind);
        // Dropped at the batch's commit or rollback, so nothing stays behind on the session.
        const QString staging = QStringLiteral("ktzrpn_store_rows");
        QStringList names;
        for (const JournalField &f : journal.fields) names << quoteIdentifier(f.column);
        const QString columns = names.join(QLatin1Char(','));
        const QString table = quoteIdentifier(tableName);
        copy_ = QStringLiteral("copy %1 (%2) from stdin").arg(table, columns);
        createStaging_ =
            QStringLiteral("create temporary table %1 (like %2) on commit drop").arg(staging, table);
        copyStaging_ = QStringLiteral("copy %1 (%2) from stdin").arg(staging, columns);
        // In number order, so the rows lie in the table as SQLite's would.
        insert_ = QStringLiteral("insert into %1 (%2) select %2 from %3 order by %4 on conflict do nothing")
                      .arg(table, columns, staging, quoteIdentifier(journal.recordNumberColumn()));
    }
    bool ok() const override { return db_.isOpen(); }
    QString error() const override { return error_; }
    void integer(qint64 v) override { rows_.integer(v); }
    void real(double v) override { rows_.real(v); }
    void text(const QString &v) override { rows_.text(v); }
    bool endRow() override
    {
        rows_.endRow();
        return true;
    }
    int flush() override
    {
        const int rows = rows_.rows();
        if (rows == 0) return 0;
        QSqlQuery q(db_.database());
        QByteArray state;
        bool ok = run(q, QStringLiteral("savepoint ktzrpn_store"));
        if (ok && copyToServer(db_, copy_, rows_, error_, &state)) {
            rows_.clear();
            return 0;
        }
        ok = ok && state == kUniqueViolation &&
            run(q, QStringLiteral("rollback to savepoint ktzrpn_store")) && run(q, createStaging_) &&
            copyToServer(db_, copyStaging_, rows_, error_) && run(q, insert_);
        rows_.clear();
        if (!ok) return -1;
        error_.clear();
        return rows - qMax(0, q.numRowsAffected());
    }

private:
    bool run(QSqlQuery &q, const QString &sql)
    {
        if (q.exec(sql)) return true;
        error_ = q.lastError().text();
        return false;
    }

    DatabaseConnection &db_;
    CopyRows rows_;
    QString copy_, createStaging_, copyStaging_, insert_;
    QString error_;
};

class ServerBackend : public DatabaseBackend
{
public:
    explicit ServerBackend(DatabaseConnection &db) : db_(db) { }
    std::unique_ptr<JournalRowsAppend> appendJournalRows(Journal kind, const QString &tableName) override
    {
        return std::make_unique<ServerRowsAppend>(db_, kind, tableName);
    }
    bool keepsRowsBeforeFailure() const override { return false; }

private:
    DatabaseConnection &db_;
};

}  // namespace

std::unique_ptr<DatabaseBackend> makeServerBackend(DatabaseConnection &db)
{
    return std::make_unique<ServerBackend>(db);
}
