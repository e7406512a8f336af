// The output contract of every ktzrpn-cli action, against the simulator over TCP: with --json
// (wherever it stands) standard output is one compact JSON object per line, always with "ok",
// a failure with "error" of the documented kinds and "message"; keys in snake_case, times in
// ISO 8601 with milliseconds. A usage error is one line on standard error.
#include "cli/cli_actions.h"
#include "tests/support/cli_run.h"
#include "tests/support/sim_child.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QStringList kKinds = {"usage", "file", "value", "port", "no-connection", "no-reply", "closed",
    "exception", "rejected", "interrupted", "incomplete", "mismatch", "not-found", "database", "import",
    "log", "busy", "resting"};

// The JSON objects of standard output, one per line; a line that is not one fails the test.
QList<QJsonObject> jsonLines(const CliRun &r, const std::string &what)
{
    QList<QJsonObject> objects;
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    EXPECT_TRUE(r.out.endsWith(QLatin1Char('\n'))) << what << ": " << r.out.toStdString();
    for (int i = 0; i + 1 < lines.size(); ++i) {
        QJsonParseError e;
        const QJsonDocument doc = QJsonDocument::fromJson(lines[i].toUtf8(), &e);
        EXPECT_TRUE(doc.isObject()) << what << ": line " << i << ": " << lines[i].toStdString();
        // Compact: the line is what the object writes compactly.
        EXPECT_EQ(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)), lines[i]) << what;
        objects << doc.object();
    }
    return objects;
}

// Every time text is ISO 8601 with milliseconds, at any depth.
void expectIsoTimes(const QJsonValue &v, const std::string &what)
{
    static const QRegularExpression dateLike(QStringLiteral("\\d{1,4}[.-]\\d\\d[.-]\\d{2,4}"));
    static const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            expectIsoTimes(it.value(), what + "." + it.key().toStdString());
    } else if (v.isArray()) {
        for (const QJsonValue &x : v.toArray()) expectIsoTimes(x, what);
    } else if (v.isString() && dateLike.match(v.toString()).hasMatch()) {
        EXPECT_TRUE(iso.match(v.toString()).hasMatch()) << what << ": " << v.toString().toStdString();
    }
}

// One name for a serial number at any depth: serial_number (never "serial", nor a number
// under "device").
void expectOneSerialName(const QJsonValue &v, const std::string &what)
{
    if (v.isArray())
        for (const QJsonValue &x : v.toArray()) expectOneSerialName(x, what);
    if (!v.isObject()) return;
    const QJsonObject o = v.toObject();
    EXPECT_FALSE(o.contains("serial")) << what;
    EXPECT_FALSE(o.value("device").isDouble()) << what;
    for (auto it = o.begin(); it != o.end(); ++it) expectOneSerialName(it.value(), what);
}

void expectContract(const QJsonObject &o, const std::string &what)
{
    static const QRegularExpression snake(QStringLiteral("^[a-z][a-z0-9_]*$"));
    ASSERT_TRUE(o.value("ok").isBool()) << what;
    for (auto it = o.begin(); it != o.end(); ++it)
        EXPECT_TRUE(snake.match(it.key()).hasMatch()) << what << ": key " << it.key().toStdString();
    if (!o.value("ok").toBool()) {
        EXPECT_TRUE(kKinds.contains(o.value("error").toString()))
            << what << ": " << o.value("error").toString().toStdString();
        EXPECT_FALSE(o.value("message").toString().isEmpty()) << what;
    }
    expectIsoTimes(o, what);
    expectOneSerialName(o, what);
}

class CliContract : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("ORB_KTZRPN_HOME", dir.path().toUtf8());
        ASSERT_TRUE(sim.startTcp()) << sim.error().toStdString();
        tcp = QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());
    }
    QTemporaryDir dir;
    SimChild sim;
    QString tcp;
};

TEST_F(CliContract, UsageErrorsWithJsonFirstMiddleAndLast)
{
    for (const CliAction &a : cliActions()) {
        // Words no action takes; the link is given, so the words are what is wrong.
        const QStringList line {"--tcp", tcp, QLatin1String(a.name), "bogus", "words"};
        for (int at : {0, 3, int(line.size())}) {
            QStringList args = line;
            args.insert(at, QStringLiteral("--json"));
            const std::string what = args.join(' ').toStdString();
            const CliRun r = runCliProcess(args, "1234\n");
            EXPECT_EQ(r.status, 2) << what;
            const QList<QJsonObject> objects = jsonLines(r, what);
            ASSERT_EQ(objects.size(), 1) << what;
            expectContract(objects[0], what);
            EXPECT_EQ(objects[0].value("error").toString(), "usage") << what;
            EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("see --help")) << what;
        }
    }
    // An option error before the action is reported in JSON too.
    const CliRun r = runCliProcess({"--tries", "0", "read", "0", "1", "--json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(jsonLines(r, "--tries 0").value(0).value("error").toString(), "usage");
}

TEST_F(CliContract, EveryActionPrintsOneObjectPerResult)
{
    const QString saved = dir.filePath("config.txt");
    const QString fleet =
        QStringLiteral(R"({"devices":[{"name":"T1","tcp":"%1"}],"journals":["events"]})").arg(tcp);
    // Input on standard input where an action reads one ("-"); an action's runs in their order,
    // each with the number of objects it prints.
    struct Run {
        QStringList args;
        QByteArray input;
        int objects = 1;
    };
    const QHash<QString, QList<Run>> runs = {
        {"cmd", {Run {{"--tcp", tcp, "cmd", "CmdReadArchiveRecord"}, {}}}},
        {"read", {Run {{"--tcp", tcp, "read", "10", "6"}, {}}}},
        // Selects an oscillogram: a service code would clear what the later runs read.
        {"write", {Run {{"--tcp", tcp, "write", "1101", "1"}, {}}}},
        {"import-event-codes", {Run {{"import-event-codes", "-"}, "5;Пять\n6;Шесть\n"}}},
        {"config",
            {Run {{"--tcp", tcp, "config", "read"}, {}}, Run {{"--tcp", tcp, "config", "save", saved}, {}},
                Run {{"--tcp", tcp, "config", "load", saved}, {}},
                Run {{"--tcp", tcp, "config", "write", "-"}, R"({"control":{"Drives":[{},{"K":0.9}]}})"}}},
        // One line per table (the three fixed ones of a new file), then the summary.
        // From the working database the import made (a source must exist).
        {"db",
            {Run {{"db", "copy", "--from", "sqlite:" + dir.filePath("ORB_KTZRPN_DATABASE.db"), "--to",
                      "sqlite:" + dir.filePath("to.db")},
                 {}, 4},
                // No device table yet: the summary alone.
                Run {{"db", "prune", "--journal", "events", "--before", "2026-01-01"}, {}}}},
        {"download", {Run {{"--tcp", tcp, "download", "events"}, {}}}},
        {"export",
            {Run {{"--tcp", tcp, "download", "switches"}, {}},
                Run {{"export", "switches", dir.filePath("switches.csv")}, {}}}},
        // With the link first: it reads the configuration a data file needs into the database.
        {"datafile",
            {Run {{"--tcp", tcp, "datafile", "save", dir.filePath("linked.arp")}, {}},
                Run {{"datafile", "save", dir.filePath("device.arp")}, {}}}},
        {"oscillograms",
            {Run {{"--tcp", tcp, "oscillograms", "download", "1"}, {}},
                Run {{"--tcp", tcp, "oscillograms", "copy"}, {}},
                // The oscillogram's files, then the summary.
                Run {{"--tcp", tcp, "oscillograms", "export", "1", dir.path()}, {}, 2}}},
        {"collect", {Run {{"collect", "--fleet", "-", "--once"}, fleet.toUtf8(), 2}}},
        {"watch", {Run {{"--tcp", tcp, "watch", "--count", "2", "--interval", "0.1"}, {}, 3}}},
        {"clock", {Run {{"--tcp", tcp, "clock", "get"}, {}}}},
        {"survey",
            {Run {{"survey", "--tcp-prefix", "127.0.0.", "--port", QString::number(sim.tcpPort()), "--skip",
                      "2-254"},
                {}}}},
        {"hash-code", {Run {{"hash-code"}, "1234\n"}}},
    };
    for (const CliAction &a : cliActions()) {
        const QString name = QLatin1String(a.name);
        ASSERT_TRUE(runs.contains(name)) << "the contract test has no run of " << a.name;
        for (const Run &run : runs.value(name)) {
            const std::string what = run.args.join(' ').toStdString();
            const CliRun r = runCliProcess(run.args + QStringList {"--json"}, run.input);
            EXPECT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
            const QList<QJsonObject> objects = jsonLines(r, what);
            EXPECT_EQ(objects.size(), run.objects) << what;
            for (const QJsonObject &o : objects) {
                expectContract(o, what);
                EXPECT_TRUE(o.value("ok").toBool()) << what;
            }
            // Nothing but progress and failures on standard error by default: no exchange log.
            EXPECT_FALSE(r.err.contains(QString::fromUtf8("Выполняется команда")))
                << what << r.err.toStdString();
        }
    }
}

TEST_F(CliContract, FailuresOfTheLinkAreObjectsToo)
{
    sim.command("silent on");
    const CliRun r =
        runCliProcess({"--tcp", tcp, "--timeout", "100", "--tries", "1", "--json", "watch", "--count", "1"});
    EXPECT_EQ(r.status, 1);
    const QList<QJsonObject> objects = jsonLines(r, "watch on a silent device");
    ASSERT_EQ(objects.size(), 2);
    for (const QJsonObject &o : objects) expectContract(o, "watch");
    EXPECT_EQ(objects[0].value("error").toString(), "no-reply");
    EXPECT_FALSE(objects[0].value("time").toString().isEmpty());
    // The failed run's summary ends the stream, with the kind of its last poll.
    EXPECT_EQ(objects[1].value("summary"), QJsonValue(true));
    EXPECT_EQ(objects[1].value("error").toString(), "no-reply");
    EXPECT_EQ(objects[1].value("failed").toInt(), 1);

    // collect: the controller's line and the summary are failures of the documented kinds.
    const QString fleet = QStringLiteral(R"({"devices":[{"name":"T1","tcp":"%1"}]})").arg(tcp);
    const CliRun c = runCliProcess(
        {"--timeout", "100", "--tries", "1", "--json", "collect", "--fleet", "-", "--once"}, fleet.toUtf8());
    EXPECT_EQ(c.status, 1);
    const QList<QJsonObject> lines = jsonLines(c, "collect of a silent controller");
    ASSERT_EQ(lines.size(), 2);
    for (const QJsonObject &o : lines) expectContract(o, "collect");
    EXPECT_EQ(lines[0].value("error").toString(), "no-reply");
    EXPECT_EQ(lines[0].value("name").toString(), "T1");
    EXPECT_EQ(lines[1].value("error").toString(), "incomplete");
    EXPECT_EQ(lines[1].value("failed").toInt(), 1);
    EXPECT_EQ(lines[1].value("summary"), QJsonValue(true));
    // What was not read is null, its key kept.
    for (const char *key : {"serial_number", "alarms", "clock_drift_s", "clock_set", "read_by"})
        EXPECT_TRUE(lines[0].contains(key) && lines[0].value(key).isNull()) << key;
}

TEST_F(CliContract, EveryStreamEndsWithItsSummary)
{
    const QString fleet =
        QStringLiteral(R"({"devices":[{"name":"T1","tcp":"%1"}],"journals":["events"]})").arg(tcp);
    const QString db = "sqlite:" + dir.filePath("ORB_KTZRPN_DATABASE.db");
    const QStringList survey {"survey", "--tcp-prefix", "127.0.0.", "--port", QString::number(sim.tcpPort())};
    // The actions that print several results, in an order that fills the database the later
    // ones read; the shape of the last text line.
    const struct {
        QStringList args;
        QByteArray input;
        QString lastText;
    } cases[] = {
        {{"--tcp", tcp, "download", "events", "--progress"}, {}, "^events of device \\d+: .* already in "},
        {{"--tcp", tcp, "watch", "--count", "2", "--interval", "0.1"}, {}, "^2 polls, 0 failed$"},
        {{"collect", "--fleet", "-", "--once"}, fleet.toUtf8(), "^1 cycles, 1 collected, 0 failed"},
        {survey + QStringList {"--skip", "2-254"}, {}, "^1 controllers found$"},
        // Nobody answering: a listing that finds nothing, an empty list.
        {survey + QStringList {"--skip", "1-254"}, {}, "^0 controllers found$"},
        {{"--tcp", tcp, "oscillograms", "list"}, {}, "^\\d+ oscillograms on the device$"},
        {{"--tcp", tcp, "oscillograms", "copy"}, {}, "^\\d+ oscillograms on the device: \\d+ stored"},
        {{"--tcp", tcp, "oscillograms", "export", "all", dir.path()}, {}, "^\\d+ oscillograms exported to "},
        {{"db", "copy", "--from", db, "--to", "sqlite:" + dir.filePath("to.db")}, {}, "^\\d+ rows copied, "},
        {{"db", "prune", "--journal", "events", "--before", "2000-01-01"}, {},
            "^0 records deleted from \\d+ tables$"},
        // JSON lines stay JSON lines to their end, --json or not.
        {{"export", "events", "-", "--format", "jsonl"}, {}, {}},
    };
    for (const auto &c : cases) {
        for (const bool json : {false, true}) {
            const QStringList args = json ? c.args + QStringList {"--json"} : c.args;
            const std::string what = args.join(' ').toStdString();
            const CliRun r = runCliProcess(args, c.input);
            EXPECT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
            const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_FALSE(lines.isEmpty()) << what;
            if (!json && !c.lastText.isEmpty()) {
                EXPECT_TRUE(QRegularExpression(c.lastText).match(lines.last()).hasMatch())
                    << what << ": " << lines.last().toStdString();
                continue;
            }
            const QJsonObject last = QJsonDocument::fromJson(lines.last().toUtf8()).object();
            EXPECT_EQ(last.value("summary"), QJsonValue(true)) << what << ": " << lines.last().toStdString();
            EXPECT_EQ(last.value("ok"), QJsonValue(true)) << what;
            // The summary is the last line and the only one.
            for (int i = 0; i + 1 < lines.size(); ++i)
                EXPECT_FALSE(lines[i].contains("\"summary\"")) << what << ": " << lines[i].toStdString();
        }
    }
}

TEST_F(CliContract, QuietAndVerbose)
{
    const QStringList read {"--tcp", tcp, "read", "0", "2"};
    const CliRun normal = runCliProcess(read);
    EXPECT_EQ(normal.status, 0);
    EXPECT_TRUE(normal.err.isEmpty()) << normal.err.toStdString();
    const CliRun verbose = runCliProcess(read + QStringList {"-v"});
    EXPECT_EQ(verbose.out, normal.out);
    EXPECT_TRUE(verbose.err.contains(QString::fromUtf8("Выполняется команда чтения группы регистров")))
        << verbose.err.toStdString();
    const CliRun quiet = runCliProcess({"-q", "survey", "--serial", dir.filePath("no-such-port")});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.err.count(QLatin1Char('\n')), 1) << "the reason only: " << quiet.err.toStdString();
    EXPECT_EQ(runCliProcess({"-q", "-v", "cmd", "--list"}).status, 2);
    const CliRun version = runCliProcess({"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("ktzrpn-cli "));
}

}  // namespace
