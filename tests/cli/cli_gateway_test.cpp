// ktzrpn-cli behind a Modbus TCP gateway that routes unit 1 to controller A and unit 2 to
// controller B: download, oscillograms, watch, datafile save and collect send every request to
// the unit asked for, so B's data is stored and shown under B's serial number and none of A's.
#include "tests/support/cli_run.h"
#include "tests/support/modbus_gateway.h"
#include "tests/support/sim_child.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

struct Controller {
    quint32 serial;
    int measurements, events, switches, oscillograms;
    int drives;
    int alarm;
};
constexpr Controller kA {424201, 10, 12, 5, 2, 1, 0};
constexpr Controller kB {424202, 7, 9, 4, 3, 3, 1};

const char *const kTables[] = {
    "ktzrpnrecsarchive", "ktzrpneventsarchive", "ktzrpnswitchrecsarchive", "ktzrpnoscillograms"};

int heldIn(const Controller &c, int table)
{
    const int counts[] = {c.measurements, c.events, c.switches, c.oscillograms};
    return counts[table];
}

// The rows of a table in an SQLite file; -1 when it has no such table.
qint64 rowsIn(const QString &file, const QString &table)
{
    sqlite3 *db = nullptr;
    qint64 rows = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = QStringLiteral("select count(*) from %1").arg(table).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            rows = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

QJsonObject scenarioOf(const Controller &c, int address)
{
    return QJsonObject {{"serial", double(c.serial)}, {"address", address}, {"tcp", "127.0.0.1:0"},
        {"journals",
            QJsonObject {{"measurements", c.measurements}, {"events", c.events}, {"switches", c.switches}}},
        {"oscillograms", c.oscillograms}, {"config", QJsonObject {{"drives_number", c.drives}}},
        {"signalization", QJsonObject {{"alarm", c.alarm}}}};
}

class CliGatewayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString scenario = dir.filePath("scenario.json");
        QFile f(scenario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject {{"devices", QJsonArray {scenarioOf(kA, 1), scenarioOf(kB, 2)}}})
                    .toJson());
        f.close();
        ASSERT_TRUE(sim.start({"--scenario", scenario})) << sim.error().toStdString();
        ASSERT_EQ(sim.endpoints().size(), 2u);
        ASSERT_TRUE(gateway.start({{1, sim.endpoints()[0]}, {2, sim.endpoints()[1]}}));
        tcp = QStringLiteral("127.0.0.1:%1").arg(gateway.port());
    }

    CliRun run(const QString &dataDir, const QStringList &words)
    {
        return runCliProcess(
            QStringList {"--tcp", tcp, "--json", "--data-dir", dataDir, "--timeout", "1000"} + words, {},
            120000);
    }
    static QString databaseIn(const QTemporaryDir &d) { return d.filePath("ORB_KTZRPN_DATABASE.db"); }
    static QString tableOf(const Controller &c, int table)
    {
        return QString::fromLatin1(kTables[table]) + QString::number(c.serial);
    }
    static QJsonObject lastObject(const CliRun &r)
    {
        return QJsonDocument::fromJson(r.out.trimmed().split('\n').last().toUtf8()).object();
    }
    int unitOneRequests() const
    {
        const auto requests = gateway.requests();
        const auto one = requests.find(1);
        return one == requests.end() ? 0 : one->second;
    }

    QTemporaryDir dir;
    SimChild sim;
    simtest::ModbusGateway gateway;
    QString tcp;
};

// Each storing action with --unit 2 into a database of its own: B's table holds B's records, A
// has no table, and no request went to unit 1.
TEST_F(CliGatewayTest, StoringActionsWithUnitTwoStoreControllerBsDataOnly)
{
    const struct {
        QStringList words;
        int table;  // the one it fills; -1: datafile save, all four into the file
    } cases[] = {
        {{"download", "measurements"}, 0},
        {{"download", "events"}, 1},
        {{"download", "switches"}, 2},
        {{"oscillograms", "copy"}, 3},
        {{"datafile", "save", "B.arp"}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        QTemporaryDir data;
        QStringList words = c.words;
        if (c.table < 0) words.last() = data.filePath(words.last());
        const int before = unitOneRequests();
        const CliRun r = run(data.path(), words + QStringList {"--unit", "2"});
        ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(unitOneRequests(), before);
        const QString file = c.table < 0 ? words.last() : databaseIn(data);
        for (int t = 0; t < 4; ++t) {
            if (c.table >= 0 && t != c.table) continue;
            EXPECT_EQ(rowsIn(file, tableOf(kB, t)), heldIn(kB, t)) << kTables[t];
            EXPECT_EQ(rowsIn(file, tableOf(kA, t)), -1) << kTables[t];
        }
        if (c.table < 0) {
            EXPECT_EQ(lastObject(r).value("serial_number").toInteger(), kB.serial);
        }
    }
}

// watch shows B's configuration and alarm word with --unit 2, A's with unit 1.
TEST_F(CliGatewayTest, WatchShowsTheControllerOfItsUnit)
{
    const Controller units[] = {kA, kB};
    for (int u = 1; u <= 2; ++u) {
        const Controller &c = units[u - 1];
        const QString unit = QString::number(u);
        SCOPED_TRACE(unit.toStdString());
        const CliRun r = run(dir.path(), {"watch", "--count", "1", "--unit", unit});
        ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        // The poll, before the run's summary.
        const QJsonObject o = QJsonDocument::fromJson(r.out.section('\n', 0, 0).toUtf8()).object();
        EXPECT_EQ(lastObject(r).value("summary"), true);
        EXPECT_EQ(o.value("drives_number").toInt(), c.drives) << r.out.toStdString();
        EXPECT_EQ(o.value("signalization").toObject().value("AlarmWord").toInt(), c.alarm)
            << r.out.toStdString();
    }
}

// A fleet of two controllers behind one gateway: each one's journals and oscillograms under
// its own serial number.
TEST_F(CliGatewayTest, CollectStoresEachUnitsJournalsUnderItsSerialNumber)
{
    const Controller units[] = {kA, kB};
    QJsonArray devices;
    for (int u = 1; u <= 2; ++u)
        devices.append(
            QJsonObject {{"tcp", tcp}, {"unit", u}, {"serial_number", double(units[u - 1].serial)}});
    const QString fleet = dir.filePath("fleet.json");
    QFile f(fleet);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject {{"devices", devices}}).toJson());
    f.close();
    QTemporaryDir data;
    const CliRun r = run(data.path(), {"collect", "--fleet", fleet, "--once"});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    for (const Controller &c : units)
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(rowsIn(databaseIn(data), tableOf(c, t)), heldIn(c, t)) << c.serial << " " << kTables[t];
}

}  // namespace
