#pragma once
// A private PostgreSQL server for the tests: a fresh cluster in a temporary folder, listening
// only on a Unix socket in that folder, run as an unprivileged user (the "postgres" account
// when the tests run as root). It is stopped when the object goes, and at the process's exit
// if a failed assertion skipped that; nothing is left running.
//
// The superuser `kAdmin` logs in without a password; `kUser` needs `kPassword` (the tests of
// a refused login), and owns nothing until a test grants it something.
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
class QTemporaryDir;

class PgServer
{
public:
    static const QString kAdmin;        // "ktzrpn_admin"
    static const QString kUser;         // "ktzrpn_user"
    static const QString kPassword;     // kUser's password
    static constexpr int kPort = 5432;  // the socket's name in the private folder

    PgServer();
    ~PgServer();
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    // One server per test process, started on first use; null with *error when it cannot start.
    static PgServer *shared(QString *error);

    // initdb, the access rules, pg_ctl start; false with error() saying why.
    bool start();
    void stop();
    bool isRunning() const { return running_; }
    QString error() const { return error_; }

    QString socketDir() const;
    // postgresql://USER@localhost:PORT/DBNAME?host=SOCKETDIR
    QString url(const QString &database, const QString &user = kAdmin) const;
    // A new, empty database with a unique name; empty with error() on failure.
    QString createDatabase();
    // Runs statements through psql as the superuser in `database`; false with error().
    bool psql(const QString &database, const QString &sql, QString *output = nullptr);
    // psql's path, beside the server programs.
    static QString psqlPath();
    // Holds `table` of `database` in share mode from a session of its own (a psql process,
    // returned once the table is held) until `writers` sessions wait to lock it for writing,
    // then lets go: the writers store at once, batch after batch in turns. The process then
    // prints how many waited, and ends. Null with error() when the table could not be held.
    std::unique_ptr<QProcess> holdTableForWriters(const QString &database, const QString &table, int writers);

private:
    bool run(
        const QString &program, const QStringList &args, QString *output = nullptr, int timeoutMs = 60000);

    std::unique_ptr<QTemporaryDir> dir_;
    QString bin_;
    bool running_ = false;
    int databases_ = 0;
    QString error_;
};
