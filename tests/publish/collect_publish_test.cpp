// ktzrpn-cli collect publishing to a real mosquitto broker, over TLS with a password: the
// retained state, alarms and status of two simulated controllers; each new event once with
// the text of the event-code table; a broker stopped during a cycle and started again; a
// collector killed with -9 marked offline by its will; a refused login told once while the
// collection goes on.
#include "tests/support/cli_run.h"
#include "tests/support/sim_child.h"
#include "tests/support/test_broker.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {
// Serial number of the first simulated controller; the second has the next one, and topics and
// state payloads are checked against them.
constexpr quint32 kFirstSerial = 12255420;
// Event records each simulated controller starts with; the expected event totals are built from
// it.
constexpr int kEvents = 6;
// Prefix and station are the first two parts of every topic, as topic() builds it.
const QString kPrefix = QStringLiteral("utility");
const QString kStation = QStringLiteral("PS-7");

// A payload that is not a JSON object yields an empty object, so the checks on it fail instead of
// crashing.
QJsonObject json(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// What python3-jsonschema finds wrong with each {"schema": FILE, "payload": ...}; empty when
// nothing.
QString schemaProblems(const QJsonArray &items)
{
    // Feeds the items to the script as one JSON array on stdin. For each item the script loads the
    // schema file and prints one line per Draft 2020-12 error, giving the schema's file name, the
    // path in the payload and the message. Output of both channels is returned, prefixed with
    // "python3:" when the script fails, for example when the jsonschema module is missing.
    const char *script = R"(
import json, sys, jsonschema
for item in json.load(sys.stdin):
    with open(item["schema"]) as f:
        schema = json.load(f)
    for e in jsonschema.Draft202012Validator(schema).iter_errors(item["payload"]):
        print(item["schema"].rsplit("/", 1)[-1], list(e.path), e.message)
)";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("python3", {"-c", script});
    p.write(QJsonDocument(items).toJson());
    p.closeWriteChannel();
    // This is also the result when python3 cannot be started at all, since waitForFinished then
    // returns false.
    if (!p.waitForFinished(60000)) return "python3 did not finish";
    const QString out = QString::fromUtf8(p.readAll());
    return p.exitCode() == 0 ? out : "python3: " + out;
}

class CollectPublishTest : public ::testing::Test
{
protected:
    // Each test gets its own directory, broker and simulator, so retained messages and stored
    // records from one test do not reach the next.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString why = broker.start();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        // Two controllers with a few records of each journal; the second one in alarm.
        QJsonArray devices;
        // Port 0 in the scenario; the ports the simulator really listens on are read from
        // sim.endpoints() when the fleet file is written.
        for (int i = 0; i < 2; ++i)
            devices << QJsonObject {{"serial", double(kFirstSerial + i)}, {"address", i + 1},
                {"tcp", QString("127.0.0.%1:0").arg(i + 2)},
                {"journals", QJsonObject {{"measurements", 3}, {"events", kEvents}, {"switches", 2}}}};
        QFile f(dir.filePath("scenario.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject {{"devices", devices}}).toJson());
        f.close();
        ASSERT_TRUE(sim.start({"--scenario", f.fileName()})) << sim.error().toStdString();
        // Only the second controller (address 2) is put in alarm, which the alarm checks rely on.
        ASSERT_TRUE(sim.command("alarm @2 on").startsWith("ok"));
        // Imports the event-code table into the data directory that every collector run uses, so
        // published events can carry their texts.
        const CliRun codes =
            runCliProcess({"import-event-codes", KTZRPN_SIM_EVENT_CODES, "--data-dir", dir.path()});
        ASSERT_EQ(codes.status, 0) << codes.err.toStdString();
        QFile csv(KTZRPN_SIM_EVENT_CODES);
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        // Reads the same table for the expected texts. Lines starting with '#' or without ';' are
        // skipped; the code is the field before the first ';', and the text is all after it,
        // trimmed.
        for (const QString &line : QString::fromUtf8(csv.readAll()).split('\n'))
            if (!line.startsWith('#') && line.contains(';'))
                codeTexts.insert(line.section(';', 0, 0).toInt(), line.section(';', 1).trimmed());
    }

    // Writes fleet.json, at the same path on every call, naming the controllers T1 and T2 and
    // pointing the MQTT settings at the broker's TLS URL with the given password file and CA.
    // EXPECT is used because ASSERT cannot be used in a function that returns a value.
    QString fleet(const QString &passwordFile, const QStringList &journals = {"events", "switches"})
    {
        QJsonArray devices;
        for (int i = 0; i < 2; ++i) {
            const simtest::Endpoint &e = sim.endpoints().at(size_t(i));
            devices << QJsonObject {{"name", QString("T%1").arg(i + 1)},
                {"tcp", QString("%1:%2").arg(QString::fromStdString(e.host)).arg(e.port)}};
        }
        const QJsonObject mqtt {{"url", broker.tlsUrl()}, {"topic_prefix", kPrefix}, {"station", kStation},
            {"client_id", "collector-test"}, {"username", TestBroker::kUser}, {"password_file", passwordFile},
            {"ca_file", broker.caFile()}};
        const QString path = dir.filePath("fleet.json");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject {{"devices", devices},
                                  {"journals", QJsonArray::fromStringList(journals)}, {"mqtt", mqtt}})
                    .toJson());
        return path;
    }
    // The default "--once" runs one cycle and exits. Passing other arguments replaces it, as the
    // tests that run the collector with an interval do.
    QStringList args(const QString &fleetPath, const QStringList &more = {"--once"}) const
    {
        return QStringList {"collect", "--fleet", fleetPath, "--json", "--data-dir", dir.path(), "--timeout",
                   "1000", "--tries", "2"} +
            more;
    }
    // For example, topic(1, "status") is "utility/PS-7/12255421/status".
    QString topic(int device, const char *leaf) const
    {
        return QString("%1/%2/%3/%4").arg(kPrefix, kStation).arg(kFirstSerial + device).arg(leaf);
    }
    // The events received, by controller and running number: how many times each came.
    static QHash<QString, int> eventCounts(const QVector<ReceivedMessage> &messages)
    {
        QHash<QString, int> n;
        for (const ReceivedMessage &m : messages)
            if (m.topic.endsWith("/events"))
                ++n[m.topic + '#' + QString::number(json(m.payload).value("number").toInteger())];
        return n;
    }
    static int eventTotal(const QVector<ReceivedMessage> &messages)
    {
        int n = 0;
        for (const ReceivedMessage &m : messages) n += m.topic.endsWith("/events");
        return n;
    }

    QTemporaryDir dir;
    TestBroker broker;
    SimChild sim;
    QHash<int, QString> codeTexts;
};

// The collector has exited before the subscriber connects, so anything it receives comes from
// retained messages. Six is status, state and alarms for each of the two controllers.
TEST_F(CollectPublishTest, RetainedStateAlarmsAndStatusOfTwoControllers)
{
    const CliRun r = runCliProcess(args(fleet(broker.passwordFile())));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // A subscriber that comes later gets the retained messages.
    TestSubscriber sub("late", false);
    ASSERT_TRUE(sub.connect(broker.port(), kPrefix + "/#"));
    ASSERT_TRUE(sub.waitFor(
        [](const QVector<ReceivedMessage> &m) {
            return std::count_if(m.begin(), m.end(), [](const ReceivedMessage &x) { return x.retained; }) >=
                6;
        },
        10000));
    QHash<QString, QJsonObject> retained;
    for (const ReceivedMessage &m : sub.messages())
        if (m.retained) retained.insert(m.topic, json(m.payload));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject status = retained.value(topic(i, "status"));
        EXPECT_EQ(status.value("status").toString(), "online");
        EXPECT_EQ(status.value("name").toString(), QString("T%1").arg(i + 1));
        const QJsonObject state = retained.value(topic(i, "state"));
        EXPECT_EQ(state.value("serial_number").toInteger(), kFirstSerial + i);
        EXPECT_EQ(state.value("station").toString(), kStation);
        EXPECT_TRUE(state.value("values").toObject().value("drive1_OilTemperature").isDouble());
        EXPECT_EQ(state.value("units").toObject().value("drive1_OilTemperature").toString(), "°C");
        EXPECT_TRUE(state.value("clock_drift_s").isDouble());
        EXPECT_FALSE(state.value("time").toString().isEmpty());
        const QJsonObject alarms = retained.value(topic(i, "alarms"));
        EXPECT_EQ(alarms.value("alarm").toBool(), i == 1);
        EXPECT_FALSE(alarms.value("conditions").toObject().isEmpty());
        EXPECT_EQ(alarms.value("alarms").toArray().isEmpty(), i == 0);
    }
}

TEST_F(CollectPublishTest, EachNewEventOnceWithItsText)
{
    // Connected before both runs, so it sees the events as they are published, and each event must
    // arrive not retained.
    TestSubscriber sub("events-once", true);
    ASSERT_TRUE(sub.connect(broker.port(), kPrefix + "/#"));
    const QString f = fleet(broker.passwordFile());
    ASSERT_EQ(runCliProcess(args(f)).status, 0);
    ASSERT_TRUE(sim.command("add @1 events 3").startsWith("ok"));
    // A cycle with nothing new publishes no event again; the next one only the three new.
    ASSERT_EQ(runCliProcess(args(f)).status, 0);
    // Twelve events from the first run plus the three added give fifteen.
    ASSERT_TRUE(sub.waitFor(
        [](const QVector<ReceivedMessage> &m) { return eventTotal(m) >= 2 * kEvents + 3; }, 10000));
    // A short extra wait gives any duplicate time to arrive before counting.
    QThread::msleep(300);
    const QVector<ReceivedMessage> got = sub.messages();
    EXPECT_EQ(eventTotal(got), 2 * kEvents + 3);
    const QHash<QString, int> counts = eventCounts(got);
    EXPECT_EQ(counts.size(), 2 * kEvents + 3);
    for (auto it = counts.begin(); it != counts.end(); ++it) EXPECT_EQ(*it, 1) << it.key().toStdString();
    // Every message as its schema in docs/ describes it.
    QJsonArray checked;
    for (const ReceivedMessage &m : got) {
        const QString leaf = m.topic.section('/', -1);
        // The leaves "switches" and "events" map to singular schema names; status, state and
        // alarms use the leaf as it is.
        checked << QJsonObject {{"schema",
                                    QString("%1/docs/mqtt-%2.schema.json")
                                        .arg(KTZRPN_SOURCE_DIR,
                                            leaf == "switches"     ? "switch"
                                                : leaf == "events" ? "event"
                                                                   : leaf)},
            {"payload", json(m.payload)}};
    }
    // At least the fifteen events, the two switch records of each controller and the three
    // retained leaves of each controller.
    EXPECT_GE(checked.size(), 2 * kEvents + 3 + 2 * 2 + 2 * 3);
    EXPECT_EQ(schemaProblems(checked).toStdString(), "") << "with python3-jsonschema";
    for (const ReceivedMessage &m : got) {
        if (!m.topic.endsWith("/events")) continue;
        const QJsonObject e = json(m.payload);
        EXPECT_FALSE(m.retained);
        // ASSERT stops the test at an event whose code is not in the table and prints the payload.
        ASSERT_TRUE(codeTexts.contains(e.value("code").toInt())) << m.payload.constData();
        EXPECT_EQ(e.value("text").toString(), codeTexts.value(e.value("code").toInt()));
        EXPECT_FALSE(e.value("record_time").toString().isEmpty());
    }
}

TEST_F(CollectPublishTest, BrokerStoppedDuringACycleDeliversEveryEventOnce)
{
    // The subscriber's session is kept by the broker while it is away and across a restart.
    {
        // Connects and is destroyed at once; the same client name "restart" connects again later
        // to collect what the broker kept for it.
        TestSubscriber sub("restart", true);
        ASSERT_TRUE(sub.connect(broker.port(), kPrefix + "/+/+/events"));
    }
    const QString f = fleet(broker.passwordFile());
    QProcess collector;
    // "--interval 1" replaces "--once", so the collector runs cycles until it is signalled.
    collector.start(KTZRPN_CLI_PATH, args(f, {"--interval", "1"}));
    ASSERT_TRUE(collector.waitForStarted(5000));
    // Time for at least a first cycle to publish the starting events.
    QThread::msleep(1500);
    // The broker goes away while the collector goes on storing new events.
    broker.stop();
    ASSERT_TRUE(sim.command("add @all events 4").startsWith("ok"));
    QThread::msleep(2500);
    ASSERT_TRUE(broker.restart().isEmpty());
    ASSERT_TRUE(sim.command("add @2 events 2").startsWith("ok"));
    TestSubscriber sub("restart", true);
    ASSERT_TRUE(sub.connect(broker.port(), kPrefix + "/+/+/events"));
    // Six starting events for each of two controllers, four more for each while the broker was
    // down, and two more for the second after the restart: 12 + 8 + 2 = 22.
    const int expected = 2 * kEvents + 2 * 4 + 2;
    EXPECT_TRUE(
        sub.waitFor([&](const QVector<ReceivedMessage> &m) { return eventTotal(m) >= expected; }, 30000));
    // A cycle more, to see nothing comes twice.
    QThread::msleep(2500);
    ::kill(pid_t(collector.processId()), SIGTERM);
    // SIGTERM, unlike the SIGKILL of the next test, lets the collector end on its own terms before
    // its exit is awaited.
    ASSERT_TRUE(collector.waitForFinished(30000));
    const QVector<ReceivedMessage> got = sub.messages();
    EXPECT_EQ(eventTotal(got), expected);
    const QHash<QString, int> counts = eventCounts(got);
    EXPECT_EQ(counts.size(), expected);
    for (auto it = counts.begin(); it != counts.end(); ++it) EXPECT_EQ(*it, 1) << it.key().toStdString();
}

TEST_F(CollectPublishTest, KilledCollectorIsOfflineByItsWill)
{
    TestSubscriber sub("watcher", false);
    ASSERT_TRUE(sub.connect(broker.port(), kPrefix + "/+/+/status"));
    QProcess collector;
    // An interval of an hour keeps the collector connected and idle after its first cycle. Once it
    // is killed, only the broker's will can turn the status to offline.
    collector.start(KTZRPN_CLI_PATH, args(fleet(broker.passwordFile()), {"--interval", "3600"}));
    ASSERT_TRUE(collector.waitForStarted(5000));
    auto statusOf = [&](int device, const QString &want) {
        return [=](const QVector<ReceivedMessage> &m) {
            // Looks only at the newest status message for that controller, walking back from the
            // end.
            for (int k = int(m.size()) - 1; k >= 0; --k)
                if (m[k].topic == topic(device, "status"))
                    return json(m[k].payload).value("status").toString() == want;
            return false;
        };
    };
    ASSERT_TRUE(sub.waitFor(statusOf(0, "online"), 20000));
    ASSERT_TRUE(sub.waitFor(statusOf(1, "online"), 20000));
    ::kill(pid_t(collector.processId()), SIGKILL);
    collector.waitForFinished(5000);
    // The broker sees the connection gone at once (the socket closes) and sends the will.
    EXPECT_TRUE(sub.waitFor(statusOf(0, "offline"), 20000));
    EXPECT_TRUE(sub.waitFor(statusOf(1, "offline"), 20000));
    // The last status message of the first controller must carry the reason it went offline.
    QString reason;
    for (const ReceivedMessage &m : sub.messages())
        if (m.topic == topic(0, "status")) reason = json(m.payload).value("reason").toString();
    EXPECT_FALSE(reason.isEmpty());
}

TEST_F(CollectPublishTest, RefusedLoginIsToldOnceAndCollectionGoesOn)
{
    const QString wrong = dir.filePath("wrong.txt");
    QFile w(wrong);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write("not-the-password\n");
    w.close();
    // Only the events journal is collected, with a password file whose content the broker refuses.
    const CliRun r = runCliProcess(args(fleet(wrong, {"events"})));
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The refusal is reported once for the whole run, naming the broker URL.
    EXPECT_EQ(r.err.count("refused the login"), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(broker.tlsUrl())) << r.err.toStdString();
    // The wrong password must appear in neither output stream.
    EXPECT_FALSE(r.err.contains("not-the-password"));
    EXPECT_FALSE(r.out.contains("not-the-password"));
    // Three "ok":true results in the JSON output show that the collection went on without the
    // broker.
    EXPECT_EQ(r.out.count("\"ok\":true"), 3) << r.out.toStdString();
}

TEST_F(CollectPublishTest, PublishingMarksThatCannotBeReadStopTheStart)
{
    // Read as empty they would skip what the broker has not had yet.
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder);
        const QString marks = dir.filePath("publish_marks.json");
        // Clears what the previous iteration left at the same path, a folder or a file.
        QDir(marks).removeRecursively();
        QFile::remove(marks);
        if (folder) {
            ASSERT_TRUE(QDir().mkpath(marks));
        } else {
            QFile f(marks);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // A cut-off JSON document that cannot be parsed.
            f.write("{\"databases\": ");
        }
        const CliRun r = runCliProcess(args(fleet(broker.passwordFile())));
        // Exit status 2, with the path named in the error: the run does not start when it cannot
        // read the marks.
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(marks)) << r.err.toStdString();
    }
}

}  // namespace
