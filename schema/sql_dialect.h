#pragma once
// The two SQL dialects of the working database. The program's statements are written once,
// in SQLite's form; for a PostgreSQL server they are translated here: every column name the
// journal descriptions and the fixed tables know is quoted (the server folds bare names to
// lower case), SQLite's row id becomes the row's physical address as a number, and the
// types are mapped once.
#include "schema/journal_schema.h"

#include <QString>
#include <QStringList>

enum class SqlDialect { Sqlite, Postgres };

// The statement for the dialect (SQLite: as it is); the column names the fixed tables' script
// (fixedTablesScript()) and the journal descriptions know are quoted on a server.
QString dialectStatement(SqlDialect dialect, const QString &sqliteStatement, const QString &fixedSchema);

// The server's type of a journal column (SQLite's are the descriptions' own).
QString postgresColumnType(ColumnType type);

// CREATE TABLE of a journal in the dialect: the same columns and names; on PostgreSQL the
// duplicate key of the storing (the record time, events also the code) is a unique
// constraint, so no two writers can store a record twice.
QString createJournalTable(SqlDialect dialect, Journal table, const QString &tableName);

// The fixed tables' script (schema/fixed_tables.sql) for the dialect.
QString dialectSchema(SqlDialect dialect, const QString &sqliteSchema);

// The INSERT of a journal row, positional placeholders in table order; on PostgreSQL it
// leaves out a row whose duplicate key the table holds (SQLite's storing holds the lock).
QString insertJournalRow(SqlDialect dialect, Journal table, const QString &tableName);
// The same for `rows` rows in one statement (placeholders row after row).
QString insertJournalRows(SqlDialect dialect, Journal table, const QString &tableName, int rows);

// The row's number standing for SQLite's rowid on PostgreSQL: block * 65536 + item.
QString postgresRowId();
// The condition "the row's number is one of `count` positional placeholders" on PostgreSQL:
// the numbers are turned back into row addresses, so only those rows are read, not every
// row of the table.
QString postgresRowIdIn(int count);
