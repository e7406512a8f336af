// ktzrpn-cli clock against the simulator, and the hash-code line through the settings file
// into the access-code check.
#include "app/settings.h"
#include "common/clock.h"
#include "common/ini_file.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"
#include "service/access_codes.h"
#include "service/clock_action.h"
#include "service/device_clock.h"
#include "tests/support/cli_run.h"
#include "tests/support/sim_child.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {
// Every test goes through this wrapper. `input` is what the CLI reads as its input, which is how
// the hash-code tests pass the code. The returned CliRun holds the exit status and the output and
// error text.
CliRun cli(const QStringList &args, const QByteArray &input = QByteArray())
{
    return runCliProcess(args, input);
}

TEST(ServiceCli, ClockGetSetSync)
{
    SimChild sim;
    // Port 0 lets the simulator pick a free port. tcpPort() reports the port it chose, and that
    // port goes into every --tcp argument below.
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0"}));
    const QString tcp = QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());
    // Registers 10 to 15 hold year, month, day, hour, minute and second, in that order; the
    // expected text 2016-03-05T09:07:02 shows this. Each command must answer "ok", or the read
    // below would check other values.
    for (const char *cmd : {"set 10 2016", "set 11 3", "set 12 5", "set 13 9", "set 14 7", "set 15 2"})
        ASSERT_TRUE(sim.command(QString::fromLatin1(cmd)).startsWith(QStringLiteral("ok")));
    CliRun r = cli({"--tcp", tcp, "clock", "get"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The CLI prints ISO form with the hour padded to two digits and milliseconds always .000.
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("2016-03-05T09:07:02.000"));
    // Releases the six registers pinned by the set commands before the CLI writes the clock.
    for (int reg = 10; reg <= 15; ++reg) sim.command(QStringLiteral("unpin %1").arg(reg));

    // Started just before the set. The device's seconds may have run on from 0 by the time of the
    // read, so the bound is 1 + whole elapsed seconds; after 1.5 s that is 1 + 1 = 2.
    QElapsedTimer sinceSet;
    sinceSet.start();
    r = cli({"--tcp", tcp, "clock", "set", "29.02.2024", "13:14"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("set 2024-02-29T13:14:00.000"));
    QList<int> regs = sim.registers(10, 6);
    EXPECT_EQ(regs.mid(0, 5), (QList<int> {2024, 2, 29, 13, 14}));
    // Second 0, run on by no more than the seconds that passed.
    EXPECT_LE(regs.value(5), 1 + sinceSet.elapsed() / 1000);

    // The exact output string is compared, so key order, spacing and the trailing newline all
    // count. ISO date order and a seconds field are accepted here as well as day-first input.
    r = cli({"--tcp", tcp, "--json", "clock", "set", "2024-02-29", "13:14:45"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
        QStringLiteral("{\"action\":\"set\",\"device_time\":\"2024-02-29T13:14:45.000\",\"ok\":true}\n"));

    // The computer's time: between the moment before the sync and the moment after the read
    // (whole seconds on the device).
    const QDateTime from = QDateTime::currentDateTime().addSecs(-1);
    r = cli({"--tcp", tcp, "clock", "sync"});
    EXPECT_EQ(r.status, 0);
    regs = sim.registers(10, 6);
    // Each bound is widened by one second, because the device keeps only whole seconds and the
    // read comes after the write.
    const QDateTime to = QDateTime::currentDateTime().addSecs(1);
    ASSERT_EQ(regs.size(), 6);
    const QDateTime device(QDate(regs[0], regs[1], regs[2]), QTime(regs[3], regs[4], regs[5]));
    EXPECT_LE(from, device) << "the computer's time";
    EXPECT_LE(device, to) << "the computer's time";

    // Each of these must exit with status 2: no verb, 31 April, 29 February 2100 (2100 is
    // divisible by 100 but not by 400, so it is not a leap year), set with no date, and an unknown
    // verb.
    for (const QStringList &bad : {QStringList {"clock"}, QStringList {"clock", "set", "31.04.2016", "9:07"},
             QStringList {"clock", "set", "29.02.2100", "9:07"}, QStringList {"clock", "set"},
             QStringList {"clock", "later"}}) {
        r = cli(QStringList {"--tcp", tcp} + bad);
        EXPECT_EQ(r.status, 2) << bad.join(' ').toStdString();
    }
    // Nothing is expected to listen on loopback port 1. The connection fails within the 300
    // timeout and gives status 1, which keeps a link failure apart from the status 2 of bad
    // arguments.
    r = cli({"--tcp", "127.0.0.1:1", "--timeout", "300", "clock", "get"});
    EXPECT_EQ(r.status, 1);
}

TEST(ServiceCli, ClockOverTheSerialLine)
{
    SimChild sim;
    ASSERT_TRUE(sim.start({"--pty"}));
    // The time is two seconds before the year ends, so by the read below the clock may already
    // have rolled over to 2100-01-01. The check therefore accepts either prefix.
    CliRun r = cli({"--serial", sim.ptyPath(), "clock", "set", "31.12.2099", "23:59:58"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    r = cli({"--serial", sim.ptyPath(), "--json", "clock", "get"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"device_time\":\"2099-12-31T23:59:")) ||
        r.out.contains(QStringLiteral("\"device_time\":\"2100-01-01T00:00:")))
        << r.out.toStdString();
    // The simulator answers no requests for address 9. One try with a 200 timeout keeps the
    // failure short, and it must give status 1.
    r = cli(
        {"--serial", sim.ptyPath(), "--address", "9", "--timeout", "200", "--tries", "1", "clock", "get"});
    EXPECT_EQ(r.status, 1) << "no device at address 9";
}

TEST(ServiceCli, SyncWritesThePinnedSecondsThroughTheEngine)
{
    SimChild sim;
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0"}));
    ExchangeLog log;
    RequestEngine engine(log);
    engine.setBatchOperationActive(false);
    ASSERT_TRUE(engine.connectSocket(QStringLiteral("127.0.0.1"), sim.tcpPort(), 3000));
    // PinnedClock fixes the computer's time, so sync writes a known value: 4 July 2031 06:05:43.
    const PinnedClock pinned(QDateTime(QDate(2031, 7, 4), QTime(6, 5, 43)));
    // On success the action returns the device time it wrote. The empty `{}` is the time argument,
    // which only Set uses.
    const auto written = runDeviceClockAction(engine, 1, ClockVerb::Sync, {}, pinned);
    ASSERT_TRUE(written);
    // The text pads day and month to two digits but not the hour: 6:05:43.
    EXPECT_EQ(deviceClockText(*written), QStringLiteral("04.07.2031 6:05:43"));
    const auto read = runDeviceClockAction(engine, 1, ClockVerb::Get, {}, pinned);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Year, 2031);
    // The device clock may tick once between the write and the read, so 43 or 44 is allowed.
    EXPECT_GE(read->Second, 43);
    EXPECT_LE(read->Second, 44);
    // A device that refuses the date: nothing read back as written.
    DeviceTimeData bad = *written;
    bad.Month = 13;
    EXPECT_FALSE(runDeviceClockAction(engine, 1, ClockVerb::Set, bad, pinned));
    // lastFailure tells an exception reply from the device apart from other failures.
    EXPECT_EQ(engine.lastFailure(), RequestFailure::Exception);
}

TEST(ServiceCli, HashCodeLineRoundTrip)
{
    // The code is read from input, never from the arguments.
    CliRun r = cli({"hash-code"}, "4711\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString line = r.out.trimmed();
    EXPECT_TRUE(line.startsWith(QStringLiteral("ServiceAccessCode=pbkdf2-sha256$"))) << line.toStdString();
    // The plain code must not show up in either output stream.
    EXPECT_FALSE(r.out.contains(QStringLiteral("4711")) || r.err.contains(QStringLiteral("4711")));

    IniFile ini;
    // Wraps the printed line in the section the settings file uses, with CRLF line ends, and
    // parses it as a settings file would be parsed.
    ini.parse(QStringLiteral("[Access Codes]\r\n") + line + QStringLiteral("\r\n"));
    const AppSettings s = readAppSettings(ini);
    const AccessCodeSettings codes {s.ServiceAccessCode, s.ConfigFileAccessCode};
    EXPECT_TRUE(accessCodeAccepted(codes, AccessUse::kService, 4711));
    // Once a hash is stored for the service use, only the hashed code opens it and 462 is refused.
    // The config-file use, which has no line here, still takes 38625.
    EXPECT_FALSE(accessCodeAccepted(codes, AccessUse::kService, 462));
    EXPECT_TRUE(accessCodeAccepted(codes, AccessUse::ConfigFile, 38625));

    r = cli({"hash-code", "config-file"}, "9\n");
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("ConfigFileAccessCode=pbkdf2-sha256$")));
    // 65536 is one past the largest 16-bit value. Non-digits and empty input must also give status
    // 2 and print nothing.
    for (const QByteArray &bad : {QByteArray("65536\n"), QByteArray("abc\n"), QByteArray("")}) {
        r = cli({"hash-code"}, bad);
        EXPECT_EQ(r.status, 2) << bad.constData();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // A code on the command line is refused even when the input carries the same code.
    r = cli({"hash-code", "462"}, "462\n");
    EXPECT_EQ(r.status, 2) << "the code never comes on the command line";
}
}  // namespace
