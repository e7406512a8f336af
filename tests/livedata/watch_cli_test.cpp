// ktzrpn-cli watch against the simulator over loopback TCP and over a pty: lines and JSON
// objects with the page's display rules, failed polls, bad arguments, and a clean stop on
// SIGINT and SIGTERM.
#include "tests/support/sim_child.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Decodes a UTF-8 literal, so the expected texts, many of them Cyrillic, compare correctly with
// what the tool writes.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Each test gets its own simulator on loopback TCP. `tcp()` turns the port it actually bound into
// the tool's connection arguments.
class WatchCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port, which `sim.tcpPort()` reads back later.
        ASSERT_TRUE(sim.start({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")}))
            << sim.error().toStdString();
    }
    // Each register write goes through the simulator's command channel and must be answered with
    // "ok". The failure message names the register.
    void set(std::initializer_list<std::pair<int, int>> regs)
    {
        for (const auto &[reg, value] : regs)
            ASSERT_TRUE(sim.command(QStringLiteral("set %1 %2").arg(reg).arg(value)).startsWith(u("ok")))
                << reg;
    }
    QStringList tcp() const { return {u("--tcp"), QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort())}; }
    // Runs the tool to its end; its standard output lines.
    QStringList run(const QStringList &args, int *status = nullptr, QString *err = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(KTZRPN_CLI_PATH), args);
        // Thirty seconds covers the multi-poll runs. A hang is reported here, and the output
        // gathered so far is still returned.
        EXPECT_TRUE(p.waitForFinished(30000));
        if (status) *status = p.exitCode();
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        // Empty pieces are dropped, so the final newline adds no empty element to the line count.
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // A parse error is reported without stopping the test and yields an empty object. The key
    // checks that follow then fail on their own.
    static QJsonObject json(const QString &line)
    {
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(line.toUtf8(), &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << line.toStdString();
        return d.object();
    }

    SimChild sim;
};

// Fields for sensors or drives the configuration leaves out are not printed at all. A faulty
// sensor prints as `***`, and the alarm and fault texts are quoted.
TEST_F(WatchCli, TextLinesCarryTheValuesAndTheConditionsByTheConfiguration)
{
    // Controller cabinet sensor present, reading -10; drive 1 current sensor of type 1 faulty.
    set({{828, 1}, {4000, 32758}, {829 + 7, 1}, {18, 1 << 3}, {4008 + 107, 57}, {4008 + 2, 5}});
    ASSERT_TRUE(sim.command(u("alarm on")).startsWith(u("ok")));
    int status = -1;
    const QStringList lines =
        run(tcp() + QStringList {u("watch"), u("--interval"), u("0.2"), u("--count"), u("2")}, &status);
    EXPECT_EQ(status, 0);
    // Two polls give two lines, plus the summary line.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], u("2 polls, 0 failed"));  // the summary ends every stream
    const QString &l = lines[0];
    EXPECT_TRUE(l.contains(u(" alarm=1 warning=0 selfdiag=0 "))) << l.toStdString();
    EXPECT_TRUE(l.contains(u(" ShkafTemperature=-10 "))) << l.toStdString();
    EXPECT_FALSE(l.contains(u("AirTemperature=")));
    EXPECT_TRUE(l.contains(u(" drive1.DriveCurrent=*** "))) << l.toStdString();
    EXPECT_TRUE(l.contains(u(" drive1.RpnNumber=5 ")));
    EXPECT_FALSE(l.contains(u("drive2.")));
    EXPECT_TRUE(l.contains(u("alarms=\"Привод 1: Температура масла ниже допустимой\""))) << l.toStdString();
    EXPECT_TRUE(l.contains(u("faults=\"Привод 1: Датчик тока двигателя/момента на валу\"")))
        << l.toStdString();
}

// In JSON, a value the configuration leaves out and a faulty one are both `null` rather than
// missing keys. The run ends with a separate object marked `"summary": true`.
TEST_F(WatchCli, JsonObjectsWithNullsForAbsentAndFaultyValues)
{
    set({{826, 2}, {827, 1}, {829 + 30 + 20, 1}, {17, 1 << 11}, {4118 + 107, 123}, {4008 + 109, 120},
        {4002, 250}});
    ASSERT_TRUE(sim.command(u("warning on")).startsWith(u("ok")));
    // Here `--json` comes before the subcommand; other tests put it after `watch`. Both positions
    // are accepted.
    const QStringList lines = run(tcp() + QStringList {u("--json"), u("watch"), u("--count"), u("1")});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(json(lines[1])[u("summary")], QJsonValue(true));
    EXPECT_EQ(json(lines[1])[u("polls")].toInt(), 1);
    const QJsonObject o = json(lines[0]);
    EXPECT_EQ(o[u("ok")], QJsonValue(true));
    EXPECT_FALSE(o[u("alarm")].toBool());
    EXPECT_TRUE(o[u("warning")].toBool());
    EXPECT_EQ(o[u("drives_number")].toInt(), 2);
    const QJsonObject v = o[u("values")].toObject();
    EXPECT_EQ(v[u("PhaseAObmCurrent")].toDouble(), 250);
    EXPECT_TRUE(v[u("PhaseBObmCurrent")].isNull());
    const QJsonArray drives = o[u("drives")].toArray();
    ASSERT_EQ(drives.size(), 2);
    EXPECT_EQ(drives[0].toObject()[u("SwitchTime")].toDouble(), 12);
    EXPECT_EQ(drives[1].toObject()[u("DriveCurrent")].toDouble(), 12.3);
    // Drive 2's oil sensor (4..20 mA) reports a fault.
    EXPECT_TRUE(drives[1].toObject()[u("OilTemperature")].isNull());
    EXPECT_EQ(o[u("sensor_faults")].toArray(), QJsonArray({u("drive2.OilTemperature")}));
    // Every drive object carries a 19-element `SwNumber` array.
    EXPECT_EQ(drives[0].toObject()[u("SwNumber")].toArray().size(), 19);
    EXPECT_EQ(o[u("warnings")].toArray(),
        QJsonArray({u("Привод 1: Превышение допустимой температуры масла в баке")}));
}

// The simulator stays silent, and one 200 ms try makes each poll fail quickly. Polling goes on
// after a failure, and the exit status is 1.
TEST_F(WatchCli, FailedPollIsSaidAndTheNextOneComesAnyway)
{
    ASSERT_TRUE(sim.command(u("silent on")).startsWith(u("ok")));
    int status = -1;
    QString err;
    QStringList lines = run(tcp() +
            QStringList {u("--timeout"), u("200"), u("--tries"), u("1"), u("watch"), u("--json"),
                u("--count"), u("2"), u("--interval"), u("0.1")},
        &status, &err);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(lines.size(), 3);
    // `takeLast` removes the summary, so the loop sees only the two poll objects.
    const QJsonObject summary = json(lines.takeLast());
    EXPECT_EQ(summary[u("summary")], QJsonValue(true));
    EXPECT_EQ(summary[u("ok")], QJsonValue(false));
    EXPECT_EQ(summary[u("error")].toString(), u("no-reply"));
    EXPECT_EQ(summary[u("failed")].toInt(), 2);
    for (const QString &line : lines) {
        const QJsonObject o = json(line);
        EXPECT_EQ(o[u("ok")], QJsonValue(false));
        EXPECT_EQ(o[u("error")].toString(), u("no-reply"));
        EXPECT_EQ(o[u("message")].toString(), u("no reply from the device"));
        EXPECT_FALSE(o[u("time")].toString().isEmpty());
    }
    // Each failed poll is also reported on standard error, once per poll.
    EXPECT_EQ(err.count(u("ktzrpn-cli: no reply from the device")), 2);
}

// The cases are: interval zero, interval not a number, count zero, count with no value, and a
// stray word. Each must exit with status 2. The simulator's request counter at the end proves no
// request reached it.
TEST_F(WatchCli, BadArgumentsAreRefusedBeforeAnyRequest)
{
    for (const QStringList &args :
        {QStringList {u("watch"), u("--interval"), u("0")}, QStringList {u("watch"), u("--interval"), u("x")},
            QStringList {u("watch"), u("--count"), u("0")}, QStringList {u("watch"), u("--count")},
            QStringList {u("watch"), u("now")}}) {
        int status = -1;
        QString err;
        run(tcp() + args, &status, &err);
        EXPECT_EQ(status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(err.startsWith(u("ktzrpn-cli: "))) << err.toStdString();
        // `--json` added after the bad arguments still turns the usage error into one JSON line on
        // standard output.
        const QStringList lines = run(tcp() + args + QStringList {u("--json")}, &status);
        EXPECT_EQ(status, 2);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(json(lines[0])[u("error")].toString(), u("usage"));
    }
    const QString status = sim.command(u("status"));
    EXPECT_TRUE(status.contains(u("requests 0"))) << status.toStdString();
}

// With a 30 s interval, finishing within the 5 s wait shows the signal ended the sleep. It must
// also be a normal exit with code 0.
TEST_F(WatchCli, StopsCleanlyOnSigintAndSigterm)
{
    for (int sig : {SIGINT, SIGTERM}) {
        QProcess p;
        p.start(QStringLiteral(KTZRPN_CLI_PATH), tcp() + QStringList {u("watch"), u("--interval"), u("30")});
        ASSERT_TRUE(p.waitForStarted(5000));
        // The first line, then a long wait that the signal must cut short.
        ASSERT_TRUE(p.waitForReadyRead(10000));
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(5000)) << sig;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(p.exitCode(), 0) << sig;
        // The poll's line, then the summary of a run a signal stopped.
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Two newlines: the poll's line and the summary.
        EXPECT_EQ(out.count(QLatin1Char('\n')), 2) << out.toStdString();
        EXPECT_TRUE(out.endsWith(u(", stopped by a signal\n"))) << out.toStdString();
    }
}

// A second simulator on a pseudo-terminal checks the same `watch` output over Modbus RTU.
TEST_F(WatchCli, OverTheSerialLine)
{
    SimChild rtu;
    ASSERT_TRUE(rtu.start({u("--pty")}));
    ASSERT_TRUE(rtu.command(u("set 4008 32790")).startsWith(u("ok")));
    int status = -1;
    QString err;
    const QStringList lines = run({u("--serial"), rtu.ptyPath(), u("--baud"), u("38400"), u("--address"),
                                      u("1"), u("watch"), u("--count"), u("1")},
        &status, &err);
    // Only the tool's own error text reveals a build without serial support, so the skip comes
    // after the run.
    if (err.contains(u("no serial port support"))) GTEST_SKIP() << "built without the serial port";
    EXPECT_EQ(status, 0) << err.toStdString();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(u(" drive1.OilTemperature=22 "))) << lines[0].toStdString();
}

}  // namespace
