#pragma once
// Bulk rows into a PostgreSQL server through COPY on the connection's own session (so inside
// its open transaction): the rows are written out in COPY's text format, numbers always with
// "." and never through the system locale.
#include <QByteArray>
#include <QString>

class DatabaseConnection;
class QSqlDatabase;
struct pg_conn;

// libpq's connection behind a QPSQL connection; null for any other.
pg_conn *libpqConnection(const QSqlDatabase &db);

// Rows in COPY's text format: fields split by tabs, rows ended by a newline, NULL as \N.
class CopyRows
{
public:
    void integer(qint64 v);
    // Shortest text that reads back bit for bit; NaN and the infinities by the server's names.
    void real(double v);
    // Backslash, tab, newline and carriage return escaped.
    void text(const QString &v);
    void null();
    void endRow();

    int rows() const { return rows_; }
    const QByteArray &data() const { return data_; }
    void clear();

private:
    void separate();

    QByteArray data_;
    int rows_ = 0;
    bool rowStarted_ = false;
};

// Runs `copyStatement` ("copy T (...) from stdin") and sends `rows`; false with the server's
// message in `error` and, when the server refused the rows, its SQLSTATE in `sqlState`. The
// connection must be a server's and have no statement running.
bool copyToServer(DatabaseConnection &db, const QString &copyStatement, const CopyRows &rows, QString &error,
    QByteArray *sqlState = nullptr);

// The SQLSTATE of a row whose unique key the table holds.
inline constexpr char kUniqueViolation[] = "23505";
