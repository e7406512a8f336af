#pragma once
// Where the working database is: the setting [Database] Url= and the command line's
// --database. Empty or "sqlite:PATH" is an SQLite file (empty: the one in the data folder);
// "postgresql://USER@HOST:PORT/DBNAME?option=value..." is a PostgreSQL server, the options
// those of libpq. A password never comes from here: libpq takes it from PGPASSWORD, ~/.pgpass
// or PGPASSFILE, so the settings file and the logs never hold it.
#include <QString>
#include <QStringList>

struct DatabaseUrl {
    enum class Kind { Sqlite, Postgres };

    Kind kind = Kind::Sqlite;
    QString path;  // SQLite: the file; empty for the working database of the data folder
    // PostgreSQL: a host that starts with "/" is the folder of the server's Unix socket.
    QString host;
    int port = -1;
    QString database;
    QString user;
    // Further libpq options, "key='value'" with the value quoted for the connection string.
    // Unless the URL says otherwise, TCP keepalives and a user time-out find a server that
    // went away while a statement ran.
    QStringList options;
    // The working connection's statement_timeout (ms, 0 none): "?statement_timeout=" or the
    // default. A server that does not answer even then is taken as gone (ServerWatch).
    int statementTimeoutMs = kDefaultStatementTimeoutMs;

    static constexpr int kDefaultStatementTimeoutMs = 60000;

    bool isServer() const { return kind == Kind::Postgres; }
    // Several collectors and the window can share the fleet through it: a lock per controller
    // held by a session, the read-on marks in a table (a server; an SQLite file keeps the marks
    // in the data folder's file).
    bool sharesCollection() const { return isServer(); }
    // USER@HOST:PORT/DBNAME for messages and the log: never a password.
    QString serverName() const;

    // Empty on success; otherwise the reason (which never repeats a password).
    static QString parse(const QString &text, DatabaseUrl &url);
    // `text` with the password of every URL in it ("scheme://user:PASSWORD@", "password=...")
    // replaced by "***": for messages that repeat what the user typed.
    static QString withoutPasswords(const QString &text);
};
