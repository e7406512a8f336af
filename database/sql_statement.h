#pragma once
// One statement on the working database, whichever it is: straight on SQLite (the hot paths
// of the data sets and the storing), through Qt's driver on a PostgreSQL server, where the
// statement, written in SQLite's form, is first put into the server's dialect.
#include "database/sqlite_statement.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class DatabaseConnection;
class QSqlQuery;

class SqlStatement
{
public:
    explicit SqlStatement(const DatabaseConnection &db);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    bool prepare(const QString &sql);
    // Index from 1; an invalid or null QVariant binds NULL.
    bool bind(int index, const QVariant &value);
    // Name without the colon; false when the statement has no such parameter.
    bool bind(const QString &name, const QVariant &value);

    // Steps to the next row (the first call runs the statement); false at the end and on an
    // error, which error() then tells.
    bool next();
    // Binds the values in order and runs a statement that returns no rows, or one row with
    // the row id of what it wrote; leaves it ready for the next run.
    bool run(const QVector<QVariant> &values);
    // The row id of the last row written: SQLite's last insert, or the id the statement returned.
    qint64 lastInsertRowId() const;
    // The row id the last run returned (an update moves a row on the server); false when none.
    bool returnedRowId(qint64 *id) const;

    int columnCount() const;
    QString columnName(int column) const;
    qint64 int64(int column) const;
    // Integer as qlonglong, real as double, text as QString, blob as QByteArray, null invalid.
    QVariant value(int column) const;
    // Numbers as they are, a text that reads as a number, otherwise (and null) 0.
    double number(int column) const;

    QString error() const;

private:
    bool execOnServer();

    std::unique_ptr<SqliteStatement> lite_;
    std::unique_ptr<QSqlQuery> server_;
    bool executed_ = false;
    bool returned_ = false;
    qint64 returnedId_ = 0;
    QStringList names_;  // the named placeholders of the statement prepared
    QString serverError_;
};
