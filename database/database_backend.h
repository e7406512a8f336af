#pragma once
// What differs between the two working databases, SQLite's file and a PostgreSQL server,
// behind one object the connection chooses when it opens. Code that stores or reads asks the
// backend for an operation; it never asks which database it is on.
#include "schema/journal_schema.h"

#include <QString>

#include <memory>

class DatabaseConnection;

// Journal rows appended in bulk inside a batch that holds the table (BatchWrite): the values
// of a row in the table's column order, then endRow(), then flush() before the batch ends.
class JournalRowsAppend
{
public:
    virtual ~JournalRowsAppend() = default;
    virtual bool ok() const = 0;
    virtual QString error() const = 0;
    virtual void integer(qint64 v) = 0;
    virtual void real(double v) = 0;
    virtual void text(const QString &v) = 0;
    // False when the row failed (a server's rows wait for flush()).
    virtual bool endRow() = 0;
    // Writes the rows held; returns how many of them the table held already (left out), -1
    // on failure.
    virtual int flush() = 0;
};

class DatabaseBackend
{
public:
    virtual ~DatabaseBackend() = default;
    // A prepared append of journal rows into the table (ok() false with error() when it cannot be).
    virtual std::unique_ptr<JournalRowsAppend> appendJournalRows(Journal kind, const QString &tableName) = 0;
    // After a failed write in a batch: whether the rows written before it can still be
    // committed (SQLite), or the whole batch goes (a server spoils the transaction).
    virtual bool keepsRowsBeforeFailure() const = 0;
};

std::unique_ptr<DatabaseBackend> makeSqliteBackend(DatabaseConnection &db);
std::unique_ptr<DatabaseBackend> makeServerBackend(DatabaseConnection &db);
