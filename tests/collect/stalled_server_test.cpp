// A database server that stops answering in the middle of the storing: the private server is
// reached over loopback TCP through a proxy that stops forwarding once the storing's first
// statement comes. `download` ends with a database failure once the URL's statement time-out
// is well past; with the default time-out one SIGTERM ends `download` and `collect`.
#include "tests/support/cli_run.h"
#include "tests/support/pg_server.h"
#include "tests/support/sim_child.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Forwards 127.0.0.1:port() to the server's Unix socket until a statement holding `marker`
// comes from the program; from then on nothing goes either way, and the connections stay
// open as with a server that stopped.
class StallingProxy
{
public:
    StallingProxy(const QString &socketPath, const QByteArray &marker) : path_(socketPath), marker_(marker)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr *>(&a), size) != 0 || ::listen(listen_, 8) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
        threads_.emplace_back([this] { acceptLoop(); });
    }
    ~StallingProxy()
    {
        ending_ = true;
        for (std::thread &t : threads_) t.join();
        ::close(listen_);
    }
    int port() const { return port_; }
    // Until the marker came (a minute at most); false if it did not.
    bool waitForStall() const
    {
        const QDeadlineTimer deadline(60000);
        while (!stalled_ && !deadline.hasExpired()) QThread::msleep(20);
        return stalled_;
    }

private:
    void acceptLoop()
    {
        pollfd p {listen_, POLLIN, 0};
        while (!ending_) {
            if (::poll(&p, 1, 100) <= 0) continue;
            const int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            pumps_.emplace_back([this, client] { pump(client); });
        }
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::thread &t : pumps_) t.join();
    }
    void pump(int client)
    {
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        qstrncpy(a.sun_path, path_.toUtf8().constData(), sizeof a.sun_path);
        bool open = ::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[65536];
        while (open && !ending_) {
            if (stalled_ || ::poll(p, 2, 100) <= 0) {
                if (stalled_) QThread::msleep(50);
                continue;
            }
            for (int i = 0; i < 2 && open && !stalled_; ++i) {
                if (!p[i].revents) continue;
                const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
                open = n > 0;
                if (i == 0 && open && QByteArray::fromRawData(buffer, int(n)).contains(marker_))
                    stalled_ = true;
                if (open && !stalled_) open = ::write(p[1 - i].fd, buffer, size_t(n)) == n;
            }
        }
        ::close(server);
        ::close(client);
    }

    QString path_;
    QByteArray marker_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stalled_ {false}, ending_ {false};
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::vector<std::thread> pumps_;
};

struct StallCase {
    const char *name;
    bool collect;                // `collect --once`, else `download measurements`
    const char *urlOptions;      // after "?"
    bool signal;                 // one SIGTERM once the server stalled
    QStringList acceptedErrors;  // the failure kind printed, when the run fails
    const char *says;            // what the download's message says of the server
};

void PrintTo(const StallCase &c, std::ostream *os)
{
    *os << c.name;
}

class StalledServerTest : public ::testing::TestWithParam<StallCase>
{ };

TEST_P(StalledServerTest, EndsWithoutTheServer)
{
    const StallCase &c = GetParam();
    QString why;
    PgServer *server = PgServer::shared(&why);
    ASSERT_TRUE(server) << why.toStdString();
    const QString database = server->createDatabase();
    ASSERT_FALSE(database.isEmpty()) << server->error().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SimChild sim;
    ASSERT_TRUE(sim.startTcp()) << sim.error().toStdString();

    StallingProxy proxy(
        server->socketDir() + QStringLiteral("/.s.PGSQL.%1").arg(PgServer::kPort), "LOCK TABLE");
    ASSERT_NE(proxy.port(), 0);
    const QString url = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?%4")
                            .arg(PgServer::kAdmin)
                            .arg(proxy.port())
                            .arg(database, QString::fromLatin1(c.urlOptions));
    const QString tcp = QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());
    QStringList args {"--json", "--data-dir", dir.path(), "--database", url};
    if (c.collect) {
        QFile fleet(dir.filePath("fleet.json"));
        ASSERT_TRUE(fleet.open(QIODevice::WriteOnly));
        fleet.write(QStringLiteral(R"({"devices": [{"name": "T1", "tcp": "%1"}]})").arg(tcp).toUtf8());
        fleet.close();
        args << "collect"
             << "--fleet" << fleet.fileName() << "--once";
    } else {
        args = QStringList {"--tcp", tcp} + args + QStringList {"download", "measurements"};
    }
    QProcess p;
    p.start(QStringLiteral(KTZRPN_CLI_PATH), args);
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(proxy.waitForStall()) << p.readAllStandardError().toStdString();
    if (c.signal) ::kill(pid_t(p.processId()), SIGTERM);
    // Only a hang fails here: the bounds are generous.
    const bool ended = p.waitForFinished(c.signal ? 20000 : 60000);
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "still waiting on the stalled server";
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitCode() == 0) {
        EXPECT_TRUE(c.collect) << out.toStdString();  // collect ends a signalled run with 0
        return;
    }
    EXPECT_EQ(p.exitCode(), 1);
    QString error, message;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.value("ok").toBool(true)) continue;
        error = o.value("error").toString();
        message = o.value("message").toString();
    }
    EXPECT_TRUE(c.acceptedErrors.contains(error)) << out.toStdString();
    if (!c.collect && error == "database") {
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Stall, StalledServerTest,
    ::testing::Values(StallCase {"DownloadTimesOut", false, "statement_timeout=1000", false, {"database"},
                          "нет ответа дольше 6 с"},
        StallCase {
            "DownloadSignalled", false, "", true, {"database", "interrupted"}, "при остановке программы"},
        StallCase {"CollectSignalled", true, "", true, {"database", "interrupted", "incomplete"}, ""}),
    [](const ::testing::TestParamInfo<StallCase> &info) { return std::string(info.param.name); });

}  // namespace
