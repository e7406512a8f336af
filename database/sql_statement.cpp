/*
 * Runs one statement through one of two members chosen at construction: a SqliteStatement, or a
 * forward-only QSqlQuery on an open PostgreSQL connection. Each method hands off to the SQLite
 * object when there is one; otherwise the server side keeps its own state. On the server,
 * prepare() records the named placeholders so bind() by name can refuse unknown names, and the
 * first next() runs the statement through execOnServer(). run() reads the first row of a statement
 * that returns one and keeps its first column as the row id, which lastInsertRowId() and
 * returnedRowId() give back.
 */
#include "database/sql_statement.h"

#include "database/database_connection.h"
#include "schema/select_sql.h"
#include "schema/sql_dialect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString textOf(const QSqlError &e)
{
    // Prefers the server's own message; when the driver gives none, uses Qt's combined text.
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// The server's values in the forms SQLite gives: whole numbers as qlonglong, nulls invalid.
QVariant plainValue(const QVariant &v)
{
    // A null of any type becomes an invalid QVariant, as SQLite gives for NULL.
    if (!v.isValid() || v.isNull()) return QVariant();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Bool:
        // Bool is taken as a whole number too: true becomes 1, as SQLite stores it.
        return QVariant(v.toLongLong());
    case QMetaType::Float:
        return QVariant(v.toDouble());
    default:
        return v;
    }
}

}  // namespace

SqlStatement::SqlStatement(const DatabaseConnection &db)
{
    if (db.dialect() == SqlDialect::Postgres && db.isOpen()) {
        server_ = std::make_unique<QSqlQuery>(db.database());
        // Forward-only: rows are read once in order, so the driver need not keep the earlier ones.
        server_->setForwardOnly(true);
    } else {
        lite_ = std::make_unique<SqliteStatement>(db.nativeHandle());
    }
}

SqlStatement::~SqlStatement() = default;

bool SqlStatement::prepare(const QString &sql)
{
    if (lite_) return lite_->prepare(sql);
    // Cleared so the first next() after a new prepare runs the new statement.
    executed_ = false;
    serverError_.clear();
    // Placeholders are taken from the SQLite-form text, so bind() by name checks against the names
    // the caller wrote.
    names_ = SelectSql::placeholders(sql);
    if (!server_->prepare(dialectStatement(SqlDialect::Postgres, sql, fixedTablesScript()))) {
        serverError_ = textOf(server_->lastError());
        return false;
    }
    return true;
}

bool SqlStatement::bind(int index, const QVariant &value)
{
    if (lite_) return lite_->bind(index, value);
    // Qt numbers positions from 0: bind(1, v) binds position 0.
    server_->bindValue(index - 1, value);
    return true;
}

bool SqlStatement::bind(const QString &name, const QVariant &value)
{
    if (lite_) return lite_->bind(name, value);
    // An unknown name is refused here, with the same message as on SQLite, and is never sent to
    // the server.
    if (!names_.contains(name)) {
        serverError_ = QStringLiteral("В запросе нет параметра %1.").arg(name);
        return false;
    }
    server_->bindValue(QLatin1Char(':') + name, value);
    return true;
}

bool SqlStatement::execOnServer()
{
    executed_ = true;
    // Cleared on every execution, so a row id from an earlier run is never reported again.
    returned_ = false;
    if (!server_->exec()) {
        serverError_ = textOf(server_->lastError());
        return false;
    }
    return true;
}

bool SqlStatement::next()
{
    if (lite_) return lite_->next();
    // Only the first call after prepare() runs the statement; later calls just step.
    if (!executed_ && !execOnServer()) return false;
    return server_->next();
}

bool SqlStatement::run(const QVector<QVariant> &values)
{
    if (lite_) return lite_->run(values);
    serverError_.clear();
    for (int i = 0; i < values.size(); ++i) server_->bindValue(i, values[i]);
    const bool ok = execOnServer();
    // Only the first row is read, and its first column is taken as the row id.
    if (ok && server_->isSelect() && server_->next()) {
        returned_ = true;
        returnedId_ = server_->value(0).toLongLong();
    }
    // Cleared so a later next() runs the statement again instead of stepping an old result.
    executed_ = false;
    return ok;
}

qint64 SqlStatement::lastInsertRowId() const
{
    if (lite_) return lite_->lastInsertRowId();
    // 0 when the last run returned no row.
    return returned_ ? returnedId_ : 0;
}

bool SqlStatement::returnedRowId(qint64 *id) const
{
    // Always false on SQLite; lastInsertRowId() serves there.
    if (lite_ || !returned_) return false;
    *id = returnedId_;
    return true;
}

int SqlStatement::columnCount() const
{
    if (lite_) return lite_->columnCount();
    return server_->record().count();
}

QString SqlStatement::columnName(int column) const
{
    if (lite_) return lite_->columnName(column);
    return server_->record().fieldName(column);
}

qint64 SqlStatement::int64(int column) const
{
    if (lite_) return lite_->int64(column);
    return server_->value(column).toLongLong();
}

QVariant SqlStatement::value(int column) const
{
    if (lite_) return lite_->value(column);
    return plainValue(server_->value(column));
}

double SqlStatement::number(int column) const
{
    if (lite_) return lite_->number(column);
    const QVariant v = server_->value(column);
    // NULL gives 0, and so does a value the QVariant cannot turn into a number, such as the text
    // "abc".
    if (!v.isValid() || v.isNull()) return 0.0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

QString SqlStatement::error() const
{
    return lite_ ? lite_->error() : serverError_;
}
