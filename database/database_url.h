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
    QStringList options;

    bool isServer() const { return kind == Kind::Postgres; }
    // USER@HOST:PORT/DBNAME for messages and the log: never a password.
    QString serverName() const;

    // Empty on success; otherwise the reason (which never repeats a password).
    static QString parse(const QString &text, DatabaseUrl &url);
    // `text` with the password of every URL in it ("scheme://user:PASSWORD@", "password=...")
    // replaced by "***": for messages that repeat what the user typed.
    static QString withoutPasswords(const QString &text);
};
