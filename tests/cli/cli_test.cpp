#include "engine_fixture.h"

#include "cli/cli_actions.h"
#include "tests/support/cli_run.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {
// Runs ktzrpn-cli while this thread's event loop keeps serving `server`.
CliRun runCli(const QStringList &args)
{
    return runCliProcess(args);
}

// A loopback device answering register reads with register number x 2 and echoing writes.
class FakeDevice : public QObject
{
public:
    QTcpServer server;
    QList<QByteArray> requests;
    bool silent = false;
    QByteArray fixedPdu;  // answered instead of the registers when set
    FakeDevice()
    {
        server.listen(QHostAddress("127.0.0.1"), 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *c = server.nextPendingConnection();
            connect(c, &QTcpSocket::readyRead, this, [this, c] {
                const QByteArray q = c->readAll();
                requests << q;
                if (silent || q.size() < 12) return;
                const auto *b = reinterpret_cast<const uint8_t *>(q.constData());
                const int start = GetWordBE(b + 8), count = GetWordBE(b + 10);
                QByteArray pdu;
                if (!fixedPdu.isEmpty()) {
                    pdu = fixedPdu;
                } else if (b[7] == 3) {
                    pdu.append(char(3)).append(char(count * 2));
                    for (int k = 0; k < count; ++k) {
                        uint8_t w[2];
                        PutWordBE(static_cast<uint16_t>((start + k) * 2), w);
                        pdu.append(reinterpret_cast<const char *>(w), 2);
                    }
                } else {
                    pdu = q.mid(7, 5);
                }
                QByteArray adu = q.left(4);
                uint8_t len[2];
                PutWordBE(static_cast<uint16_t>(pdu.size() + 1), len);
                adu.append(reinterpret_cast<const char *>(len), 2).append(q[6]).append(pdu);
                c->write(adu);
            });
        });
    }
    QString target() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
};
}  // namespace

TEST(Cli, ReadsWritesAndReportsByExitStatus)
{
    testApp();
    FakeDevice dev;
    CliRun r = runCli({"--tcp", dev.target(), "-v", "read", "10", "3"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "10: 20\n11: 22\n12: 24\n");
    EXPECT_TRUE(
        r.err.contains(QString::fromUtf8("Выполняется команда чтения группы регистров устройства КТЗ-РПН.")));

    r = runCli({"--tcp", dev.target(), "--unit", "5", "cmd", "CmdReadDeviceTime"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts).size(), 6);
    EXPECT_EQ(static_cast<uint8_t>(dev.requests.last()[6]), 5);

    r = runCli({"--tcp", dev.target(), "write", "1000", "-1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dev.requests.last().mid(13), QByteArray::fromHex("00FF"));

    r = runCli({"--tcp", dev.target(), "cmd", "361", "5"});
    EXPECT_EQ(r.status, 0);
}

TEST(Cli, NoReplyAndBadArguments)
{
    testApp();
    FakeDevice dev;
    dev.silent = true;
    QTemporaryDir dir;
    const QString logPath = dir.filePath("log.txt");
    CliRun r =
        runCli({"--tcp", dev.target(), "--timeout", "50", "--tries", "2", "--log", logPath, "cmd", "400"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dev.requests.size(), 2);
    EXPECT_TRUE(r.err.contains("no reply"));
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_TRUE(text.contains("\xC2\xF0\xE5\xEC\xFF \xE8 \xE4\xE0\xF2\xE0: "));  // "Время и дата: " in CP1251

    const QList<QStringList> bad = {
        {"read", "0", "1"},                                           // no link
        {"--tcp", dev.target(), "read", "0", "126"},                  // count out of range
        {"--tcp", dev.target(), "cmd", "999"},                        // unknown type
        {"--tcp", dev.target(), "cmd", "CmdSetArchiveRecordNumber"},  // missing value
        {"--tcp", dev.target(), "frobnicate"},
        {"--tcp", dev.target(), "--parity", "mark", "read", "0", "1"},
        {"--tcp", "127.0.0.1:99999", "read", "0", "1"},
    };
    for (const auto &args : bad) {
        r = runCli(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("see --help")) << args.join(' ').toStdString();
    }
}

namespace {
QJsonObject jsonOf(const CliRun &r)
{
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}
}  // namespace

TEST(Cli, JsonForEveryActionAndOptionsAnywhere)
{
    testApp();
    FakeDevice dev;
    CliRun r = runCli({"read", "10", "3", "--tcp", dev.target(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QJsonObject o = jsonOf(r);
    EXPECT_TRUE(o["ok"].toBool());
    EXPECT_EQ(o["start"].toInt(), 10);
    EXPECT_EQ(o["registers"].toArray(), (QJsonArray {20, 22, 24}));

    r = runCli({"--json", "--tcp", dev.target(), "write", "1000", "263"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(jsonOf(r), (QJsonObject {{"ok", true}, {"start", 1000}, {"written", 1}}));

    // Identifiers in any case; a command with a decoder gives its record.
    r = runCli({"--tcp", dev.target(), "cmd", "cmdreaddevicetime", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(jsonOf(r)["record"].toString(), "DeviceTimeData");

    dev.silent = true;
    r = runCli({"--tcp", dev.target(), "--timeout", "50", "--tries", "1", "read", "0", "1", "--json"});
    EXPECT_EQ(r.status, 1);
    o = jsonOf(r);
    EXPECT_FALSE(o["ok"].toBool());
    EXPECT_EQ(o["error"].toString(), "no-reply");

    r = runCli({"--json", "read", "0", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(jsonOf(r)["error"].toString(), "usage");
}

TEST(Cli, EachFailureSaysWhichItWas)
{
    testApp();
    FakeDevice dev;
    struct Case {
        const char *name;
        QByteArray pdu;
        const char *kind;
        const char *says;
    } cases[] = {
        {"exception", QByteArray::fromHex("8302"), "exception", "неправильный адрес данных"},
        // Shorter than its own byte count: rejected, never zero registers.
        {"short reply", QByteArray::fromHex("030C"), "rejected", "длины ответа"},
        {"other function", QByteArray::fromHex("04020001"), "rejected", "номера команды"},
    };
    for (const Case &c : cases) {
        dev.fixedPdu = c.pdu;
        const CliRun r = runCli({"--tcp", dev.target(), "--tries", "1", "--json", "read", "0", "6"});
        EXPECT_EQ(r.status, 1) << c.name;
        const QJsonObject o = jsonOf(r);
        EXPECT_EQ(o["error"].toString(), c.kind) << c.name;
        EXPECT_TRUE(o["message"].toString().contains(QString::fromUtf8(c.says)))
            << c.name << ": " << o["message"].toString().toStdString();
        EXPECT_FALSE(o.contains("registers")) << c.name;
    }

    const CliRun r = runCli({"--tcp", "127.0.0.1:1", "--timeout", "500", "--json", "read", "0", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(jsonOf(r)["error"].toString(), "no-connection");
}

TEST(Cli, RangesHelpAndVersion)
{
    testApp();
    FakeDevice dev;
    const QList<QStringList> bad = {
        {"--tcp", dev.target(), "--tries", "11", "read", "0", "1"},
        {"--tcp", dev.target(), "--tries", "0", "read", "0", "1"},
        {"--serial", "/dev/null", "--baud", "12345", "read", "0", "1"},
        {"--tcp", dev.target(), "--address", "0", "read", "0", "1"},
        {"--tcp", dev.target(), "--address", "0", "cmd", "CmdReadDeviceTime"},
        {"--tcp", dev.target(), "--bogus", "read", "0", "1"},
    };
    for (const auto &args : bad) {
        const CliRun r = runCli(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("see --help")) << args.join(' ').toStdString();
        EXPECT_TRUE(dev.requests.isEmpty()) << args.join(' ').toStdString();
    }

    CliRun r = runCli({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const CliAction &a : cliActions()) EXPECT_TRUE(r.out.contains(QLatin1String(a.name))) << a.name;
    EXPECT_TRUE(r.out.contains("--data-dir"));
    r = runCli({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith("ktzrpn-cli "));
}

TEST(Cli, ImportOfEventCodesNamesTheBadLineOnce)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("codes.csv");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("5;Five\nfive;Five\n");
    f.close();
    for (const QString &source : {file, QStringLiteral("-")}) {
        const CliRun r = runCliProcess(
            {"--json", "--data-dir", dir.path(), "import-event-codes", source}, "5;Five\nfive;Five\n");
        // A bad input file.
        EXPECT_EQ(r.status, 2) << source.toStdString();
        const QJsonObject o = jsonOf(r);
        EXPECT_EQ(o["error"].toString(), "import");
        EXPECT_EQ(o["line"].toInt(), 2);
        EXPECT_TRUE(o["message"].toString().startsWith(QString::fromUtf8("Строка 2: ")))
            << r.out.toStdString();
    }
    // A text with a NUL, which the server would not keep, is refused the same way.
    const char nul[] = "5;Five\n6;Si\0x\n";
    const CliRun r = runCliProcess(
        {"--json", "--data-dir", dir.path(), "import-event-codes", "-"}, QByteArray(nul, sizeof nul - 1));
    EXPECT_EQ(r.status, 2) << r.out.toStdString();
    EXPECT_EQ(jsonOf(r)["error"].toString(), "import");
    EXPECT_EQ(jsonOf(r)["line"].toInt(), 2);
    // A file without a single code is a bad input file too.
    const CliRun empty = runCliProcess({"--json", "--data-dir", dir.path(), "import-event-codes", "-"}, "\n");
    EXPECT_EQ(empty.status, 2) << empty.out.toStdString();
    EXPECT_EQ(jsonOf(empty)["error"].toString(), "import");
}

// The data folder: a --data-dir that does not exist is refused and not made; without it the
// workstation's rule holds: $ORB_KTZRPN_HOME, else the user's data folder.
TEST(Cli, DataFolderFollowsTheWorkstationsRule)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath(QStringLiteral("codes.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1;Включение питания\n");
    }
    const QString missing = dir.filePath(QStringLiteral("missing"));
    CliRun r = runCli({"import-event-codes", csv, "--data-dir", missing});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(missing)) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QByteArray savedHome = qgetenv("ORB_KTZRPN_HOME");
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString userFolder = dir.filePath(QStringLiteral("xdg/ORB_KTZRPN"));
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg")).toLocal8Bit());
    const QString database = QStringLiteral("/ORB_KTZRPN_DATABASE.db");
    struct Case {
        QString home, expected;
    };
    for (const Case &c : {Case {QString(), userFolder}, Case {home, home}}) {
        if (c.home.isEmpty())
            qunsetenv("ORB_KTZRPN_HOME");
        else
            qputenv("ORB_KTZRPN_HOME", c.home.toLocal8Bit());
        r = runCli({"import-event-codes", csv});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(c.expected + database)) << c.expected.toStdString();
    }
    for (const auto &[name, value] :
        {std::pair {"ORB_KTZRPN_HOME", savedHome}, std::pair {"XDG_DATA_HOME", savedXdg}})
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
}
