/*
 * Turns the text of a database address into a DatabaseUrl and builds its display name. An empty
 * text or sqlite:PATH is an SQLite file, and a postgresql or postgres URL is a server. The parser
 * refuses passwords, unknown options and values that could split the connection string. Query
 * options override the URL's host, port, database and user. Other libpq options are stored quoted,
 * and the keepalive and time-out defaults are appended for those not given.
 */
#include "database/database_url.h"

#include "common/without_passwords.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The libpq options a URL may carry; the password is not one of them.
const char *const kOptions[] = {"host", "hostaddr", "port", "dbname", "user", "passfile", "connect_timeout",
    "client_encoding", "options", "application_name", "keepalives", "keepalives_idle", "keepalives_interval",
    "keepalives_count", "tcp_user_timeout", "sslmode", "sslcert", "sslkey", "sslrootcert", "sslcrl",
    "sslcompression", "gssencmode", "krbsrvname", "target_session_attrs", "service"};

// libpq's options set unless the URL gives them: a server or a network that went away is
// found within about a minute, whatever the program waits on.
const char *const kDefaultOptions[][2] = {{"connect_timeout", "10"}, {"keepalives", "1"},
    {"keepalives_idle", "30"}, {"keepalives_interval", "10"}, {"keepalives_count", "3"},
    {"tcp_user_timeout", "60000"}};

// The program's own option: not libpq's, kept out of the connection string.
constexpr char kStatementTimeout[] = "statement_timeout";
// 24 hours, 86,400,000 ms, the largest statement_timeout accepted.
constexpr int kMaxStatementTimeoutMs = 24 * 3600 * 1000;

// An exact, case-sensitive match against kOptions.
bool knownOption(const QString &key)
{
    for (const char *k : kOptions)
        if (key == QLatin1String(k)) return true;
    return false;
}

// A value in the connection string's single quotes.
QString quotedValue(QString v)
{
    // Backslashes are doubled before quotes are escaped, or the backslash added before each quote
    // would be doubled too; it's becomes 'it\'s'.
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

}  // namespace

// An empty host shows as localhost and the port only when set, so user u on the default port with
// database d gives u@localhost/d; for SQLite the path is returned as it stands.
QString DatabaseUrl::serverName() const
{
    if (!isServer()) return path;
    QString s = user.isEmpty() ? QString() : user + QLatin1Char('@');
    s += host.isEmpty() ? QStringLiteral("localhost") : host;
    if (port > 0) s += QLatin1Char(':') + QString::number(port);
    return s + QLatin1Char('/') + database;
}

QString DatabaseUrl::parse(const QString &text, DatabaseUrl &url)
{
    // On an error the fields set before it stay filled, so url is complete only when the result is
    // empty.
    url = DatabaseUrl();
    const QString t = text.trimmed();
    // An empty text is the data folder's file: kind Sqlite with an empty path.
    if (t.isEmpty()) return QString();
    if (t.startsWith(QLatin1String("sqlite:"))) {
        // 7 is the length of "sqlite:"; the rest is the path as written.
        url.path = t.mid(7);
        if (url.path.isEmpty()) return QStringLiteral("в адресе базы данных sqlite: нет пути к файлу");
        return QString();
    }
    if (!t.startsWith(QLatin1String("postgresql://")) && !t.startsWith(QLatin1String("postgres://")))
        return QStringLiteral("адрес базы данных должен начинаться с sqlite: или postgresql://");
    const QUrl u(t, QUrl::StrictMode);
    if (!u.isValid()) return QStringLiteral("неверный адрес сервера базы данных");
    // "password=" anywhere in the text is refused, not only as an option key.
    if (!u.password().isEmpty() || t.contains(QLatin1String("password=")))
        return QStringLiteral("пароль в адресе базы данных не допускается: "
                              "задайте его в PGPASSWORD, ~/.pgpass или PGPASSFILE");
    url.kind = Kind::Postgres;
    url.host = u.host();
    url.port = u.port(-1);
    url.user = u.userName();
    // The path without its leading slash: /d gives d.
    url.database = u.path().mid(1);
    QStringList given;
    const QUrlQuery query(u);
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        const QString &key = item.first;
        const QString &value = item.second;
        // statement_timeout is range-checked into statementTimeoutMs and never joins the options.
        if (key == QLatin1String(kStatementTimeout)) {
            bool ok = false;
            url.statementTimeoutMs = value.toInt(&ok);
            if (!ok || url.statementTimeoutMs < 0 || url.statementTimeoutMs > kMaxStatementTimeoutMs)
                return QStringLiteral("statement_timeout в адресе базы данных: от 0 до %1 мс")
                    .arg(kMaxStatementTimeoutMs);
            continue;
        }
        if (!knownOption(key)) return QStringLiteral("неизвестный параметр адреса базы данных: ") + key;
        // The driver splits its options at ";".
        if (value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('\n')))
            return QStringLiteral("недопустимое значение параметра адреса базы данных: ") + key;
        // Read after the URL's own parts, so these four override them; a port here must be 1 to
        // 65535.
        if (key == QLatin1String("host")) {
            url.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            url.port = value.toInt(&ok);
            if (!ok || url.port <= 0 || url.port > 65535)
                return QStringLiteral("неверный порт в адресе базы данных");
        } else if (key == QLatin1String("dbname")) {
            url.database = value;
        } else if (key == QLatin1String("user")) {
            url.user = value;
        } else {
            // given records each option the URL supplied, so a default below is added only where
            // none was.
            given << key;
            url.options << key + QLatin1Char('=') + quotedValue(value);
        }
    }
    // A server that does not answer must not hold the program for ever.
    for (const auto &option : kDefaultOptions)
        if (!given.contains(QLatin1String(option[0])))
            url.options << QLatin1String(option[0]) + QLatin1Char('=') + QLatin1String(option[1]);
    // Checked after the query, so a dbname option can supply a name the path lacks.
    if (url.database.isEmpty()) return QStringLiteral("в адресе сервера базы данных нет имени базы");
    return QString();
}

QString DatabaseUrl::withoutPasswords(const QString &text)
{
    return ::withoutPasswords(text);
}
