/*
 * Calls SQLite's C interface on a connection handle that the class does not own; it owns only the
 * prepared statement, which is finalized when a new one is prepared and on destruction. Text goes
 * in and out as UTF-16, QString's own form, with lengths in bytes. Each failing call copies the
 * connection's message into error_ at once, since the message describes only the latest call on
 * the connection. run() always resets the statement and clears its bindings, so it can run again
 * with new values.
 */
#include "database/sqlite_statement.h"

#include <sqlite3.h>

namespace {

// Maps the QVariant's type to one of SQLite's storage classes and returns SQLite's result code.
int bindValue(sqlite3_stmt *s, int i, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return sqlite3_bind_null(s, i);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Every integer type, Bool included, is bound as a 64-bit integer.
        return sqlite3_bind_int64(s, i, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(s, i, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since b goes away on return.
        return sqlite3_bind_blob(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QString t = v.toString();
        // Any other type goes through toString(); the length is in bytes, so "abc" binds with 6.
        return sqlite3_bind_text16(s, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
    }
    }
}

}  // namespace

SqliteStatement::SqliteStatement(void *handle) : h_(static_cast<sqlite3 *>(handle))
{ }

SqliteStatement::~SqliteStatement()
{
    // Finalizing a null statement does nothing, so a statement never prepared is fine here.
    sqlite3_finalize(stmt_);
}

void SqliteStatement::takeError()
{
    error_ = QString::fromUtf8(sqlite3_errmsg(h_));
}

bool SqliteStatement::prepare(const QString &sql)
{
    // The old statement is dropped first; after a failure stmt_ stays null and the later calls
    // return false.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    error_.clear();
    if (!h_) {
        error_ = QStringLiteral("База данных не открыта.");
        return false;
    }
    if (sqlite3_prepare16_v2(h_, sql.utf16(), int(sql.size() * 2), &stmt_, nullptr) != SQLITE_OK) {
        takeError();
        return false;
    }
    return true;
}

bool SqliteStatement::bind(int index, const QVariant &value)
{
    if (!stmt_) return false;
    if (bindValue(stmt_, index, value) == SQLITE_OK) return true;
    takeError();
    return false;
}

bool SqliteStatement::bind(const QString &name, const QVariant &value)
{
    if (!stmt_) return false;
    // SQLite keeps the colon in the parameter's name, so "id" is looked up as ":id"; index 0 means
    // no such name.
    const int index = sqlite3_bind_parameter_index(stmt_, (QLatin1Char(':') + name).toUtf8().constData());
    if (index <= 0) {
        error_ = QStringLiteral("В запросе нет параметра %1.").arg(name);
        return false;
    }
    return bind(index, value);
}

bool SqliteStatement::next()
{
    if (!stmt_) return false;
    // SQLITE_DONE is a normal end and records no error.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) takeError();
    return false;
}

bool SqliteStatement::run(const QVector<QVariant> &values)
{
    if (!stmt_) return false;
    bool ok = true;
    // Binding stops at the first failure; positions start at 1.
    for (int i = 0; i < values.size() && ok; ++i) ok = bindValue(stmt_, i + 1, values[i]) == SQLITE_OK;
    // Any step result but SQLITE_DONE, a row included, makes run() return false.
    if (ok) ok = sqlite3_step(stmt_) == SQLITE_DONE;
    if (!ok) takeError();
    // Reset and cleared even after a failure, so the next run starts fresh and unbound parameters
    // are NULL.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return ok;
}

qint64 SqliteStatement::lastInsertRowId() const
{
    // SQLite keeps this per connection, so any insert on the same handle counts, not only this
    // statement's.
    return h_ ? sqlite3_last_insert_rowid(h_) : 0;
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(stmt_);
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(stmt_, column)));
}

qint64 SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

QVariant SqliteStatement::value(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT: {
        const auto *text = static_cast<const QChar *>(sqlite3_column_text16(stmt_, column));
        // The byte count is read after the text, and halved into UTF-16 units: 6 bytes give 3
        // characters.
        return QVariant(QString(text, sqlite3_column_bytes16(stmt_, column) / 2));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt_, column));
        // Read after the blob pointer, as with text; an empty blob gives an empty QByteArray.
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, column)));
    }
    default:
        return QVariant();
    }
}

double SqliteStatement::number(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, column);
    case SQLITE_TEXT:
        // Text that does not read as a number gives 0: "2.5" gives 2.5, "abc" gives 0.
        return value(column).toString().toDouble();
    default:
        return 0.0;
    }
}
