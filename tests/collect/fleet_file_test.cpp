// The fleet file: the documented form read whole, and bad files refused with the entry named.
#include "collect/fleet_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// A full file in the documented form, with TCP and serial devices, a journal list and a clock
// section, is read into a Fleet.
TEST(FleetFile, ReadsTheDocumentedForm)
{
    Fleet f;
    const QByteArray text = R"({"devices": [
        {"name": "T1", "tcp": "127.0.0.5:502", "unit": 3, "serial_number": 12255420},
        {"name": "T2", "serial": "/dev/ttyUSB0", "baud": 9600, "parity": "even", "address": 3},
        {"serial": "/dev/ttyUSB0", "baud": 9600, "parity": "even", "address": 4}],
      "journals": ["measurements", "oscillograms", "switches"],
      "clock": {"max_drift_s": 30, "set": true}})";
    // parseFleet returns an empty string on success and the reason otherwise. Comparing it as a
    // std::string shows that reason if the test fails.
    ASSERT_EQ(parseFleet(text, &f).toStdString(), "");
    ASSERT_EQ(f.devices.size(), 3);
    EXPECT_EQ(f.devices[0].host, "127.0.0.5");
    EXPECT_EQ(f.devices[0].port, 502);
    EXPECT_EQ(f.devices[0].unit, 3);
    // value_or(0) turns a missing serial number into a failed comparison rather than an exception.
    EXPECT_EQ(f.devices[0].serialNumber.value_or(0), 12255420u);
    EXPECT_TRUE(f.devices[0].tcp());
    EXPECT_FALSE(f.devices[1].tcp());
    EXPECT_EQ(f.devices[1].baud, 9600);
    // The parity word "even" is stored as the letter 'E'.
    EXPECT_EQ(f.devices[1].parity, 'E');
    EXPECT_EQ(f.devices[1].address, 3);
    EXPECT_FALSE(f.devices[1].serialNumber.has_value());
    EXPECT_EQ(f.devices[2].name, "/dev/ttyUSB0#4");  // a name made up when none is given
    EXPECT_EQ(
        f.journals, (QVector<Journal> {Journal::Measurements, Journal::Oscillograms, Journal::Switchings}));
    EXPECT_TRUE(f.clock.enabled);
    EXPECT_EQ(f.clock.maxDriftS, 30);
    EXPECT_TRUE(f.clock.set);
}

TEST(FleetFile, DefaultsToAllJournalsAndNoClockCheck)
{
    Fleet f;
    ASSERT_EQ(parseFleet(R"({"devices": [{"tcp": "127.0.0.2:1502"}]})", &f).toStdString(), "");
    EXPECT_EQ(f.journals,
        (QVector<Journal> {
            Journal::Measurements, Journal::Events, Journal::Switchings, Journal::Oscillograms}));
    EXPECT_FALSE(f.clock.enabled);
    // An unnamed TCP device with no unit is named HOST:PORT. A second one on the same gateway with
    // unit 2 gets "#2" added, so the two names differ.
    EXPECT_EQ(f.devices[0].name, "127.0.0.2:1502");
    // Two units behind one gateway: each a name of its own.
    ASSERT_EQ(
        parseFleet(R"({"devices": [{"tcp": "127.0.0.2:1502"}, {"tcp": "127.0.0.2:1502", "unit": 2}]})", &f)
            .toStdString(),
        "");
    EXPECT_EQ(f.devices[1].name, "127.0.0.2:1502#2");
}

// Each case pairs a bad file with a fragment of the reason. The match uses contains, so the text
// around the fragment may change.
TEST(FleetFile, RefusesBadFilesNamingTheEntry)
{
    const struct {
        const char *text;
        const char *message;  // a part of the reason
    } cases[] = {
        {"{", "not JSON"},
        {"[]", "not a JSON object"},
        {R"({"devices": []})", "lists no device"},
        {R"({"devices": [{"tcp": "127.0.0.2:1502"}], "extra": 1})", "unknown key \"extra\""},
        {R"({"devices": [{"name": "T1", "tcp": "127.0.0.2"}]})", "devices[0] (T1): \"tcp\" is not HOST:PORT"},
        {R"({"devices": [{"tcp": "127.0.0.2:1502"}, {"name": "T2", "tcp": "h:70000"}]})", "devices[1] (T2)"},
        {R"({"devices": [{"name": "T1"}]})", "devices[0] (T1): needs either \"tcp\" or \"serial\""},
        {R"({"devices": [{"tcp": "a:1", "serial": "/dev/x", "address": 1}]})", "needs either"},
        {R"({"devices": [{"serial": "/dev/x"}]})", "devices[0]: \"address\" is not 1..247"},
        {R"({"devices": [{"serial": "/dev/x", "address": 248}]})", "\"address\" is not 1..247"},
        {R"({"devices": [{"serial": "/dev/x", "address": 1.5}]})", "\"address\" is not 1..247"},
        {R"({"devices": [{"serial": "/dev/x", "address": 1, "baud": 1000}]})", "\"baud\""},
        {R"({"devices": [{"serial": "/dev/x", "address": 1, "parity": "mark"}]})", "\"parity\""},
        {R"({"devices": [{"tcp": "a:1", "address": 2}]})", "\"address\" belongs to a serial device"},
        {R"({"devices": [{"tcp": "a:1", "serial_number": -1}]})", "\"serial_number\""},
        {R"({"devices": [{"tcp": "a:1", "unit": 256}]})", "\"unit\""},
        {R"({"devices": [{"name": "A", "tcp": "a:1"}, {"name": "A", "tcp": "b:1"}]})",
            "devices[1]: the name \"A\" is taken"},
        {R"({"devices": [{"serial": "/dev/x", "address": 1}, {"serial": "/dev/x", "address": 1}]})",
            "devices[1]: the name \"/dev/x#1\" is taken"},
        {R"({"devices": [{"serial": "/dev/x", "address": 1}, {"serial": "/dev/x", "address": 2, "baud": 9600}]})",
            "another speed"},
        {R"({"devices": [{"tcp": "a:1"}], "journals": ["measurements", "alarms"]})",
            "unknown journal \"alarms\""},
        {R"({"devices": [{"tcp": "a:1"}], "journals": ["oscillogram"]})", "unknown journal \"oscillogram\""},
        {R"({"devices": [{"tcp": "a:1"}], "clock": {"max_drift_s": -1}})", "clock: \"max_drift_s\""},
        {R"({"devices": [{"tcp": "a:1"}], "clock": {"set": "yes"}})", "clock: \"set\""},
        {R"({"devices": [{"tcp": "a:1"}], "clock": {"drift": 5}})", "clock: unknown key \"drift\""},
    };
    for (const auto &c : cases) {
        Fleet f;
        f.journals = {Journal::Events};
        const QString why = parseFleet(c.text, &f);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.message))) << c.text << " -> " << why.toStdString();
        EXPECT_EQ(f.journals, QVector<Journal> {Journal::Events}) << c.text;  // left as it was
    }
}

// Reads a whole file. A failed open is recorded, and the empty result then fails the parse that
// follows.
QByteArray sourceFile(const char *path)
{
    QFile f(QString::fromUtf8(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return f.readAll();
}

// The example the package installs for administrators is a valid fleet file, showing both kinds
// of controller and the clock check, and each key it uses is described in the manual page and
// in the collection's README (installed beside it).
TEST(FleetFile, TheInstalledExampleIsValidAndEachOfItsKeysDescribed)
{
    // The example, the manual page and the README are found through build-time path macros.
    const QByteArray example = sourceFile(KTZRPN_FLEET_EXAMPLE);
    Fleet f;
    ASSERT_EQ(parseFleet(example, &f).toStdString(), "");
    ASSERT_EQ(f.devices.size(), 2);
    EXPECT_TRUE(f.devices[0].tcp());
    EXPECT_FALSE(f.devices[1].tcp());
    EXPECT_TRUE(f.clock.enabled);

    // Keys as the documents name them: devices[].name, journals, max_drift_s.
    QStringList keys;
    // Collects key names the way the documents write them. Arrays of objects give
    // "devices[].name"-style keys. Any other top-level value gives its own key plus its object
    // keys, if it has any.
    const QJsonObject top = QJsonDocument::fromJson(example).object();
    for (auto it = top.begin(); it != top.end(); ++it) {
        const QJsonArray entries = it->toArray();
        if (!entries.isEmpty() && entries.first().isObject()) {
            for (const QJsonValue &entry : entries)
                for (const QString &k : entry.toObject().keys()) keys << it.key() + QStringLiteral("[].") + k;
            continue;
        }
        keys << it.key() << it->toObject().keys();
    }
    // Each device entry repeats keys such as name, so duplicates are removed before counting.
    keys.removeDuplicates();
    // Fixed at 12: adding a key to the example without updating this count fails the test.
    EXPECT_EQ(keys.size(), 12);  // every key a fleet file takes
    const QString manual = QString::fromUtf8(sourceFile(KTZRPN_CLI_MANUAL));
    const QString readme = QString::fromUtf8(sourceFile(KTZRPN_COLLECT_README));
    for (const QString &key : keys) {
        // The manual must show each key between asterisks and the README between backticks.
        EXPECT_TRUE(manual.contains(QLatin1Char('*') + key + QLatin1Char('*')))
            << "manual page: " << key.toStdString();
        EXPECT_TRUE(readme.contains(QLatin1Char('`') + key + QLatin1Char('`')))
            << "README: " << key.toStdString();
    }
}

}  // namespace
