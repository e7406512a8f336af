// The working database on a PostgreSQL server: the URL, the fixed tables, and one clear
// message naming the server (never the password) for every way a connection fails.
#include "database/database_connection.h"
#include "database/database_url.h"
#include "database/device_tables.h"
#include "database/row_id_reader.h"
#include "tests/support/db_backends.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// PGPASSWORD for one scope.
class PasswordVariable
{
public:
    explicit PasswordVariable(const QString &value)
        : old_(qgetenv("PGPASSWORD")), had_(qEnvironmentVariableIsSet("PGPASSWORD"))
    {
        qputenv("PGPASSWORD", value.toUtf8());
    }
    ~PasswordVariable()
    {
        if (had_)
            qputenv("PGPASSWORD", old_);
        else
            qunsetenv("PGPASSWORD");
    }

private:
    QByteArray old_;
    bool had_;
};

PgServer *server()
{
    QString why;
    PgServer *s = PgServer::shared(&why);
    EXPECT_TRUE(s) << why.toStdString();
    return s;
}

}  // namespace

TEST(DatabaseUrl, FormsAndRefusals)
{
    const struct {
        const char *text;
        bool server;
        const char *name;  // serverName(), or the start of the reason when refused
        bool ok;
    } cases[] = {
        {"", false, "", true},
        {"sqlite:/var/lib/x.db", false, "/var/lib/x.db", true},
        {"postgresql://op@db.example:5433/fleet", true, "op@db.example:5433/fleet", true},
        {"postgresql://op@localhost/fleet?host=/run/pg&sslmode=disable", true, "op@/run/pg/fleet", true},
        {"postgresql://op:secret-1@db/fleet", false, "пароль в адресе", false},
        {"postgresql://op@db/fleet?password=secret-1", false, "пароль в адресе", false},
        {"postgresql://op@db/fleet?sslmode=x;password=secret-1", false, "пароль в адресе", false},
        {"postgresql://op@db/fleet?application_name=a;b", false, "недопустимое значение", false},
        {"postgresql://op@db/fleet?bogus=1", false, "неизвестный параметр", false},
        {"postgresql://op@db/", false, "в адресе сервера базы данных нет имени базы", false},
        {"mysql://op@db/fleet", false, "адрес базы данных должен", false},
        {"sqlite:", false, "в адресе базы данных sqlite:", false},
    };
    for (const auto &c : cases) {
        DatabaseUrl u;
        const QString why = DatabaseUrl::parse(QString::fromUtf8(c.text), u);
        EXPECT_EQ(why.isEmpty(), c.ok) << c.text << " " << why.toStdString();
        if (c.ok) {
            EXPECT_EQ(u.isServer(), c.server) << c.text;
            EXPECT_EQ(u.serverName(), QString::fromUtf8(c.name)) << c.text;
        } else {
            EXPECT_TRUE(why.startsWith(QString::fromUtf8(c.name))) << c.text << " " << why.toStdString();
            EXPECT_FALSE(why.contains("secret-1")) << c.text;
        }
    }
}

// Keepalives and the time-outs are there unless the URL gives its own; the statement time-out
// is the program's, never handed to libpq.
TEST(DatabaseUrl, TimeOutsByDefaultAndAsGiven)
{
    const struct {
        const char *query;
        const char *keepalives;  // the option as handed to libpq
        const char *userTimeout;
        int statementTimeoutMs;  // -1: refused
    } cases[] = {
        {"", "keepalives=1", "tcp_user_timeout=60000", 60000},
        {"?keepalives=0&tcp_user_timeout=500", "keepalives='0'", "tcp_user_timeout='500'", 60000},
        {"?statement_timeout=1500", "keepalives=1", "tcp_user_timeout=60000", 1500},
        {"?statement_timeout=0", "keepalives=1", "tcp_user_timeout=60000", 0},
        {"?statement_timeout=-1", "", "", -1},
        {"?statement_timeout=1s", "", "", -1},
    };
    for (const auto &c : cases) {
        DatabaseUrl u;
        const QString why = DatabaseUrl::parse(QString("postgresql://op@db/fleet") + c.query, u);
        EXPECT_EQ(why.isEmpty(), c.statementTimeoutMs >= 0) << c.query << " " << why.toStdString();
        if (!why.isEmpty()) continue;
        EXPECT_EQ(u.statementTimeoutMs, c.statementTimeoutMs) << c.query;
        EXPECT_TRUE(u.options.contains(c.keepalives)) << c.query << " " << u.options.join(' ').toStdString();
        EXPECT_TRUE(u.options.contains(c.userTimeout)) << c.query << " " << u.options.join(' ').toStdString();
        EXPECT_FALSE(u.options.join(' ').contains("statement_timeout")) << c.query;
        EXPECT_EQ(u.options.filter("keepalives=").size(), 1) << c.query;
    }
}

TEST(ServerDatabase, TheStatementTimeOutIsTheSessions)
{
    PgServer *s = server();
    ASSERT_TRUE(s);
    const QString name = s->createDatabase();
    ASSERT_FALSE(name.isEmpty()) << s->error().toStdString();
    QTemporaryDir dir;
    for (const auto &[query, shown] : {std::pair {"", "1min"}, {"&statement_timeout=1500", "1500ms"}}) {
        DatabaseConnection db;
        const auto r = db.openWorking(dir.path(), s->url(name) + query);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec("show statement_timeout") && q.next());
        EXPECT_EQ(q.value(0).toString(), shown);
    }
}

TEST(ServerDatabase, FixedTablesAreCreatedOnceAndDeviceTablesOnDemand)
{
    PgServer *s = server();
    ASSERT_TRUE(s);
    const QString name = s->createDatabase();
    ASSERT_FALSE(name.isEmpty()) << s->error().toStdString();
    QTemporaryDir dir;
    DatabaseConnection db;
    auto r = db.openWorking(dir.path(), s->url(name));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(db.isServer());
    EXPECT_EQ(db.tableNames(),
        (QStringList {"ktzvkcontrolconfigparameters", "ktzvkdeviceconfigparameters", "ktzvkeventcodes"}));
    // Nothing of SQLite's in the data folder.
    EXPECT_FALSE(QFileInfo::exists(DatabaseConnection::workingDatabasePath(dir.path())));
    ASSERT_TRUE(ensureDeviceTables(db, 0x80000000u).ok);
    db.close();
    r = db.openWorking(dir.path(), s->url(name));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(db.tableNames().size(), 7);
    // The column names are kept as written, quoted.
    QString columns;
    ASSERT_TRUE(s->psql(name,
        "select string_agg(column_name || ' ' || data_type, ',' order by ordinal_position) from "
        "information_schema.columns where table_name = 'ktzrpneventsarchive-2147483648'",
        &columns));
    EXPECT_EQ(columns.trimmed(),
        "KTZRPNRecordEventNumber bigint,KTZRPNRecordEventDateTime double precision,"
        "KTZRPNRecordEventSavingDateTime double precision,KTZRPNRecordEventFlag bigint,"
        "KTZRPNRecordEventCode bigint,KTZRPNRecordEventCodeString character varying");
}

TEST(ServerDatabase, EachFailureIsOneMessageNamingTheServerNeverThePassword)
{
    PgServer *s = server();
    ASSERT_TRUE(s);
    const QString name = s->createDatabase();
    ASSERT_FALSE(name.isEmpty());
    QTemporaryDir nowhere;  // a socket folder where no server listens: a stopped server
    const QString stopped = QStringLiteral("postgresql://%1@localhost:%2/%3?host=%4")
                                .arg(PgServer::kAdmin)
                                .arg(PgServer::kPort)
                                .arg(name, nowhere.path());
    const struct {
        const char *what;
        QString url;
        QString password;
        QString says;  // the server's words (the C locale's), or for a stopped one its socket
    } cases[] = {
        {"wrong password", s->url(name, PgServer::kUser), "not-" + PgServer::kPassword,
            "password authentication failed"},
        {"stopped server", stopped, PgServer::kPassword, nowhere.path()},
        // The user may log in but not create the fixed tables.
        {"missing right", s->url(name, PgServer::kUser), PgServer::kPassword, "permission denied"},
        {"no such database", s->url(name + "_gone"), PgServer::kPassword, "does not exist"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        PasswordVariable password(c.password);
        DatabaseConnection db;
        const auto r = db.openWorking(dir.path(), c.url);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(db.isOpen()) << c.what;
        EXPECT_TRUE(r.error.contains(name)) << c.what << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(c.says)) << c.what << ": " << r.error.toStdString();
        EXPECT_FALSE(r.error.contains(c.password)) << c.what;
        EXPECT_FALSE(r.error.contains('\n')) << c.what;
        // The connection stays usable: the file opens after the failure.
        EXPECT_TRUE(db.openWorking(dir.path()).ok) << c.what;
    }
}

// A server that stopped answering (the connection is taken, nothing ever replies) holds the
// close of a data set, which waits for its behind-reader, no longer than libpq's shortest
// connect time-out, whatever the URL allows the main session.
TEST(ServerDatabase, ABehindReaderOfAServerThatStoppedAnsweringLetsTheCloseGo)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length), 0);
    DatabaseUrl url;
    ASSERT_EQ(
        DatabaseUrl::parse(
            QStringLiteral("postgresql://u@127.0.0.1:%1/x?connect_timeout=60").arg(ntohs(a.sin_port)), url),
        QString());
    QElapsedTimer t;
    t.start();
    bool read = true;
    {
        RowIdReader reader(url, QStringLiteral("select 1"), {}, [] {});
        QThread::msleep(100);
        QVector<qint64> ids;
        read = reader.wait(ids);
    }
    EXPECT_FALSE(read);
    EXPECT_LT(t.elapsed(), 20000);  // the URL's 60 s would be a frozen window
    ::close(listener);
}
