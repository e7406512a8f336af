#pragma once
// One statement run straight on SQLite. The data sets read 100 000 rows at a time, where a
// QVariant per cell through Qt SQL costs more than SQLite itself, and the journal downloads
// store rows one by one, where Qt's binding costs more than the write.
#include <QString>
#include <QVariant>
#include <QVector>

struct sqlite3;
struct sqlite3_stmt;

class SqliteStatement
{
public:
    // handle: DatabaseConnection::nativeHandle(); null when the database is not open.
    explicit SqliteStatement(void *handle);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool prepare(const QString &sql);
    // Index from 1; an invalid or null QVariant binds NULL.
    bool bind(int index, const QVariant &value);
    // Name without the colon; false when the statement has no such parameter.
    bool bind(const QString &name, const QVariant &value);

    // Steps to the next row; false at the end and on an error, which error() then tells.
    bool next();
    // Binds the values in order, runs a statement that returns no rows and leaves it ready
    // for the next run.
    bool run(const QVector<QVariant> &values);
    qint64 lastInsertRowId() const;

    int columnCount() const;
    QString columnName(int column) const;
    qint64 int64(int column) const;
    // Integer as qlonglong, real as double, text as QString, blob as QByteArray, null invalid.
    QVariant value(int column) const;
    // Numbers as they are, a text that reads as a number, otherwise (and null) 0.
    double number(int column) const;

    QString error() const { return error_; }

private:
    void takeError();

    sqlite3 *h_;
    sqlite3_stmt *stmt_ = nullptr;
    QString error_;
};
