// Three collectors on one fleet file and one server (the private PostgreSQL server of the
// test): every controller read once per cycle by one of them, every record stored once; one
// collector killed with -9 in the middle of its cycle leaves nothing unread and nothing doubled.
// `collect --status` tells who read each controller.
#include "database/controller_claim.h"
#include "database/database_connection.h"
#include "schema/journal_tables.h"
#include "tests/support/cli_run.h"
#include "tests/support/db_backends.h"
#include "tests/support/sim_child.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Controller i has serial kFirstSerial + i and is named T followed by i in the fleet.
constexpr quint32 kFirstSerial = 31554400;
constexpr int kControllers = 30;
// Oscillograms are not collected here; the scenario gives each controller none.
const QList<QPair<Journal, int>> kJournals {
    {Journal::Measurements, 60}, {Journal::Events, 20}, {Journal::Switchings, 6}};

// Each test gets a fresh server database, 30 simulated controllers and a fleet file that names
// them all with their serial numbers.
class SharedFleetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Fills url with a new database on the server backend.
        ASSERT_TRUE(newWorkingDatabase(DbBackend::Server, &url));
        QJsonObject journals;
        for (const auto &[kind, count] : kJournals) journals[journalName(kind)] = count;
        QJsonArray simulated, devices;
        for (int i = 0; i < kControllers; ++i)
            simulated.append(QJsonObject {{"serial", double(kFirstSerial + i)}, {"address", i + 1},
                {"tcp", QString("127.0.0.%1:0").arg(i + 2)}, {"journals", journals}, {"oscillograms", 0}});
        ASSERT_TRUE(sim.start({"--scenario", write("scenario.json", QJsonObject {{"devices", simulated}})}))
            << sim.error().toStdString();
        // The endpoint at index i belongs to serial kFirstSerial + i, so the fleet's serial_number
        // matches the controller behind each address.
        for (int i = 0; i < kControllers; ++i) {
            const simtest::Endpoint &e = sim.endpoints().at(size_t(i));
            devices.append(QJsonObject {{"name", QString("T%1").arg(i)},
                {"tcp", QString("%1:%2").arg(QString::fromStdString(e.host)).arg(e.port)},
                {"serial_number", double(kFirstSerial + i)}});
        }
        fleet = write("fleet.json",
            QJsonObject {
                {"devices", devices}, {"journals", QJsonArray {"measurements", "events", "switches"}}});
    }
    // Writes into the temporary directory and returns the full path.
    QString write(const QString &name, const QJsonObject &o)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(o).toJson());
        return f.fileName();
    }
    // All collectors share the fleet, data directory and database URL. The --collector name is
    // what other collectors' read_by and the status report show, and mode adds --once or
    // --interval.
    void startCollector(QProcess &p, const QString &name, const QStringList &mode)
    {
        p.start(QStringLiteral(KTZRPN_CLI_PATH),
            QStringList {"collect", "--fleet", fleet, "--json", "--data-dir", dir.path(), "--database", url,
                "--collector", name, "--timeout", "2000"} +
                mode);
        // An ASSERT inside a helper only returns from the helper, and the calling test carries on.
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    // Returns -1 when the query fails or yields no row, so a failure never equals an expected
    // count.
    qint64 count(DatabaseConnection &db, const QString &sql)
    {
        QSqlQuery q(db.database());
        return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
    }
    // Every journal of every controller holds each record once.
    void expectEveryRecordOnce()
    {
        DatabaseConnection db;
        ASSERT_TRUE(db.openWorking(dir.path(), url).ok);
        for (int i = 0; i < kControllers; ++i)
            for (const auto &[kind, records] : kJournals) {
                // Each journal table must hold exactly the scenario's record count, so nothing was
                // lost or stored twice.
                const QString table = DeviceTableNames::forSerial(kFirstSerial + i).name(kind);
                EXPECT_EQ(count(db, "select count(*) from " + quoteIdentifier(table)), records)
                    << table.toStdString();
            }
    }

    QTemporaryDir dir;
    QString url, fleet;
    SimChild sim;
};

TEST_F(SharedFleetTest, ThreeCollectorsReadEveryControllerOnceAndStoreEveryRecordOnce)
{
    std::vector<std::unique_ptr<QProcess>> collectors;
    for (int c = 0; c < 3; ++c) {
        collectors.push_back(std::make_unique<QProcess>());
        startCollector(*collectors.back(), QString("C%1").arg(c), {"--once"});
    }
    QHash<QString, int> readings;  // by controller: collectors that read it
    QHash<QString, int> lines;     // by controller: lines about it, read or left to another
    for (auto &p : collectors) {
        ASSERT_TRUE(p->waitForFinished(180000));
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString() << p->readAllStandardError().toStdString();
        for (const QString &l : out.split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(l.toUtf8()).object();
            // The summary line is not about one controller.
            if (o.value("summary").toBool()) continue;
            const QString name = o.value("name").toString();
            ++lines[name];
            // A line without a read_by string is a controller this collector read itself. With
            // one, the controller was left to the collector named there.
            if (!o.value("read_by").isString()) {
                ++readings[name];
                EXPECT_TRUE(o.value("ok").toBool()) << l.toStdString();
            } else {
                EXPECT_TRUE(o.value("read_by").toString().startsWith("C")) << l.toStdString();
            }
        }
    }
    for (int i = 0; i < kControllers; ++i) {
        const QString name = QString("T%1").arg(i);
        // Each controller was read by exactly one collector, and each of the three collectors
        // printed one line about it.
        EXPECT_EQ(readings.value(name), 1) << name.toStdString();
        EXPECT_EQ(lines.value(name), 3) << name.toStdString();
    }
    expectEveryRecordOnce();
    {
        // Where each journal was read up to is in the server, for whichever collector comes next.
        DatabaseConnection db;
        ASSERT_TRUE(db.openWorking(dir.path(), url).ok);
        // One mark per controller and journal: 30 × 3 = 90 rows.
        EXPECT_EQ(count(db, "select count(*) from ktzrpn_collect_marks"), kControllers * kJournals.size());
    }
    // The marks live only on the server, not in a file in the data directory.
    EXPECT_FALSE(QFile::exists(dir.filePath("collect_marks.json")));

    // The status names, for each controller, the one collector that read it, in cycle 1.
    const CliRun status =
        runCliProcess({"collect", "--status", "--json", "--data-dir", dir.path(), "--database", url});
    ASSERT_EQ(status.status, 0) << status.err.toStdString();
    int rows = 0;
    for (const QString &l : status.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(l.toUtf8()).object();
        if (o.value("summary").toBool()) {
            EXPECT_EQ(o.value("controllers").toInt(), kControllers);
            // Rows are counted before the summary is checked, so a summary printed early fails
            // here.
            EXPECT_EQ(rows, kControllers) << "the summary comes last";
            continue;
        }
        ++rows;
        EXPECT_EQ(o.value("cycle").toInt(), 1) << l.toStdString();
        EXPECT_EQ(o.value("result").toString(), "ok") << l.toStdString();
        EXPECT_TRUE(o.value("collector").toString().startsWith("C")) << l.toStdString();
    }
    EXPECT_EQ(rows, kControllers);

    // A second run has nothing new to read and reads each controller once again, in cycle 2.
    const CliRun again = runCliProcess({"collect", "--fleet", fleet, "--once", "--json", "--data-dir",
        dir.path(), "--database", url, "--collector", "C9"});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    // With no other collector running, nothing is left to another, and each journal of each
    // controller reports stored 0: 3 × 30 = 90 times.
    EXPECT_EQ(again.out.count("\"read_by\":\""), 0);
    EXPECT_EQ(again.out.count("\"stored\":0"), 3 * kControllers);
    expectEveryRecordOnce();
}

TEST_F(SharedFleetTest, AControllerAWorkstationHoldsIsLeftToItAndIsNoFailure)
{
    DatabaseConnection workstation;
    ASSERT_TRUE(workstation.openWorking(dir.path(), url).ok);
    // The session name is what the collector reports as read_by for the controller this session
    // holds.
    ASSERT_TRUE(ControllerClaim::nameSession(workstation, "ORB_KTZRPN ws1"));
    // The claim on T3's serial is held by this object for the whole test, so it spans the collect
    // run.
    ControllerClaim held(workstation, ControllerClaim::serialKey(kFirstSerial + 3));
    ASSERT_TRUE(held.taken());
    const CliRun r = runCliProcess({"collect", "--fleet", fleet, "--once", "--json", "--data-dir", dir.path(),
                                       "--database", url, "--collector", "C1"},
        {}, 180000);
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    int readBy = 0;
    for (const QString &l : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(l.toUtf8()).object();
        if (!o.value("read_by").isString()) continue;
        ++readBy;
        EXPECT_EQ(o.value("name").toString(), "T3");
        EXPECT_EQ(o.value("read_by").toString(), "ORB_KTZRPN ws1");
        // A held controller counts as ok, and the run still exits 0.
        EXPECT_TRUE(o.value("ok").toBool());
    }
    EXPECT_EQ(readBy, 1);
    // No measurements table exists for T3, so the collector read nothing from it.
    EXPECT_FALSE(
        workstation.hasTable(DeviceTableNames::forSerial(kFirstSerial + 3).name(Journal::Measurements)));
}

TEST_F(SharedFleetTest, ACollectorKilledMidCycleLeavesItsControllersToTheOthers)
{
    std::vector<std::unique_ptr<QProcess>> collectors;
    for (int c = 0; c < 3; ++c) {
        collectors.push_back(std::make_unique<QProcess>());
        // With --interval 2 the collectors keep running cycles instead of stopping after one.
        startCollector(*collectors.back(), QString("C%1").arg(c), {"--interval", "2"});
    }
    // Killed once it has read a controller: it is taking its next one.
    QProcess &victim = *collectors.front();
    QElapsedTimer waited;
    waited.start();
    while (!victim.canReadLine() && waited.elapsed() < 60000) victim.waitForReadyRead(100);
    ASSERT_TRUE(victim.canReadLine()) << "the collector read nothing in a minute";
    ::kill(pid_t(victim.processId()), SIGKILL);
    ASSERT_TRUE(victim.waitForFinished(10000));

    // The others read every controller in the first cycle and go on with the second.
    DatabaseConnection db;
    ASSERT_TRUE(db.openWorking(dir.path(), url).ok);
    // Counts successful readings from cycle 2 onward. Reaching kControllers means the survivors
    // got past the first cycle despite the victim.
    const QString done = "select count(*) from ktzrpn_collect_readings where cycle >= %1 and ok";
    waited.restart();
    while (count(db, done.arg(2)) < kControllers && waited.elapsed() < 180000) QThread::msleep(200);
    EXPECT_EQ(count(db, done.arg(2)), kControllers);
    for (size_t c = 1; c < collectors.size(); ++c) {
        ::kill(pid_t(collectors[c]->processId()), SIGTERM);
        ASSERT_TRUE(collectors[c]->waitForFinished(60000));
        EXPECT_EQ(collectors[c]->exitCode(), 0) << collectors[c]->readAllStandardError().toStdString();
    }
    // Even with the victim killed mid-cycle, no record is missing or doubled.
    expectEveryRecordOnce();
}

}  // namespace
