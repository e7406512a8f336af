#include "engine_fixture.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs ktzrpn-cli while this thread's event loop keeps serving `server`.
CliRun runCli(const QStringList &args)
{
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    p.start(QStringLiteral(KTZRPN_CLI_PATH), args);
    if (p.waitForStarted(5000)) loop.exec();
    CliRun r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// A loopback device answering register reads with register number x 2 and echoing writes.
class FakeDevice : public QObject
{
public:
    QTcpServer server;
    QList<QByteArray> requests;
    bool silent = false;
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
                if (b[7] == 3) {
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
    CliRun r = runCli({"--tcp", dev.target(), "read", "10", "3"});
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
        EXPECT_TRUE(r.err.contains("usage:")) << args.join(' ').toStdString();
    }
}
