// ktzrpn-cli collect against the simulator: a fleet with a silent controller, one that drops
// the link in the middle of a journal and one with another serial number; the next cycle;
// the clock; alarms; a signal while storing and a second one; oscillograms; a serial line with two
// controllers; a bad file; the marks of each database apart; a collection into the server while
// another writer stores the same controller's journal.
#include "database/database_connection.h"
#include "journals/journal_store.h"
#include "schema/journal_tables.h"
#include "tests/journals/journal_rows.h"
#include "tests/support/cli_run.h"
#include "tests/support/db_backends.h"
#include "tests/support/sim_child.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// startSim gives the i-th device kFirstSerial + i unless its scenario sets a serial. tcpEntry and
// serialEntry expect the same number, so a fleet entry matches its device unless a test changes
// it.
constexpr quint32 kFirstSerial = 12255420;

// The temporary dir serves as the collector's data dir and holds the scenario and fleet files. One
// simulator child per test. The helpers write the fleet, run the CLI, parse its JSON lines and
// count stored rows.
class CollectSimTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // One simulator serving `devices` (scenario objects), each on its own 127.0.0.N.
    void startSim(QJsonArray devices, const QStringList &extra = {})
    {
        // Device i gets Modbus address i + 1. Over TCP it listens on 127.0.0.(i+2) with port 0,
        // for example device 0 on 127.0.0.2. With --pty there is no tcp key: all devices share the
        // one line and differ only by address.
        for (int i = 0; i < devices.size(); ++i) {
            QJsonObject d = devices[i].toObject();
            if (!d.contains("serial")) d["serial"] = double(kFirstSerial + i);
            d["address"] = i + 1;
            if (!extra.contains("--pty")) d["tcp"] = QString("127.0.0.%1:0").arg(i + 2);
            devices[i] = d;
        }
        const QString path = dir.filePath("scenario.json");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject {{"devices", devices}}).toJson());
        f.close();
        // Extra arguments such as --pty follow the scenario path.
        ASSERT_TRUE(sim.start(QStringList {"--scenario", path} + extra)) << sim.error().toStdString();
    }
    QJsonObject tcpEntry(int i, const QString &name) const
    {
        // The endpoint is the address the simulator reports for device i, so it carries the port
        // actually bound in place of the 0 asked for.
        const simtest::Endpoint &e = sim.endpoints().at(size_t(i));
        return QJsonObject {{"name", name},
            {"tcp", QString("%1:%2").arg(QString::fromStdString(e.host)).arg(e.port)},
            {"serial_number", double(kFirstSerial + i)}};
    }
    // The i-th controller of the simulator's pty line.
    QJsonObject serialEntry(int i, const QString &name) const
    {
        // The address i + 1 matches the one startSim gave device i.
        return QJsonObject {{"name", name}, {"serial", sim.ptyPath()}, {"address", i + 1}, {"baud", 115200},
            {"serial_number", double(kFirstSerial + i)}};
    }
    // Overwrites fleet.json on each call. EXPECT is used rather than ASSERT because ASSERT cannot
    // return from a function that returns a value.
    QString writeFleet(const QJsonObject &fleet)
    {
        const QString path = dir.filePath("fleet.json");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(fleet).toJson());
        return path;
    }
    // The short timeout and single try make failing controllers fail quickly. `more` replaces the
    // default --once, so a caller passing its own list must include --once to run one cycle.
    QStringList args(const QString &fleet, const QStringList &more = {"--once"}) const
    {
        return QStringList {"collect", "--fleet", fleet, "--json", "--data-dir", dir.path(), "--timeout",
                   "300", "--tries", "1"} +
            more;
    }
    // The JSON lines of a run, by controller name ("" for the summary).
    static QHash<QString, QJsonObject> lines(const CliRun &r)
    {
        // Every output line must be a JSON object with "ok". The summary line is stored under ""
        // and others under their controller name. A later line with the same name replaces an
        // earlier one.
        QHash<QString, QJsonObject> out;
        for (const QString &l : r.out.split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(l.toUtf8()).object();
            EXPECT_TRUE(o.contains("ok")) << l.toStdString();
            out.insert(o.value("summary").toBool() ? QString() : o.value("name").toString(), o);
        }
        return out;
    }
    // Counts rows of one journal table of a serial in the working database, or in `database` if
    // given. Gives 0 when the table does not exist yet and −1 when the query fails.
    qint64 rows(quint32 serial, Journal table, const QString &database = QString())
    {
        DatabaseConnection db;
        EXPECT_TRUE(db.openWorking(dir.path(), database).ok);
        const QString name = DeviceTableNames::forSerial(serial).name(table);
        if (!db.hasTable(name)) return 0;
        QSqlQuery q(db.database());
        return q.exec("SELECT COUNT(*) FROM " + quoteIdentifier(name)) && q.next() ? q.value(0).toLongLong()
                                                                                   : -1;
    }

    // One controller with `records` measurements and nothing else, and the fleet file of it.
    QString largeJournalFleet(int records)
    {
        // Only measurements are filled, so the run's length depends on `records` alone.
        startSim({QJsonObject {
            {"journals", QJsonObject {{"measurements", records}, {"events", 0}, {"switches", 0}}}}});
        return writeFleet(QJsonObject {
            {"devices", QJsonArray {tcpEntry(0, "T1")}}, {"journals", QJsonArray {"measurements"}}});
    }
    // Until the simulator has answered `count` requests (a minute at most); false if it has not.
    bool waitForRequests(int count)
    {
        // Polls the simulator's status every 50 ms and reads the number after "requests ".
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const QString status = sim.command("status");
            if (status.mid(status.indexOf("requests ") + 9).toInt() >= count) return true;
            if (waited.elapsed() > 60000) return false;
            QThread::msleep(50);
        }
    }

    // A collector that cycles until a signal ends it.
    ::testing::AssertionResult startCollector(
        QProcess &p, const QString &fleet, const QString &interval = "3600")
    {
        // The long default interval keeps the collector in its first cycle until the test signals
        // it.
        p.start(QStringLiteral(KTZRPN_CLI_PATH), args(fleet, {"--interval", interval}));
        if (p.waitForStarted(5000)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the collector did not start";
    }
    // One SIGTERM: the collector ends normally with status 0; out gets what it printed.
    ::testing::AssertionResult endsAfterOneSignal(QProcess &p, QString *out)
    {
        ::kill(pid_t(p.processId()), SIGTERM);
        // Output is read only after the process has ended, so it includes the final summary line.
        if (!p.waitForFinished(60000)) return ::testing::AssertionFailure() << "still running after a minute";
        *out = QString::fromUtf8(p.readAllStandardOutput());
        // Both a crash and a nonzero code count as failure, with both values printed.
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return ::testing::AssertionFailure()
                << "exit status " << p.exitStatus() << ", code " << p.exitCode();
        return ::testing::AssertionSuccess();
    }

    void failuresAndNextCycle(bool pty);

    QTemporaryDir dir;
    SimChild sim;
};

// A fleet of four on TCP (each on its own address) or on one pty line: a good controller, one
// that drops the link at the 30th record of the measurements (TCP: the connection closes; the
// line: no reply), one with another serial number and a silent one.
void CollectSimTest::failuresAndNextCycle(bool pty)
{
    // The same journal counts go to the three answering controllers, so their stored rows can be
    // compared.
    const QJsonObject journals {{"measurements", 48}, {"events", 10}, {"switches", 4}};
    // The second device drops one function-3 request, the 30th ("after 30", "times 1"). Only the
    // first run meets it, and the next cycle gets through. The fourth device never answers.
    startSim({QJsonObject {{"journals", journals}},
                 QJsonObject {{"journals", journals},
                     {"faults",
                         QJsonArray {QJsonObject {
                             {"action", "drop"}, {"function", 3}, {"after", 30}, {"times", 1}}}}},
                 QJsonObject {{"journals", journals}}, QJsonObject {{"silent", true}}},
        pty ? QStringList {"--pty", "--baud", "115200"} : QStringList {});
    const QStringList names {"good", "dropping", "wrong", "silent"};
    QJsonArray devices;
    for (int i = 0; i < names.size(); ++i)
        devices.append(pty ? serialEntry(i, names[i]) : tcpEntry(i, names[i]));
    // The third entry expects serial number 1 while its device reports kFirstSerial + 2, which
    // causes the identity mismatch.
    QJsonObject wrong = devices[2].toObject();
    wrong["serial_number"] = 1;
    devices[2] = wrong;
    const QString fleet = writeFleet(
        QJsonObject {{"devices", devices}, {"journals", QJsonArray {"measurements", "events", "switches"}}});

    // The same fleet and data dir run twice, first with one job and then with four. The second run
    // is the next cycle and starts from what the first one stored.
    for (const QString &jobs : QStringList {"1", "4"}) {
        SCOPED_TRACE(jobs.toStdString());
        const CliRun first = runCliProcess(args(fleet, {"--once", "--jobs", jobs}), {}, 90000);
        // Only the first run meets the drop.
        if (jobs == "1") {
            // Status 1 when any controller failed. Three fail here: dropping, wrong and silent.
            EXPECT_EQ(first.status, 1) << first.err.toStdString();
            const auto out = lines(first);
            EXPECT_TRUE(out["good"]["ok"].toBool());
            EXPECT_EQ(out["good"]["journals"]["measurements"]["stored"].toInt(), 48);
            EXPECT_EQ(out["dropping"]["where"].toString(), "measurements");
            // Over TCP the drop may appear as a closed connection or as a missing reply. On the
            // line it can only be a missing reply.
            const QStringList dropKinds = pty ? QStringList {"no-reply"} : QStringList {"closed", "no-reply"};
            EXPECT_TRUE(dropKinds.contains(out["dropping"]["error"].toString()))
                << out["dropping"]["error"].toString().toStdString();
            // The dropped controller keeps what it read before the drop: more than 0 and fewer
            // than 48 rows, and exactly the count it reported.
            const int partial = out["dropping"]["journals"]["measurements"]["stored"].toInt();
            EXPECT_GT(partial, 0);
            EXPECT_LT(partial, 48);
            EXPECT_EQ(rows(kFirstSerial + 1, Journal::Measurements), partial);
            EXPECT_EQ(out["wrong"]["error"].toString(), "mismatch");
            EXPECT_EQ(out["wrong"]["where"].toString(), "identity");
            // The report carries the serial number the device gave, not the fleet's.
            EXPECT_EQ(out["wrong"]["serial_number"].toDouble(), double(kFirstSerial + 2));
            EXPECT_EQ(rows(kFirstSerial + 2, Journal::Measurements), 0);  // nothing stored
            EXPECT_EQ(out["silent"]["where"].toString(), "identity");
            EXPECT_EQ(out["silent"]["error"].toString(), "no-reply");
            EXPECT_EQ(out[""]["failed"].toInt(), 3);
        } else {
            // The second run still ends with status 1 because wrong and silent fail again. The
            // good controller reads nothing new: all 48 are already stored.
            const auto out = lines(first);
            EXPECT_EQ(first.status, 1);
            EXPECT_TRUE(out["dropping"]["ok"].toBool())
                << out["dropping"]["message"].toString().toStdString();
            EXPECT_EQ(out["good"]["journals"]["measurements"]["already"].toInt(), 48);
            EXPECT_EQ(out["good"]["journals"]["measurements"]["stored"].toInt(), 0);
        }
    }
    // The second cycle completed the dropped controller; nothing is there twice.
    EXPECT_EQ(rows(kFirstSerial + 1, Journal::Measurements), 48);
    // Events and switches of the dropped controller are complete after the second run.
    EXPECT_EQ(rows(kFirstSerial + 1, Journal::Events), 10);
    EXPECT_EQ(rows(kFirstSerial + 1, Journal::Switchings), 4);
    // The good controller read its journal twice but holds each record once.
    EXPECT_EQ(rows(kFirstSerial, Journal::Measurements), 48);
}

TEST_F(CollectSimTest, FailuresReportedWhereTheyHappenedAndTheNextCycleCompletesOverTcp)
{
    // TCP fleet, one address per controller.
    failuresAndNextCycle(false);
}

TEST_F(CollectSimTest, FailuresReportedWhereTheyHappenedAndTheNextCycleCompletesOverASerialLine)
{
    // The same fleet on one pty line, told apart by Modbus address.
    failuresAndNextCycle(true);
}

TEST_F(CollectSimTest, ClockDriftReportedAndSetAndAlarmsReported)
{
    // The first device's clock starts an hour behind local time.
    const QString start = QDateTime::currentDateTime().addSecs(-3600).toString("yyyy-MM-ddTHH:mm:ss");
    startSim({QJsonObject {{"clock", start}, {"journals", QJsonObject {{"measurements", 2}}}},
        QJsonObject {{"journals", QJsonObject {{"measurements", 2}}}}});
    // Raises an alarm on the second device (address 2).
    ASSERT_TRUE(sim.command("alarm @2 on").startsWith("ok")) << sim.command("status").toStdString();
    // Runs once without setting clocks and once with setting. Both runs report a drift of about
    // −3600 s for the late device, within 5 s. Only the second run reports clock_set.
    for (const bool set : {false, true}) {
        const QString fleet =
            writeFleet(QJsonObject {{"devices", QJsonArray {tcpEntry(0, "late"), tcpEntry(1, "alarm")}},
                {"journals", QJsonArray {"measurements"}},
                {"clock", QJsonObject {{"max_drift_s", 60}, {"set", set}}}});
        const CliRun r = runCliProcess(args(fleet), {}, 60000);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        const auto out = lines(r);
        EXPECT_NEAR(out["late"]["clock_drift_s"].toDouble(), -3600, 5);
        EXPECT_EQ(out["late"]["clock_set"].toBool(), set);
        EXPECT_NEAR(out["alarm"]["clock_drift_s"].toDouble(), 0, 5);
        EXPECT_FALSE(out["alarm"]["clock_set"].toBool());
        EXPECT_TRUE(out["alarm"]["alarm"].toBool());
        EXPECT_FALSE(out["alarm"]["alarms"].toArray().isEmpty());
        EXPECT_FALSE(out["late"]["alarm"].toBool());
        EXPECT_TRUE(out["late"]["alarms"].toArray().isEmpty());
    }
    // A run with no journals and an empty clock section shows the late device's drift near 0, so
    // the setting in the second loop run reached the device.
    const CliRun after =
        runCliProcess(args(writeFleet(QJsonObject {{"devices", QJsonArray {tcpEntry(0, "late")}},
                          {"journals", QJsonArray {}}, {"clock", QJsonObject {}}})),
            {}, 60000);
    EXPECT_NEAR(lines(after)["late"]["clock_drift_s"].toDouble(), 0, 5);
}

TEST_F(CollectSimTest, SignalWhileStoringKeepsWholeBatchesAndExitsZero)
{
    // The 2 ms delay on each function-3 reply makes 3000 records take seconds to read.
    constexpr int kRecords = 3000;
    // Late record replies keep the reading going for seconds.
    startSim(
        {QJsonObject {{"journals", QJsonObject {{"measurements", kRecords}, {"events", 0}, {"switches", 0}}},
            {"faults", QJsonArray {QJsonObject {{"action", "none"}, {"function", 3}, {"delay_ms", 2}}}}}});
    const QString fleet = writeFleet(
        QJsonObject {{"devices", QJsonArray {tcpEntry(0, "T1")}}, {"journals", QJsonArray {"measurements"}}});
    QProcess p;
    ASSERT_TRUE(startCollector(p, fleet));
    // 700 ms puts the signal inside the reading.
    QThread::msleep(700);  // in the middle of the reading
    QString out;
    ASSERT_TRUE(endsAfterOneSignal(p, &out));
    const QJsonObject summary =
        QJsonDocument::fromJson(out.split('\n', Qt::SkipEmptyParts).last().toUtf8()).object();
    // The summary is the last output line and reports that the run was stopped.
    EXPECT_TRUE(summary["stopped"].toBool()) << out.toStdString();
    const qint64 kept = rows(kFirstSerial, Journal::Measurements);
    // Some rows are stored, but not all.
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, kRecords);
    // The controller's line names measurements as where the run stopped.
    EXPECT_TRUE(out.contains("\"where\":\"measurements\"")) << out.toStdString();
    // The rest comes with the next run, nothing twice.
    const CliRun r = runCliProcess(args(fleet), {}, 90000);
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_EQ(rows(kFirstSerial, Journal::Measurements), kRecords);
}

// A signal once the table has its first rows: what reached it is whole batches (or the whole
// journal), and the next run stores the rest, nothing twice.
TEST_F(CollectSimTest, SignalWhenTheFirstRowsAreInKeepsWholeBatches)
{
    // A large journal, so storing is still going on when the signal arrives.
    constexpr int kRecords = 12000;
    const QString fleet = largeJournalFleet(kRecords);
    QProcess p;
    ASSERT_TRUE(startCollector(p, fleet));
    // Well into the reading (the database open long since), then the first rows.
    ASSERT_TRUE(waitForRequests(kRecords));
    QElapsedTimer waited;
    waited.start();
    while (rows(kFirstSerial, Journal::Measurements) == 0 && waited.elapsed() < 60000) QThread::msleep(2);
    QString out;
    ASSERT_TRUE(endsAfterOneSignal(p, &out));
    EXPECT_TRUE(out.contains("\"stopped\":true")) << out.toStdString();
    const qint64 kept = rows(kFirstSerial, Journal::Measurements);
    EXPECT_GT(kept, 0);
    // What was kept is a whole number of store batches, or the complete journal.
    EXPECT_TRUE(kept % kDefaultStoreBatch == 0 || kept == kRecords) << kept;
    const CliRun r = runCliProcess(args(fleet), {}, 90000);
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    const auto next = lines(r);
    const QJsonObject j = next["T1"]["journals"]["measurements"].toObject();
    // The next run stores exactly the rows that were missing.
    EXPECT_EQ(j.value("stored").toInt(), kRecords - kept);
    EXPECT_EQ(rows(kFirstSerial, Journal::Measurements), kRecords);
}

TEST_F(CollectSimTest, SecondSignalEndsAtOnceAndTheDatabaseStaysWhole)
{
    // The most records of these tests, so storing after the reading takes a while.
    constexpr int kRecords = 20000;
    const QString fleet = largeJournalFleet(kRecords);
    QProcess p;
    ASSERT_TRUE(startCollector(p, fleet));
    // Thousands of records read, so that storing them takes a while.
    ASSERT_TRUE(waitForRequests(8000));
    ::kill(pid_t(p.processId()), SIGTERM);
    QThread::msleep(5);
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    // The second signal ends the process as a crash, before the summary line is printed.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);  // ended by the second signal, not after the storing
    EXPECT_FALSE(p.readAllStandardOutput().contains("\"summary\""));
    {
        DatabaseConnection db;
        ASSERT_TRUE(db.openWorking(dir.path()).ok);
        QSqlQuery q(db.database());
        // SQLite's integrity_check gives a single row "ok" when the file is intact.
        ASSERT_TRUE(q.exec("PRAGMA integrity_check") && q.next());
        EXPECT_EQ(q.value(0).toString(), "ok");
    }
    // Fewer rows than records, and the next run completes them.
    EXPECT_LT(rows(kFirstSerial, Journal::Measurements), kRecords);
    const CliRun r = runCliProcess(args(fleet), {}, 120000);
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_EQ(rows(kFirstSerial, Journal::Measurements), kRecords);
}

TEST_F(CollectSimTest, ReadsOnAfterTheLastRecordStoredUnlessTheJournalOrTheTableChanged)
{
    // A single device with 20 measurements.
    startSim(
        {QJsonObject {{"journals", QJsonObject {{"measurements", 20}, {"events", 0}, {"switches", 0}}}}});
    const QString fleet = writeFleet(
        QJsonObject {{"devices", QJsonArray {tcpEntry(0, "T1")}}, {"journals", QJsonArray {"measurements"}}});
    // Its measurements table name is kept for the cycle that empties it.
    const QString table = DeviceTableNames::forSerial(kFirstSerial).name(Journal::Measurements);
    // Each cycle gives the simulator commands, whether to empty the table first, and the expected
    // read, stored and already counts and table rows.
    const struct {
        QStringList simCommands;
        bool emptyTable;
        int read, stored, already, rows;
    } cycles[] = {
        {{}, false, 20, 20, 0, 20},
        {{"add-records measurements 2"}, false, 2, 2, 20, 22},
        {{}, false, 0, 0, 22, 22},
        // Another journal on the device: record 22 is not the one stored.
        {{"clear measurements", "add-records measurements 30"}, false, 30, 30, 0, 52},
        // The table emptied at the workstation.
        {{}, true, 30, 30, 0, 30},
    };
    // The first addition has no earlier one and is not delayed. Later ones wait until 2100 ms have
    // passed since the last; for example, after 800 ms the wait is 1300 ms.
    QElapsedTimer sinceAdded;
    for (const auto &c : cycles) {
        SCOPED_TRACE(c.read);
        if (!c.simCommands.isEmpty()) {
            // Records added are stamped from the device's second on: the new journal's stamps
            // must not meet those added before.
            if (sinceAdded.isValid())
                QThread::msleep(quint64(std::max<qint64>(0, 2100 - sinceAdded.elapsed())));
            for (const QString &command : c.simCommands) ASSERT_TRUE(sim.command(command).startsWith("ok"));
            sinceAdded.start();
        }
        // Rows are deleted straight in the database, as at a workstation. The next run then finds
        // none of its records already present and reads all 30 again.
        if (c.emptyTable) {
            DatabaseConnection db;
            ASSERT_TRUE(db.openWorking(dir.path()).ok);
            QSqlQuery q(db.database());
            ASSERT_TRUE(q.exec("DELETE FROM " + quoteIdentifier(table)));
        }
        const CliRun r = runCliProcess(args(fleet), {}, 60000);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        const auto out = lines(r);
        const QJsonObject j = out["T1"]["journals"]["measurements"].toObject();
        EXPECT_EQ(j.value("read").toInt(), c.read);
        EXPECT_EQ(j.value("stored").toInt(), c.stored);
        EXPECT_EQ(j.value("already").toInt(), c.already);
        // In the cleared-journal cycle, the 22 old rows stay and the 30 new ones are added, giving
        // 52.
        EXPECT_EQ(rows(kFirstSerial, Journal::Measurements), c.rows);
    }
}

// One data folder, two databases: what was read into one is no reason to skip it in the other,
// even when the other's table holds more rows than the first one's.
TEST_F(CollectSimTest, EachDatabaseReadsOnFromItsOwnMarks)
{
    // A single device with 40 measurements.
    startSim(
        {QJsonObject {{"journals", QJsonObject {{"measurements", 40}, {"events", 0}, {"switches", 0}}}}});
    const QString fleet = writeFleet(
        QJsonObject {{"devices", QJsonArray {tcpEntry(0, "T1")}}, {"journals", QJsonArray {"measurements"}}});
    // A second SQLite database in the same data folder, chosen with --database.
    const QString other = "sqlite:" + dir.filePath("other.db");
    // Each cycle gives the simulator commands, which database to fill, the expected read and
    // already counts, and the rows in each database afterwards.
    const struct {
        QStringList simCommands;
        QString database;
        int read, already;
        qint64 rowsHere, rowsOther;
    } cycles[] = {
        {{}, other, 40, 0, 0, 40},
        // Another journal on the device, read whole into the working file.
        {{"clear measurements", "add-records measurements 30"}, QString(), 30, 0, 30, 40},
        // The other file lacks those 30 although it holds more rows.
        {{}, other, 30, 0, 30, 70},
        // Both marks kept: nothing read again in either.
        {{}, QString(), 0, 30, 30, 70},
        {{}, other, 0, 30, 30, 70},
    };
    for (const auto &c : cycles) {
        SCOPED_TRACE(c.database.toStdString() + " " + std::to_string(c.rowsOther));
        if (!c.simCommands.isEmpty()) {
            // The new journal's stamps must differ from the first journal's.
            QThread::msleep(2100);  // the new journal's stamps must not meet the first one's
            for (const QString &command : c.simCommands) ASSERT_TRUE(sim.command(command).startsWith("ok"));
        }
        // An empty database means the working file in the data dir.
        const CliRun r =
            runCliProcess(args(fleet,
                              c.database.isEmpty() ? QStringList {"--once"}
                                                   : QStringList {"--once", "--database", c.database}),
                {}, 60000);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        const auto out = lines(r);
        const QJsonObject j = out["T1"]["journals"]["measurements"].toObject();
        EXPECT_EQ(j.value("read").toInt(), c.read);
        // Every record read is stored, in every cycle.
        EXPECT_EQ(j.value("stored").toInt(), c.read);
        EXPECT_EQ(j.value("already").toInt(), c.already);
        EXPECT_EQ(rows(kFirstSerial, Journal::Measurements), c.rowsHere);
        // The other database's rows: 40, then 70 once the second journal is added, even though it
        // always held more rows than the working file.
        EXPECT_EQ(rows(kFirstSerial, Journal::Measurements, other), c.rowsOther);
    }
}

// A collection into the server while a second writer (a download of another copy of the same
// controller: the selected-record register is shared by masters) stores the same events: every
// record once, numbered once, and the next cycle reads nothing again.
TEST_F(CollectSimTest, IntoTheServerBesideASecondWriterEveryRecordOnce)
{
    constexpr int kEvents = 1500;
    constexpr int kNewer = 300;
    QString url;
    // A server database created for this test. Both writers use its URL.
    ASSERT_TRUE(newWorkingDatabase(DbBackend::Server, &url));
    startSim({QJsonObject {
        {"journals", QJsonObject {{"measurements", 0}, {"events", kEvents}, {"switches", 0}}}}});
    // A second simulator from the same scenario file, so a second device with the same serial and
    // the same 1500 events.
    SimChild second;
    ASSERT_TRUE(second.start({"--scenario", dir.filePath("scenario.json")})) << second.error().toStdString();
    // The collector's copy has newer events: their numbers must follow what the other stores.
    ASSERT_EQ(sim.command(QString("add-records events %1").arg(kNewer)).left(2), "ok");
    const QString fleet = writeFleet(
        QJsonObject {{"devices", QJsonArray {tcpEntry(0, "T1")}}, {"journals", QJsonArray {"events"}}});
    const simtest::Endpoint &e = second.endpoints().at(0);
    QProcess download;
    // The download runs against the second device into the same server database while the
    // collector runs.
    download.start(QStringLiteral(KTZRPN_CLI_PATH),
        {"--tcp", QString("%1:%2").arg(QString::fromStdString(e.host)).arg(e.port), "--data-dir", dir.path(),
            "--database", url, "download", "events"});
    const CliRun r = runCliProcess(args(fleet, {"--once", "--database", url}), {}, 120000);
    ASSERT_TRUE(download.waitForFinished(120000));
    EXPECT_EQ(download.exitCode(), 0) << download.readAllStandardError().toStdString();
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    const auto out = lines(r);
    const QJsonObject j = out["T1"]["journals"]["events"].toObject();
    // The collector reads all 1800. Records the download stored first count as already, not
    // stored.
    EXPECT_EQ(j.value("read").toInt(), kEvents + kNewer);
    EXPECT_EQ(j.value("stored").toInt() + j.value("already").toInt(), kEvents + kNewer);

    // Expects 1800 rows, 1800 distinct (time, code) pairs and 1800 distinct numbers, running from
    // 1 to 1800. That is every record once with gapless numbers. Index 3 is the minimum, expected
    // to be 1.
    const auto check = [&] {
        DatabaseConnection db;
        ASSERT_TRUE(db.openWorking(dir.path(), url).ok);
        QSqlQuery q(db.database());
        const QString table = DeviceTableNames::forSerial(kFirstSerial).name(Journal::Events);
        ASSERT_TRUE(q.exec(db.sql("select count(*), count(distinct (KTZRPNRecordEventDateTime, "
                                  "KTZRPNRecordEventCode)), count(distinct KTZRPNRecordEventNumber), "
                                  "min(KTZRPNRecordEventNumber), max(KTZRPNRecordEventNumber) from " +
                        quoteIdentifier(table))) &&
            q.next())
            << q.lastError().text().toStdString();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(q.value(i).toInt(), i == 3 ? 1 : kEvents + kNewer) << i;
    };
    check();
    const CliRun again = runCliProcess(args(fleet, {"--once", "--database", url}), {}, 60000);
    EXPECT_EQ(again.status, 0) << again.out.toStdString();
    const auto next = lines(again);
    EXPECT_EQ(next["T1"]["journals"]["events"]["read"].toInt(), 0) << again.out.toStdString();
    // A second run reads nothing and leaves the table unchanged.
    check();
    // No working SQLite file is created when --database points to the server.
    EXPECT_FALSE(QFile::exists(DatabaseConnection::workingDatabasePath(dir.path())));
}

TEST_F(CollectSimTest, NewOscillogramsCopiedOnce)
{
    // No journal records, three oscillograms.
    startSim({QJsonObject {{"journals", QJsonObject {{"measurements", 0}, {"events", 0}, {"switches", 0}}},
        {"oscillograms", 3}}});
    const QString fleet = writeFleet(
        QJsonObject {{"devices", QJsonArray {tcpEntry(0, "T1")}}, {"journals", QJsonArray {"oscillograms"}}});
    // Each cycle gives oscillograms added before the run and the expected stored and already
    // counts. The device holds stored + already.
    const struct {
        int added, stored, already;
    } cycles[] = {{0, 3, 0}, {2, 2, 3}, {0, 0, 5}};
    for (const auto &c : cycles) {
        if (c.added) {
            ASSERT_TRUE(sim.command(QString("add-records oscillograms %1").arg(c.added)).startsWith("ok"));
        }
        const CliRun r = runCliProcess(args(fleet), {}, 60000);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        const auto out = lines(r);
        const QJsonObject j = out["T1"]["journals"]["oscillograms"].toObject();
        EXPECT_EQ(j.value("on_device").toInt(), c.stored + c.already);
        EXPECT_EQ(j.value("stored").toInt(), c.stored);
        EXPECT_EQ(j.value("already").toInt(), c.already);
        EXPECT_TRUE(j.value("complete").toBool());
    }
    // Five oscillograms in all, each copied once.
    EXPECT_EQ(rows(kFirstSerial, Journal::Oscillograms), 5);
}

TEST_F(CollectSimTest, RepeatedFailuresRestForGrowingNumbersOfCycles)
{
    // The second device never answers.
    startSim({QJsonObject {{"journals", QJsonObject {{"measurements", 3}}}}, QJsonObject {{"silent", true}}});
    const QString fleet =
        writeFleet(QJsonObject {{"devices", QJsonArray {tcpEntry(0, "good"), tcpEntry(1, "silent")}},
            {"journals", QJsonArray {"measurements"}}});
    QProcess p;
    // Cycles every second.
    ASSERT_TRUE(startCollector(p, fleet, "1"));
    QStringList silent;
    int good = 0;
    QByteArray pending;
    // Reads until six lines of the silent controller arrive, or no output comes for 10 s.
    while (silent.size() < 6 && p.waitForReadyRead(10000)) {
        pending += p.readAllStandardOutput();
        // Handles only complete lines. A partial line stays in pending until its newline arrives.
        for (int nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(pending.left(nl)).object();
            pending.remove(0, nl + 1);
            if (o["name"] == "silent") silent << o["error"].toString();
            if (o["name"] == "good" && o["ok"].toBool()) ++good;
        }
    }
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    // Two failures, one cycle of rest, a failure, two cycles of rest.
    EXPECT_EQ(silent, (QStringList {"no-reply", "no-reply", "resting", "no-reply", "resting", "resting"}));
    // Resting does not hold back the good controller, which succeeds in every cycle.
    EXPECT_GE(good, 6);  // the other controller every cycle
    EXPECT_EQ(rows(kFirstSerial, Journal::Measurements), 3);
}

// A controller whose switch record number never reads as asked (as when another master keeps
// moving it): that journal stops with other-master, the others are taken, the controller never
// rests for it, and once the number is right again the next cycle completes the journal.
TEST_F(CollectSimTest, AnotherMasterStopsOneJournalTheOthersGoOnAndItNeverRests)
{
    // Three journals on one device.
    startSim({QJsonObject {{"journals", QJsonObject {{"measurements", 5}, {"events", 4}, {"switches", 6}}}}});
    const QString fleet = writeFleet(QJsonObject {{"devices", QJsonArray {tcpEntry(0, "T1")}},
        {"journals", QJsonArray {"measurements", "switches", "events"}}});
    // A simulator command on register 5001. Until unpinned, the switches journal stops with
    // other-master in every cycle.
    ASSERT_TRUE(sim.command("pin 5001 7").startsWith("ok"));
    QProcess p;
    ASSERT_TRUE(startCollector(p, fleet, "1"));
    QList<QJsonObject> cycles;
    QByteArray pending;
    // Collects the first four lines of T1.
    while (cycles.size() < 4 && p.waitForReadyRead(20000)) {
        pending += p.readAllStandardOutput();
        for (int nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(pending.left(nl)).object();
            pending.remove(0, nl + 1);
            if (o["name"] == "T1") cycles << o;
        }
    }
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(cycles.size(), 4);
    for (const QJsonObject &o : cycles) {
        EXPECT_FALSE(o["ok"].toBool());
        // Unlike a controller that fails repeatedly, this one keeps being read each cycle.
        EXPECT_EQ(o["error"].toString(), "other-master");  // never "resting"
        EXPECT_EQ(o["where"].toString(), "switches");
        EXPECT_TRUE(o["message"].toString().contains("another master is reading this controller"));
        const QJsonObject j = o["journals"].toObject();
        EXPECT_EQ(j["switches"]["error"].toString(), "other-master");
        EXPECT_FALSE(j["switches"]["complete"].toBool());
        // Measurements and events are complete even though switches stopped.
        EXPECT_TRUE(j["measurements"]["complete"].toBool());
        EXPECT_TRUE(j["events"]["complete"].toBool());
        EXPECT_TRUE(o.value("alarms").isArray()) << "the signalization is read after it";
    }
    // No switch rows; all 4 events.
    EXPECT_EQ(rows(kFirstSerial, Journal::Switchings), 0);
    EXPECT_EQ(rows(kFirstSerial, Journal::Events), 4);

    // Once unpinned, one run stores all 6 switches.
    ASSERT_TRUE(sim.command("unpin 5001").startsWith("ok"));
    const CliRun r = runCliProcess(args(fleet), {}, 60000);
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    const auto out = lines(r);
    EXPECT_EQ(out["T1"]["journals"]["switches"]["stored"].toInt(), 6);
    EXPECT_EQ(rows(kFirstSerial, Journal::Switchings), 6);
}

// A collector and a command line download the same journals of one controller at once: each
// stores exactly the device's journal or stops with other-master keeping only its records.
TEST_F(CollectSimTest, BesideACommandLineReadingTheSameJournals)
{
    // A device with 600 measurements and 150 switches.
    startSim(
        {QJsonObject {{"journals", QJsonObject {{"measurements", 600}, {"events", 0}, {"switches", 150}}}}});
    const simtest::Endpoint &e = sim.endpoints()[0];
    const QString endpoint = QString("%1:%2").arg(QString::fromStdString(e.host)).arg(e.port);
    // Command-line download of one journal into a given data dir.
    auto download = [&](Journal kind, const QString &dataDir) {
        return QStringList {
            "--tcp", endpoint, "--json", "download", journalName(kind), "--data-dir", dataDir};
    };
    // cliDir takes the concurrent download. aloneDir takes a later download with no other master,
    // which serves as the device's journal.
    const QString cliDir = dir.filePath("cli"), aloneDir = dir.filePath("alone");
    ASSERT_TRUE(QDir().mkpath(cliDir) && QDir().mkpath(aloneDir));
    // The same check for measurements and for switches.
    for (Journal kind : {Journal::Measurements, Journal::Switchings}) {
        SCOPED_TRACE(journalName(kind).toStdString());
        const QString fleet = writeFleet(QJsonObject {
            {"devices", QJsonArray {tcpEntry(0, "T1")}}, {"journals", QJsonArray {journalName(kind)}}});
        QProcess cli;
        // The command-line download starts first, and the collector then runs while it may still
        // be reading.
        cli.start(QStringLiteral(KTZRPN_CLI_PATH), download(kind, cliDir));
        const CliRun collected = runCliProcess(args(fleet), {}, 90000);
        // Either process may finish first.
        ASSERT_TRUE(cli.state() == QProcess::NotRunning || cli.waitForFinished(90000));
        // The alone download runs after both have finished.
        ASSERT_EQ(runCliProcess(download(kind, aloneDir), {}, 90000).status, 0);
        const QString table = DeviceTableNames::forSerial(kFirstSerial).name(kind);
        auto stored = [&](const QString &dataDir) {
            DatabaseConnection db;
            EXPECT_TRUE(db.openWorking(dataDir).ok);
            return journalRows(db, kind, table);
        };
        // The rows the device really holds.
        const QStringList device = stored(aloneDir);

        const QJsonObject o = lines(collected)["T1"];
        const QJsonObject j = o["journals"][journalName(kind)].toObject();
        // A complete collection matches the device row for row. A stopped one reports other-master
        // and holds no row the device lacks.
        if (j["complete"].toBool()) {
            EXPECT_EQ(stored(dir.path()), device);
        } else {
            EXPECT_EQ(j["error"].toString(), "other-master") << collected.out.toStdString();
            EXPECT_EQ(rowsNotOnTheDevice(stored(dir.path()), device), QStringList());
        }
        // The same rule for the command-line download: a nonzero exit must be other-master.
        if (cli.exitCode() == 0) {
            EXPECT_EQ(stored(cliDir), device);
        } else {
            const QJsonObject e = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
            EXPECT_EQ(e["error"].toString(), "other-master");
            EXPECT_EQ(rowsNotOnTheDevice(stored(cliDir), device), QStringList());
        }
    }
}

TEST_F(CollectSimTest, ControllersOfOneSerialLineOneAfterTheOther)
{
    // Two controllers on one pty line, addresses 1 and 2.
    startSim({QJsonObject {{"journals", QJsonObject {{"measurements", 5}}}},
                 QJsonObject {{"journals", QJsonObject {{"measurements", 7}}}}},
        {"--pty", "--baud", "115200"});
    const QString pty = sim.ptyPath();
    // Neither entry gives a serial number, and no journals are named.
    const QString fleet = writeFleet(QJsonObject {{"devices",
        QJsonArray {QJsonObject {{"name", "A"}, {"serial", pty}, {"address", 1}, {"baud", 115200}},
            QJsonObject {{"name", "B"}, {"serial", pty}, {"address", 2}, {"baud", 115200}}}}});
    // Four jobs, yet both controllers of the one line complete.
    const CliRun r = runCliProcess(args(fleet, {"--once", "--jobs", "4"}), {}, 90000);
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    const auto out = lines(r);
    EXPECT_EQ(out["A"]["journals"]["measurements"]["stored"].toInt(), 5);
    EXPECT_EQ(out["B"]["journals"]["measurements"]["stored"].toInt(), 7);
    // B's serial number is the one its device reports, not one from the fleet.
    EXPECT_EQ(out["B"]["serial_number"].toDouble(), double(kFirstSerial + 1));
    EXPECT_EQ(out["B"]["journals"]["oscillograms"]["stored"].toInt(), 4);  // all journals when none are named
}

TEST_F(CollectSimTest, BadFleetFileRunsNothing)
{
    // A device entry with only a name.
    const QString fleet = writeFleet(QJsonObject {{"devices", QJsonArray {QJsonObject {{"name", "T9"}}}}});
    const CliRun r = runCliProcess(args(fleet), {}, 30000);
    // Status 2 for a bad fleet file, with the error "file".
    EXPECT_EQ(r.status, 2);
    const QJsonObject o = QJsonDocument::fromJson(r.out.trimmed().toUtf8()).object();
    EXPECT_FALSE(o["ok"].toBool());
    EXPECT_EQ(o["error"].toString(), "file");
    // The message names the entry by index and name.
    EXPECT_TRUE(o["message"].toString().contains("devices[0] (T9)")) << r.out.toStdString();
    // Nothing is run, so no working database file is created.
    EXPECT_FALSE(QFile::exists(dir.filePath(DatabaseConnection::workingDatabaseFileName())));
    // Without --json the status is 2 as well.
    EXPECT_EQ(runCliProcess(QStringList {"collect", "--fleet", fleet, "--data-dir", dir.path()}).status, 2);
}

}  // namespace
