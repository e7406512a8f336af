#pragma once
// The one database connection of the workstation: the working database (an SQLite file in
// the data directory, or a PostgreSQL server named by the database URL), or a device data
// file chosen by the user. Through Qt SQL.
#include "database/database_url.h"
#include "database/server_watch.h"
#include "schema/fixed_tables.h"
#include "schema/sql_dialect.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

class DatabaseBackend;

class DatabaseConnection : public QObject
{
    Q_OBJECT
public:
    struct OpenResult {
        bool ok = false;
        bool created = false;  // the working database did not exist and was made from the schema
        QString error;
    };

    explicit DatabaseConnection(QObject *parent = nullptr);
    ~DatabaseConnection() override;

    static QString workingDatabaseFileName();  // "ORB_KTZRPN_DATABASE.db"
    static QString workingDatabasePath(const QString &dataDir);

    // The working database in dataDir; created from the schema when nothing is at its path,
    // missing fixed tables added, WAL journal. A symbolic link to a database file is
    // followed; anything else that is not a regular file (a directory, a FIFO, a dangling
    // link) is refused and left as it is.
    // A database URL (the setting [Database] Url=, the command line's --database): empty is
    // the file in dataDir, "sqlite:PATH" another file, "postgresql://..." a server, where the
    // fixed tables are created when missing. A server that cannot be reached, refuses the
    // login or lacks a right gives one message naming the server, never the password.
    OpenResult openWorking(const QString &dataDir, const QString &url = QString());
    // A device data file: never created, opened read-only with the defensive settings; a file that is
    // not an SQLite database, or holds triggers, views or virtual tables, is refused.
    OpenResult openDataFile(const QString &path);
    // Closes and opens the same file again the same way.
    OpenResult reopen();
    void close();

    bool isOpen() const;
    bool isWorkingDatabase() const { return working_; }
    // The file, or the server's USER@HOST:PORT/DBNAME.
    QString filePath() const { return path_; }
    SqlDialect dialect() const { return dialect_; }
    // For words only (a message, a URL's name): what differs in the work is the backend's.
    bool isServer() const { return dialect_ == SqlDialect::Postgres; }
    // See DatabaseUrl::sharesCollection.
    bool sharesCollection() const { return isServer(); }
    // The operations that differ between SQLite and a server, chosen when the database opens.
    DatabaseBackend &backend() const { return *backend_; }
    // A statement written in SQLite's form, in this connection's dialect (for QSqlQuery users).
    QString sql(const QString &sqliteStatement) const
    {
        return dialectStatement(dialect_, sqliteStatement, fixedTablesScript());
    }
    QSqlDatabase database() const { return db_; }
    // The server's URL (empty kind Sqlite otherwise), for a second connection to the same server.
    const DatabaseUrl &serverUrl() const { return url_; }
    // Sets a QPSQL connection to the server of url, the password left to libpq.
    static void configureServer(QSqlDatabase &db, const DatabaseUrl &url);
    // A transaction is open on this connection: rows it wrote may be uncommitted.
    bool inTransaction() const;
    // The SQLite connection (sqlite3 *) for the hot paths that bypass Qt SQL; null if closed
    // or on a server.
    void *nativeHandle() const;
    // Grows with every open; queries prepared under an older one are stale.
    int generation() const { return generation_; }

    // Names of the user tables as stored, sorted by name (byte order), sqlite_* left out.
    QStringList tableNames() const;
    bool hasTable(const QString &exactName) const { return tableNames().contains(exactName); }

    // One statement text with no parameters and no result (in SQLite's form).
    bool execute(const QString &sql);
    // Several statements in one transaction: all or nothing.
    bool executeInTransaction(const QStringList &statements);
    // Statements that create tables, in one transaction; under a lock every writer takes for
    // this (SQLite: the write lock), so two that start together never create a table twice.
    bool executeCreation(const QStringList &statements);

    QString lastError() const { return lastError_; }

signals:
    void aboutToClose();
    void opened();

private:
    friend class BatchWrite;

    // Opens a transaction for writing. On SQLite it holds the write lock from its start,
    // waiting for another writer up to the busy time-out, so what it reads stays true until
    // it writes. False with lastError().
    bool beginWrite();
    void setDialect(SqlDialect dialect);
    OpenResult openFile(const QString &path, bool working);
    OpenResult openServer(const DatabaseUrl &url);
    QString serverMessage(const QString &text) const;
    bool applyConnectionSettings(bool working, QString &error);
    bool checkContents(bool working, QString &error);
    bool runScript(const QString &script, QString &error);

    QString name_;
    QSqlDatabase db_;
    QString path_;
    bool working_ = false;
    SqlDialect dialect_ = SqlDialect::Sqlite;
    std::unique_ptr<DatabaseBackend> backend_;
    DatabaseUrl url_;       // of a server
    bool inBatch_ = false;  // a BatchWrite's transaction is open
    int generation_ = 0;
    mutable QString lastError_;
};

// Groups the writes of a long storing loop (a journal download) into one transaction:
// ten times faster than a commit per row. Everything written is committed when the batch
// ends, on an early return too, so an interrupted download keeps the rows stored so far.
// Inside a transaction that is already open it does nothing.
//
// With `lockTable`, the batch holds the table against other writers until it ends (SQLite:
// the database's write lock; a server: a lock on that table that still lets others read), so
// what the batch reads of the table stays true while it writes: several workstations or
// collectors storing one journal number its records once.
class BatchWrite
{
public:
    explicit BatchWrite(DatabaseConnection &db, const QString &lockTable = QString());
    ~BatchWrite();
    BatchWrite(const BatchWrite &) = delete;
    BatchWrite &operator=(const BatchWrite &) = delete;

    // Commits now (the destructor then has nothing to do); false with error() on failure.
    bool commit();
    // Ends the batch writing nothing of it (a server cannot keep part of a failed transaction).
    void rollback();
    // Ends the batch after one of its writes failed: commits what was written before it where
    // the database can keep it (SQLite), otherwise writes nothing of the batch (a server cannot
    // keep part of a failed transaction). True when the earlier rows were committed.
    bool endAfterFailure();
    QString error() const { return error_; }

private:
    DatabaseConnection &db_;
    bool active_ = false;
    QString error_;
    std::unique_ptr<ServerWatch::Busy> busy_;  // a server's answers are waited for
};
