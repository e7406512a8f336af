/*
 * Writes rows field by field into one buffer in COPY's text format, then sends the whole buffer
 * over the libpq connection found behind the Qt driver's handle. CopyRows tracks whether a row has
 * a field yet, so separate() can put a tab between fields but never before the first one; endRow()
 * closes and counts the row. copyToServer() starts the copy, sends the buffer in one call, always
 * ends the copy and then reads every result so the session is free for the next statement.
 */
#include "database/server_copy.h"

#include "database/database_connection.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <memory>

// Returns null when there is no driver, the handle is invalid or its type name is neither of the
// two forms, so the cast below only runs on a libpq handle.
pg_conn *libpqConnection(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    const QVariant v = driver ? driver->handle() : QVariant();
    // The driver names libpq's struct behind the PGconn typedef (or the typedef itself).
    if (!v.isValid() || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0))
        return nullptr;
    // The variant holds a PGconn pointer, and constData() points at that pointer, so one
    // dereference gives the connection.
    return *static_cast<PGconn *const *>(v.constData());
}

namespace {

QString messageOf(PGconn *conn, const PGresult *result)
{
    // Prefers the result's own message; with no result, or an empty message, falls back to the
    // connection's last message.
    const char *m = result ? PQresultErrorMessage(result) : nullptr;
    if (!m || !*m) m = PQerrorMessage(conn);
    return QString::fromUtf8(m).trimmed();
}

// Lets Result free each PGresult with PQclear on every path out of a scope, the early returns
// included.
struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

}  // namespace

void CopyRows::separate()
{
    // For integer(1), text("a"), endRow() this gives "1\ta\n": no tab before the first field, one
    // before each later one.
    if (rowStarted_)
        data_ += '\t';
    else
        rowStarted_ = true;
}

void CopyRows::integer(qint64 v)
{
    separate();
    // 24 bytes hold the longest qint64, "-9223372036854775808" at 20 characters; to_chars never
    // uses the locale.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    data_.append(buf, int(r.ptr - buf));
}

void CopyRows::real(double v)
{
    separate();
    if (std::isnan(v)) {
        data_ += "NaN";
        return;
    }
    if (std::isinf(v)) {
        data_ += v < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // 32 bytes hold the longest shortest form of a double, such as "-1.7976931348623157e+308" at
    // 24 characters.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    data_.append(buf, int(r.ptr - buf));
}

void CopyRows::text(const QString &v)
{
    separate();
    const QByteArray u = v.toUtf8();
    // The escapes only add bytes, so the unescaped size is the least the buffer will need.
    data_.reserve(data_.size() + u.size());
    // Goes over UTF-8 bytes; bytes of a multi-byte character are never these ASCII values, so they
    // pass through unchanged.
    for (const char c : u) {
        switch (c) {
        case '\\':
            data_ += "\\\\";
            break;
        case '\t':
            data_ += "\\t";
            break;
        case '\n':
            data_ += "\\n";
            break;
        case '\r':
            data_ += "\\r";
            break;
        default:
            data_ += c;
        }
    }
}

void CopyRows::null()
{
    separate();
    // A text of backslash and N is written by text() with a doubled backslash, so it stays apart
    // from NULL.
    data_ += "\\N";
}

void CopyRows::endRow()
{
    // No separate() here, so the next field starts a row without a tab.
    data_ += '\n';
    rowStarted_ = false;
    ++rows_;
}

void CopyRows::clear()
{
    data_.clear();
    rows_ = 0;
    rowStarted_ = false;
}

bool copyToServer(DatabaseConnection &db, const QString &copyStatement, const CopyRows &rows, QString &error,
    QByteArray *sqlState)
{
    // Fails before sending anything when the connection is not a server's or its driver is not
    // libpq.
    PGconn *conn = db.isServer() ? libpqConnection(db.database()) : nullptr;
    if (!conn) {
        error = QStringLiteral("Нет соединения с сервером базы данных.");
        return false;
    }
    // The server answers PGRES_COPY_IN only when it is ready for the data; any other status, such
    // as a bad statement, ends here with its message.
    Result start(PQexec(conn, copyStatement.toUtf8().constData()));
    if (PQresultStatus(start.get()) != PGRES_COPY_IN) {
        error = messageOf(conn, start.get());
        return false;
    }
    const QByteArray &data = rows.data();
    // The whole buffer goes in one call; 1 means libpq took it.
    const bool sent = PQputCopyData(conn, data.constData(), int(data.size())) == 1;
    // The copy is ended either way, with an error when the data did not all go, so the
    // session leaves the copy state.
    PQputCopyEnd(conn, sent ? nullptr : "data not sent");
    bool ok = sent;
    // No result exists for a failed send, so the message comes from the connection.
    if (!sent) error = messageOf(conn, nullptr);
    // Reads results until none is left; only the first failure sets error and the SQLSTATE, later
    // ones are only freed.
    while (PGresult *r = PQgetResult(conn)) {
        Result result(r);
        if (PQresultStatus(r) != PGRES_COMMAND_OK && ok) {
            ok = false;
            error = messageOf(conn, r);
            // Set only when the server refused the rows, so a failed send leaves sqlState as the
            // caller had it; the caller compares it with kUniqueViolation.
            if (sqlState) *sqlState = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        }
    }
    return ok;
}
