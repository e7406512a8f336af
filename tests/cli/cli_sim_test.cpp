// ktzrpn-cli against the simulator: decoded records over a pty, a silent address, a peer that
// closes the connection, a port the user may not open, and the command table.
#include "engine_fixture.h"

#include "tests/support/cli_run.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_child.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QJsonObject jsonOf(const CliRun &r)
{
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}
}  // namespace

TEST(CliWithSimulator, SerialDeviceAndJsonOutput)
{
    testApp();
    SimChild sim;
    ASSERT_TRUE(sim.start({"--pty"}));
    const QString pty = sim.ptyPath();

    QProcess cli;
    cli.start(QStringLiteral(KTZRPN_CLI_PATH), {"--serial", pty, "--json", "cmd", "CmdReadDeviceTime"});
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QByteArray json = cli.readAllStandardOutput();
    EXPECT_TRUE(json.contains("\"record\":\"DeviceTimeData\"")) << json.toStdString();
    cli.start(QStringLiteral(KTZRPN_CLI_PATH),
        {"--serial", pty, "--address", "7", "--timeout", "100", "--tries", "1", "read", "0", "4"});
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 1) << "no device answers at address 7";
}

TEST(CliWithSimulator, APeerThatClosesIsClosedAtOnce)
{
    QTemporaryDir dir;
    const QString scenario = dir.filePath("drop.json");
    QFile f(scenario);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"devices": [{"faults": [{"action": "drop", "function": 3}]}]})");
    f.close();
    SimChild sim;
    ASSERT_TRUE(sim.startTcp(scenario)) << sim.error().toStdString();
    QElapsedTimer clock;
    clock.start();
    const CliRun r = runCliProcess({"--tcp", QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort()), "--timeout",
        "20000", "--tries", "3", "--json", "read", "0", "2"});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_EQ(jsonOf(r).value("error").toString(), "closed") << r.out.toStdString();
    // A hang catcher only: a try that waited out its 20 s time-out would pass it.
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST(CliWithSimulator, APortTheUserMayNotOpenSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the tool must run as another user (nobody) than the pty's owner: needs root";
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_EQ(::chmod(QFile::encodeName(pty.slavePath()).constData(), 0600), 0);
    QProcess p;
    p.start(QStringLiteral("setpriv"),
        {"--reuid=nobody", "--regid=nogroup", "--clear-groups", QStringLiteral(KTZRPN_CLI_PATH), "--serial",
            pty.slavePath(), "--json", "read", "0", "1"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitCode() == 127 || err.contains("setpriv:"))
        GTEST_SKIP() << "setpriv cannot run as nobody: " << err.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    EXPECT_EQ(o.value("error").toString(), "port");
    EXPECT_TRUE(o.value("message").toString().contains(qt_error_string(EACCES))) << err.toStdString();
    EXPECT_TRUE(o.value("message").toString().contains("dialout"));

    // Missing, and not a terminal: each in its own words.
    const CliRun missing = runCliProcess({"--serial", "/nonexistent/ttyUSB9", "read", "0", "1"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(qt_error_string(ENOENT))) << missing.err.toStdString();
    const CliRun plain = runCliProcess({"--serial", "/dev/null", "read", "0", "1"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_TRUE(plain.err.contains("not a terminal")) << plain.err.toStdString();
}

TEST(CliWithSimulator, CommandListAndDecodedRecordsInText)
{
    const CliRun list = runCliProcess({"cmd", "--list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_TRUE(list.out.contains("\nCmdReadDeviceTime 320 read 10 6\n")) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains("CmdReadRegisterGroup ")) << list.out.toStdString();

    SimChild sim;
    ASSERT_TRUE(sim.startTcp());
    for (const char *cmd : {"set 10 2016", "set 11 3", "set 12 5", "set 13 9", "set 14 7", "set 15 2"})
        ASSERT_TRUE(sim.command(QString::fromLatin1(cmd)).startsWith(QStringLiteral("ok")));
    const CliRun r = runCliProcess(
        {"--tcp", QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort()), "cmd", "CmdReadDeviceTime"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Day: 5\nHour: 9\nMinute: 7\nMonth: 3\nSecond: 2\nYear: 2016\n"))
        << r.out.toStdString();
}
