// ktzrpn-cli config read / write / save / load against the simulator: the JSON round trip,
// fields left out keeping the device's values, a device that keeps something else, conversion
// errors that name the field and send nothing, the configuration file saved and loaded back,
// another device's file refused without --force, and files refused before the link opens.
#include "config/config_file.h"
#include "tests/support/cli_run.h"
#include "tests/support/sim_child.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Fixture that starts one simulator child per test, listening on an ephemeral TCP port and a
// pseudo-terminal, so each test can reach the same simulated device over either link and check its
// registers and request counter directly.
class ConfigCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A temporary directory that failed to be created would leave file() writing nowhere, so
        // the test stops here.
        ASSERT_TRUE(dir.isValid());
        // Port 0 lets the system pick a free TCP port; tcpPort() reports the chosen one
        // afterwards.
        ASSERT_TRUE(
            sim.start({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--pty")}))
            << sim.error().toStdString();
    }
    // Runs the command-line tool against the simulator and returns its exit status and captured
    // output; input, when given, goes to the tool's standard input.
    CliRun run(const QStringList &action, bool serial = false, const QByteArray &input = QByteArray())
    {
        // serial picks the pseudo-terminal path, otherwise the TCP address with the port the
        // simulator actually bound.
        QStringList args = serial
            ? QStringList {QStringLiteral("--serial"), sim.ptyPath()}
            : QStringList {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort())};
        // Link and timeout options come before the action words, so every action is run with the
        // same one-second timeout.
        args << QStringLiteral("--timeout") << QStringLiteral("1000") << action;
        return runCliProcess(args, input);
    }
    // Reads both configuration blocks as one JSON object; a failed read records a test failure and
    // parses whatever was printed, normally giving an empty object.
    QJsonObject readJson(bool serial = false)
    {
        const CliRun r =
            run({QStringLiteral("config"), QStringLiteral("read"), QStringLiteral("--json")}, serial);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        // The tool prints the configuration as a single JSON document on standard output.
        return QJsonDocument::fromJson(r.out.toUtf8()).object();
    }
    // Writes the object to a new file in the temporary directory and returns its path.
    QString file(const QJsonObject &o)
    {
        // The counter makes each call produce a distinct name (config1.json, config2.json, ...),
        // so files from earlier calls in the same test are never overwritten.
        const QString path = dir.filePath(QStringLiteral("config%1.json").arg(++files));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(o).toJson());
        return path;
    }
    // Writes the object to a file and passes that file to "config write" over TCP.
    CliRun write(const QJsonObject &o)
    {
        return run({QStringLiteral("config"), QStringLiteral("write"), file(o)});
    }
    // Number of requests the simulator has served, taken from its status reply; comparing two
    // calls shows whether the tool sent anything in between.
    int requests()
    {
        const QString reply = sim.command(QStringLiteral("status"));
        // For a reply containing "requests 17 ...", at points at the word, mid(at + 9) skips the
        // nine characters of "requests " and section takes "17", giving 17.
        const int at = int(reply.indexOf(QLatin1String("requests ")));
        // -1 when the reply has no such word, so a comparison of two -1 values still passes.
        return at < 0 ? -1 : reply.mid(at + 9).section(QLatin1Char(' '), 0, 0).toInt();
    }

    QTemporaryDir dir;
    SimChild sim;
    int files = 0;
};

// Returns a copy of control with one field set in drive d of its "Drives" array.
QJsonObject drive(QJsonObject control, int d, const QString &field, const QJsonValue &v)
{
    // QJsonArray and QJsonObject hold values, so the drive object is taken out, changed and put
    // back, and the array is reinserted into control; changing only the extracted copy would leave
    // control as it was.
    QJsonArray drives = control.value(QLatin1String("Drives")).toArray();
    QJsonObject one = drives[d].toObject();
    one.insert(field, v);
    drives[d] = one;
    control.insert(QStringLiteral("Drives"), drives);
    return control;
}

// Reads over TCP, edits one field from each kind of block, writes the whole object back and checks
// the registers the simulator holds.
TEST_F(ConfigCli, ReadEditWriteRoundTrip)
{
    QJsonObject all = readJson();
    QJsonObject device = all.value(QLatin1String("device")).toObject();
    QJsonObject control = all.value(QLatin1String("control")).toObject();
    // The simulator's serial number; the tool must report it both as a number and with a non-empty
    // firmware name.
    EXPECT_EQ(device.value(QLatin1String("DeviceSerialNumber")).toInt(), 12255420);
    EXPECT_FALSE(device.value(QLatin1String("DeviceProgramVersionName")).toString().isEmpty());
    // Later steps index drives 0 and 1 and the partial write assumes three drives.
    ASSERT_EQ(control.value(QLatin1String("Drives")).toArray().size(), 3);

    device.insert(QStringLiteral("EthernetPortNumber"), 1502);
    control = drive(control, 1, QStringLiteral("OtpNumber"), 27);
    control = drive(control, 0, QStringLiteral("WarningValMomentUp"), 5.04);  // sent as 50
    control.insert(QStringLiteral("CoefAPhaseB"), 1.25);
    // Both blocks are written, so the tool reports a read-back comparison for each.
    all = {{QStringLiteral("device"), device}, {QStringLiteral("control"), control}};
    const CliRun w = write(all);
    ASSERT_EQ(w.status, 0) << w.err.toStdString();
    EXPECT_TRUE(w.out.contains(QLatin1String("control configuration written and read back equal")));
    EXPECT_TRUE(w.out.contains(QLatin1String("device configuration written and read back equal")));
    // Each expected register pairs with one edited field: the port at 824, drive 1's OtpNumber at
    // 859 + 2, drive 0's moment warning at 829 + 6, and CoefAPhaseB of 1.25 expected as 1250 above
    // 32768.
    EXPECT_EQ(sim.registers(824, 1), QList<int>({1502}));
    EXPECT_EQ(sim.registers(859 + 2, 1), QList<int>({27}));
    EXPECT_EQ(sim.registers(829 + 6, 1), QList<int>({50}));
    EXPECT_EQ(sim.registers(921, 1), QList<int>({32768 + 1250}));

    // Fields left out keep the device's values; the pty sees the same configuration. The file
    // comes on standard input ("-").
    const QJsonObject before = readJson(true);
    // Drive 0 is given as an empty object and drive 2 is left out, so only drive 1's K may change.
    const QJsonObject partial {{QStringLiteral("control"),
        QJsonObject {{QStringLiteral("Drives"), QJsonArray {QJsonObject(), QJsonObject {{"K", 0.9}}}}}}};
    // "-" makes the tool read the file from standard input, which run() feeds with the partial
    // document.
    ASSERT_EQ(run({QStringLiteral("config"), QStringLiteral("write"), QStringLiteral("-")}, false,
                  QJsonDocument(partial).toJson())
                  .status,
        0);
    // The expected result is the earlier pty read with just Drives[1].K replaced by 0.9; any other
    // difference means an omitted field was overwritten.
    QJsonObject expected = before;
    expected.insert(QStringLiteral("control"),
        drive(before.value(QLatin1String("control")).toObject(), 1, QStringLiteral("K"), 0.9));
    EXPECT_EQ(readJson(), expected);
}

// The plain, non-JSON read prints one "name: value" line per field, drive fields being named with
// their array index.
TEST_F(ConfigCli, PlainReadNamesEveryField)
{
    const CliRun r = run({QStringLiteral("config"), QStringLiteral("read")}, true);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("DeviceSerialNumber: 12255420\n")));
    EXPECT_TRUE(r.out.contains(QLatin1String("Drives[2].DT3HCoeff: ")));
    EXPECT_TRUE(r.out.contains(QLatin1String("DeviceProgramVersionName: ")));
}

// The simulator can pin a register so that it keeps one value whatever is written; the tool must
// detect this on read-back and exit with status 1.
TEST_F(ConfigCli, ADeviceThatKeepsSomethingElseFailsWithTheMismatch)
{
    // Register 826 is pinned to 3 while the file asks for 2 drives, so the value read back differs
    // from the one written.
    ASSERT_EQ(sim.command(QStringLiteral("pin 826 3")), QStringLiteral("ok"));
    const CliRun w = write({{QStringLiteral("control"), QJsonObject {{"DrivesNumber", 2}}}});
    EXPECT_EQ(w.status, 1);
    EXPECT_TRUE(w.err.contains(
        QString::fromUtf8("Обнаружено несовпадение значений для количества приводов устройства РПН.")))
        << w.err.toStdString();

    // The same check for the device block: register 807 pinned to 2 against a parity of 1 in the
    // file.
    ASSERT_EQ(sim.command(QStringLiteral("pin 807 2")), QStringLiteral("ok"));
    const CliRun d = write({{QStringLiteral("device"), QJsonObject {{"RS485Parity", 1}}}});
    EXPECT_EQ(d.status, 1);
    EXPECT_TRUE(d.err.contains(QString::fromUtf8("признака четности интерфейса RS-485.")))
        << d.err.toStdString();
}

// Each case has one value the tool cannot convert, and field is the path it must name in the
// error.
TEST_F(ConfigCli, ConversionErrorsNameTheFieldAndSendNothing)
{
    struct Case {
        const char *json;
        const char *field;
    };
    // The cases cover out-of-range integers, a string where a number is expected, a fraction where
    // an integer is expected, an unknown key and a Drive number that does not match the drive's
    // position.
    const Case cases[] = {
        {R"({"control": {"Drives": [{"OtpNumber": 70000}]}})", "control.Drives[0].OtpNumber"},
        {R"({"control": {"Drives": [{}, {}, {"K": "0.7"}]}})", "control.Drives[2].K"},
        {R"({"control": {"CurrentCoeff": 9000}})", "control.CurrentCoeff"},
        {R"({"control": {"Drives": [{"WarningOilTemperatureDown": -40000}]}})",
            "control.Drives[0].WarningOilTemperatureDown"},
        {R"({"device": {"RS485Parity": 5}})", "device.RS485Parity"},
        {R"({"device": {"EthernetPortNumber": 1.5}})", "device.EthernetPortNumber"},
        {R"({"device": {"UseDHCP": 2}})", "device.UseDHCP"},
        {R"({"device": {"Bogus": 1}})", "device.Bogus"},
        {R"({"control": {"Drives": [{"Drive": 2, "K": 0.7}]}})", "control.Drives[0].Drive"},
    };
    // Snapshots of the device and control register ranges, compared after all cases to prove
    // nothing was written.
    const QList<int> device = sim.registers(800, 26);
    const QList<int> control = sim.registers(826, 100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // Taken per case so that a request sent by any one case is caught by its own check.
        const int before = requests();
        const CliRun w = write(QJsonDocument::fromJson(c.json).object());
        // Status 2 marks a refused input, as opposed to 1 for a device that kept something else.
        EXPECT_EQ(w.status, 2);
        EXPECT_TRUE(w.err.contains(QLatin1String(c.field) + QLatin1String(": "))) << w.err.toStdString();
        // A conversion error must not print the usage text meant for wrong command words.
        EXPECT_FALSE(w.err.contains(QLatin1String("usage:"))) << "a bad value is no bad word";
        EXPECT_EQ(requests(), before) << "checked before the link is opened: nothing sent";
    }
    EXPECT_EQ(sim.registers(800, 26), device);
    EXPECT_EQ(sim.registers(826, 100), control);

    // A file that does not exist and an unknown config verb also end with status 2.
    EXPECT_EQ(
        run({QStringLiteral("config"), QStringLiteral("write"), dir.filePath("missing.json")}).status, 2);
    EXPECT_EQ(run({QStringLiteral("config"), QStringLiteral("send")}).status, 2);

    // --json: the error object names the kind, the message names the field.
    const QString bad = file(QJsonDocument::fromJson(cases[0].json).object());
    // With --json the failure is reported as an object on standard output rather than text on
    // standard error.
    const CliRun j = run({QStringLiteral("config"), QStringLiteral("write"), bad, QStringLiteral("--json")});
    EXPECT_EQ(j.status, 2);
    const QJsonObject e = QJsonDocument::fromJson(j.out.toUtf8()).object();
    EXPECT_EQ(e.value(QLatin1String("ok")), QJsonValue(false)) << j.out.toStdString();
    EXPECT_EQ(e.value(QLatin1String("error")).toString(), QStringLiteral("value"));
    // The message begins with the field path, here control.Drives[0].OtpNumber.
    EXPECT_TRUE(e.value(QLatin1String("message")).toString().startsWith(QLatin1String(cases[0].field)));
}

// The output of "config read --json", including its "ok" flag and the Drive numbers, must be
// accepted unchanged by "config write".
TEST_F(ConfigCli, JsonReadWrittenBackAsItIs)
{
    const QJsonObject all = readJson();
    EXPECT_EQ(all.value(QLatin1String("ok")), QJsonValue(true));
    // Drive numbers count from 1, so the third entry, index 2, carries 3.
    EXPECT_EQ(all.value(QLatin1String("control"))
                  .toObject()
                  .value(QLatin1String("Drives"))
                  .toArray()[2]
                  .toObject()
                  .value(QLatin1String("Drive")),
        QJsonValue(3));
    const CliRun w =
        run({QStringLiteral("config"), QStringLiteral("write"), file(all), QStringLiteral("--json")});
    ASSERT_EQ(w.status, 0) << w.err.toStdString();
    const QJsonObject done = QJsonDocument::fromJson(w.out.toUtf8()).object();
    EXPECT_EQ(done.value(QLatin1String("ok")), QJsonValue(true)) << w.out.toStdString();
    // Blocks are reported in the order written: control first, then device.
    EXPECT_EQ(done.value(QLatin1String("written")).toArray(),
        QJsonArray({QStringLiteral("control"), QStringLiteral("device")}));
}

// Parses the tool's standard output as a JSON object; non-JSON output gives an empty object.
QJsonObject jsonOf(const CliRun &r)
{
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// Saves over the pty, checks the saved text file, restores it after changing two registers, then
// checks the serial-number guard and damaged-line detection on edited copies.
TEST_F(ConfigCli, SavedFileLoadsBack)
{
    const QString path = dir.filePath(QStringLiteral("saved.txt"));
    const CliRun s =
        run({QStringLiteral("config"), QStringLiteral("save"), path, QStringLiteral("--json")}, true);
    ASSERT_EQ(s.status, 0) << s.err.toStdString();
    EXPECT_EQ(jsonOf(s).value(QLatin1String("file")).toString(), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // firstDamagedConfigLine returning -1 means every line of the freshly saved file checks out.
    const QStringList lines = configFileLinesOf(f.readAll());
    EXPECT_EQ(firstDamagedConfigLine(lines), -1);
    // Line index 6 of the saved file carries the device type.
    EXPECT_EQ(lines.value(6), QString::fromUtf8("Тип устройства (9 - КТЗ-РПН) = 9"));

    // The registers as saved; 824 and 861 are then changed so that the load has something to
    // restore.
    const QList<int> device = sim.registers(800, 26), control = sim.registers(826, 100);
    ASSERT_TRUE(sim.command(QStringLiteral("set 824 1502")).startsWith(QLatin1String("ok")));
    ASSERT_TRUE(sim.command(QStringLiteral("set 861 27")).startsWith(QLatin1String("ok")));
    const CliRun l = run({QStringLiteral("config"), QStringLiteral("load"), path, QStringLiteral("--json")});
    ASSERT_EQ(l.status, 0) << l.err.toStdString();
    EXPECT_EQ(jsonOf(l).value(QLatin1String("written")).toArray(),
        QJsonArray({QStringLiteral("control"), QStringLiteral("device")}));
    // Both ranges match the snapshot, so the load wrote back exactly what was saved.
    EXPECT_EQ(sim.registers(800, 26), device);
    EXPECT_EQ(sim.registers(826, 100), control);

    // Another device's file: refused after the read of the serial number, unless --force.
    QStringList other = lines;
    // Line index 7 holds the serial number; a different one makes the file belong to another
    // device.
    other[7] = QString::fromUtf8("Серийный номер устройства = 10060001");
    const QString otherPath = dir.filePath(QStringLiteral("other.txt"));
    QFile o(otherPath);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write(configFileBytes(other));
    o.close();
    const int before = requests();
    const CliRun refused =
        run({QStringLiteral("config"), QStringLiteral("load"), otherPath, QStringLiteral("--json")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(jsonOf(refused).value(QLatin1String("error")).toString(), QStringLiteral("mismatch"));
    // Exactly one request is sent: the read of the device's serial number, after which nothing is
    // written.
    EXPECT_EQ(requests(), before + 1);
    const CliRun forced =
        run({QStringLiteral("config"), QStringLiteral("load"), otherPath, QStringLiteral("--force")});
    EXPECT_EQ(forced.status, 0) << forced.err.toStdString();
    // The 32-bit serial number spans two registers, high word first.
    EXPECT_EQ(sim.registers(800, 2), QList<int>({10060001 >> 16, 10060001 & 0xFFFF}));

    // A damaged file: the line is named, the link is never opened.
    other[34] += QLatin1Char('x');
    // The same file is rewritten with one character appended to the line at index 34.
    ASSERT_TRUE(o.open(QIODevice::WriteOnly | QIODevice::Truncate));
    o.write(configFileBytes(other));
    o.close();
    const int unopened = requests();
    const CliRun damaged = run({QStringLiteral("config"), QStringLiteral("load"), otherPath});
    EXPECT_EQ(damaged.status, 2);
    // The reported number is the same as the list index that was damaged, and no request is sent
    // because the file is checked first.
    EXPECT_TRUE(damaged.err.contains(QLatin1String("first damaged line 34"))) << damaged.err.toStdString();
    EXPECT_EQ(requests(), unopened);
}

// A JSON write with a different serial number is refused with status 2 and leaves the stored
// serial as it was; --force writes it.
TEST_F(ConfigCli, WriteRefusesAnotherSerialNumberUnlessForced)
{
    const QJsonObject serial {{QStringLiteral("device"), QJsonObject {{"DeviceSerialNumber", 10060001}}}};
    const CliRun refused = write(serial);
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains(QLatin1String("serial number 10060001"))) << refused.err.toStdString();
    EXPECT_EQ(sim.registers(800, 2), QList<int>({12255420 >> 16, 12255420 & 0xFFFF}));
    const CliRun forced =
        run({QStringLiteral("config"), QStringLiteral("write"), file(serial), QStringLiteral("--force")});
    EXPECT_EQ(forced.status, 0) << forced.err.toStdString();
    EXPECT_EQ(sim.registers(800, 2), QList<int>({10060001 >> 16, 10060001 & 0xFFFF}));
}

// Control is written and verified before the device block fails its read-back, so the JSON error
// lists only control as written.
TEST_F(ConfigCli, JsonFailureNamesTheBlocksAlreadyWritten)
{
    // Pins the parity register so that only the device block mismatches.
    ASSERT_EQ(sim.command(QStringLiteral("pin 807 2")), QStringLiteral("ok"));
    const QJsonObject both {{QStringLiteral("control"), QJsonObject {{"DrivesNumber", 2}}},
        {QStringLiteral("device"), QJsonObject {{"RS485Parity", 1}}}};
    const CliRun w =
        run({QStringLiteral("config"), QStringLiteral("write"), file(both), QStringLiteral("--json")});
    // A read-back mismatch exits with status 1 even in JSON mode.
    EXPECT_EQ(w.status, 1);
    const QJsonObject e = jsonOf(w);
    EXPECT_EQ(e.value(QLatin1String("error")).toString(), QStringLiteral("mismatch")) << w.out.toStdString();
    EXPECT_EQ(e.value(QLatin1String("written")).toArray(), QJsonArray({QStringLiteral("control")}));
    // A single newline shows the JSON error was printed as one compact line.
    EXPECT_EQ(w.out.count(QLatin1Char('\n')), 1) << "one compact object";
}

// Each of three inputs must be refused for both write and load with error kind "file" and no
// request sent.
TEST_F(ConfigCli, UnreadableFilesAreRefusedBeforeTheLinkOpens)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo.json"));
    // A FIFO with no writer; opening it for reading would wait for a writer.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString big = dir.filePath(QStringLiteral("big.json"));
    QFile b(big);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // A 60 MiB file.
    ASSERT_TRUE(b.resize(60 * 1024 * 1024));
    b.close();
    // /dev/zero never ends, so reading it whole never finishes.
    for (const QString &verb : {QStringLiteral("write"), QStringLiteral("load")}) {
        for (const QString &path : {QStringLiteral("/dev/zero"), fifo, big}) {
            SCOPED_TRACE((verb + QLatin1Char(' ') + path).toStdString());
            const int before = requests();
            const CliRun r = run({QStringLiteral("config"), verb, path, QStringLiteral("--json")});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(jsonOf(r).value(QLatin1String("error")).toString(), QStringLiteral("file"));
            // The counter is unchanged, so the file was refused before the link was opened.
            EXPECT_EQ(requests(), before);
        }
    }
}

}  // namespace
