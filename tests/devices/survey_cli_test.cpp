// ktzrpn-cli survey against simulated controllers: the Ethernet range on 127.0.0.N with a skip
// list, the serial line on a pty, and bad arguments.
#include "tests/devices/silent_hosts.h"
#include "tests/support/cli_run.h"
#include "tests/support/sim_child.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every run is the `survey` action; the tests pass only its options and read the exit status,
// stdout and stderr that runCliProcess collects.
CliRun runCli(const QStringList &args)
{
    return runCliProcess(QStringList {QStringLiteral("survey")} + args);
}

// Each test gets its own temporary directory for the scenario file and its own simulator process.
// It also gets one port from SilentHosts::freePort, which every simulated Ethernet device listens
// on.
class SurveyCli : public ::testing::Test
{
protected:
    // Wraps `devices` in {"devices": [...]}, writes it to scenario.json and starts the simulator
    // on that file plus any extra flags. It returns false if the file cannot be opened or the
    // simulator does not start.
    bool startSim(const QString &devices, const QStringList &extra = {})
    {
        const QString path = dir.filePath(QStringLiteral("scenario.json"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        // `devices` is spliced in raw, so it must already be comma-separated JSON objects.
        f.write(QStringLiteral("{\"devices\": [%1]}").arg(devices).toUtf8());
        f.close();
        return sim.start(QStringList {QStringLiteral("--scenario"), path} + extra);
    }
    QTemporaryDir dir;
    SimChild sim;
    quint16 port = SilentHosts::freePort();
};

TEST_F(SurveyCli, EthernetRangeWithSkipList)
{
    // Three devices share the port at .50, .51 and .52, and every %1 becomes that port. The .52
    // device has type 7 and is absent from the listing below, so a device of another type is
    // probed but not reported. .50 has no protocol_version and shows 1.04.
    ASSERT_TRUE(startSim(QStringLiteral(R"({"serial": 12255450, "tcp": "127.0.0.50:%1"},
        {"serial": 12255451, "tcp": "127.0.0.51:%1", "protocol_version": "1.03"},
        {"serial": 5, "type": 7, "tcp": "127.0.0.52:%1"})")
                             .arg(port)));
    // The skip list 1-49,53-254 leaves only .50 to .52 to probe, which keeps the scan to three
    // connects.
    const QStringList range = {QStringLiteral("--tcp-prefix"), QStringLiteral("127.0.0."),
        QStringLiteral("--port"), QString::number(port), QStringLiteral("--skip"),
        QStringLiteral("1-49,53-254")};
    const CliRun text = runCli(range);
    EXPECT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_EQ(text.out,
        QStringLiteral("ip 127.0.0.50 serial 12255450 type 9 version 1.04\n"
                       "ip 127.0.0.51 serial 12255451 type 9 version 1.03\n"
                       "2 controllers found\n"));

    // The same scan as JSON reports found 2 and summary true. The devices are in the same order as
    // the text lines, each with its ip and serial_number.
    const CliRun json = runCli(range + QStringList {QStringLiteral("--json")});
    EXPECT_EQ(json.status, 0);
    const QJsonObject found = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(found.value(QStringLiteral("found")).toInt(), 2);
    EXPECT_EQ(found.value(QStringLiteral("summary")), QJsonValue(true));
    const QJsonArray devices = found.value(QStringLiteral("devices")).toArray();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].toObject().value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.0.50"));
    EXPECT_EQ(devices[1].toObject().value(QStringLiteral("serial_number")).toInteger(), 12255451);

    // Skipping 1-254 leaves no address to probe.
    const CliRun none = runCli({QStringLiteral("--tcp-prefix"), QStringLiteral("127.0.0."),
        QStringLiteral("--port"), QString::number(port), QStringLiteral("--skip"), QStringLiteral("1-254")});
    // A listing that finds nothing is a success with an empty list.
    EXPECT_EQ(none.status, 0) << none.err.toStdString();
    EXPECT_EQ(none.out, QStringLiteral("0 controllers found\n"));
    const CliRun noneJson = runCli({QStringLiteral("--tcp-prefix"), QStringLiteral("127.0.0."),
        QStringLiteral("--port"), QString::number(port), QStringLiteral("--skip"), QStringLiteral("1-254"),
        QStringLiteral("--json")});
    EXPECT_EQ(noneJson.status, 0);
    // Even the empty JSON result carries ok true and summary true, next to an empty devices array
    // and found 0.
    EXPECT_EQ(noneJson.out, QStringLiteral("{\"devices\":[],\"found\":0,\"ok\":true,\"summary\":true}\n"));
}

TEST_F(SurveyCli, SerialLine)
{
    // With --pty the simulator answers on a pseudo-terminal whose path sim.ptyPath() gives. The
    // first device's serial, 4000000000, is above 2^31.
    ASSERT_TRUE(startSim(
        QStringLiteral(R"({"serial": 4000000000, "address": 2}, {"serial": 12255421, "address": 7})"),
        {QStringLiteral("--pty")}));
    // --timeout 100 bounds the wait at each address that does not answer, so polling the line
    // stays short.
    const CliRun run = runCli({QStringLiteral("--serial"), sim.ptyPath(), QStringLiteral("--timeout"),
        QStringLiteral("100"), QStringLiteral("--json")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonArray devices =
        QJsonDocument::fromJson(run.out.toUtf8()).object().value(QStringLiteral("devices")).toArray();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].toObject().value(QStringLiteral("address")).toInt(), 2);
    // The serial is compared as a 64-bit value, so the JSON must hold 4000000000 itself, not a
    // wrapped 32-bit number.
    EXPECT_EQ(devices[0].toObject().value(QStringLiteral("serial_number")).toInteger(), 4000000000LL);
    EXPECT_EQ(devices[1].toObject().value(QStringLiteral("address")).toInt(), 7);
    // No protocol_version is given in this scenario, so the version comes out as 1.04.
    EXPECT_EQ(devices[1].toObject().value(QStringLiteral("version")).toString(), QStringLiteral("1.04"));
}

TEST(SurveyCliArguments, BadOnesAreRefused)
{
    // Each set must exit with status 2 and write to stderr. The sets are: no link given; a prefix
    // without its trailing dot; an octet of 300; --serial together with --tcp-prefix; --skip with
    // a serial line; and port 0.
    const QStringList bad[] = {{}, {QStringLiteral("--tcp-prefix"), QStringLiteral("127.0.0")},
        {QStringLiteral("--tcp-prefix"), QStringLiteral("127.0.300.")},
        {QStringLiteral("--serial"), QStringLiteral("/dev/null"), QStringLiteral("--tcp-prefix"),
            QStringLiteral("127.0.0.")},
        {QStringLiteral("--serial"), QStringLiteral("/dev/null"), QStringLiteral("--skip"),
            QStringLiteral("1")},
        {QStringLiteral("--tcp-prefix"), QStringLiteral("127.0.0."), QStringLiteral("--port"),
            QStringLiteral("0")}};
    for (const QStringList &args : bad) {
        const CliRun r = runCli(args);
        // The refused arguments are printed with a failure so the cases can be told apart.
        EXPECT_EQ(r.status, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // A port that cannot be opened fails as in every action.
    const CliRun r =
        runCli({QStringLiteral("--serial"), QStringLiteral("/no/such/port"), QStringLiteral("--json")});
    // The arguments are valid here, so the status is 1 rather than 2. With --json the error is
    // reported on stdout as "error": "port".
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("error")).toString(),
        QStringLiteral("port"));
}

}  // namespace
