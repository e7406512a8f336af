// ktzrpn-cli download against the simulator: counts printed, nothing stored twice, bad
// words refused, and a kill while storing that leaves a readable database of whole rows.
#include "database/database_connection.h"
#include "tests/support/cli_run.h"
#include "tests/support/sim_child.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Writes a one-device scenario into a temporary folder, starts the simulator on it and runs the
// CLI as a separate process. The database goes into the same folder.
class CliDownloadTest : public ::testing::Test
{
protected:
    // The scenario file and the database both live in dir, so every test needs it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The device's three journal counts go into the scenario, and faults only when some are given.
    // Over TCP the simulator gets port 0 and picks a free one, which tcpPort() reads back.
    void startSim(
        int measurements, int events = 3, int switches = 2, bool pty = false, const QJsonArray &faults = {})
    {
        const QString path = dir.filePath("scenario.json");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QJsonObject device {{"journals",
            QJsonObject {{"measurements", measurements}, {"events", events}, {"switches", switches}}}};
        if (!faults.isEmpty()) device["faults"] = faults;
        f.write(QJsonDocument(QJsonObject {{"devices", QJsonArray {device}}}).toJson());
        f.close();
        ASSERT_TRUE(sim.start(pty ? QStringList {"--scenario", path, "--pty"}
                                  : QStringList {"--scenario", path, "--tcp", "127.0.0.1:0"}))
            << sim.error().toStdString();
    }
    QStringList args(const QStringList &action) const
    {
        return QStringList {"--tcp", QString("127.0.0.1:%1").arg(sim.tcpPort()), "download"} + action +
            QStringList {"--data-dir", dir.path()};
    }
    // Runs with empty standard input and a 90-second limit.
    CliRun run(const QStringList &a) { return runCliProcess(a, QByteArray(), 90000); }
    // Value of the first column of the first row, or an invalid QVariant when the query fails or
    // returns no row. An invalid value reads as 0 through toInt().
    QVariant scalar(DatabaseConnection &db, const QString &sql)
    {
        QSqlQuery q(db.database());
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

    QTemporaryDir dir;
    SimChild sim;
};

TEST_F(CliDownloadTest, DownloadsEachJournalOnceWithProgressLines)
{
    // The device holds 48 measurements, 10 events and 4 switch records.
    startSim(48, 10, 4);
    CliRun r = run(args({"measurements", "--progress"}));
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Progress on standard error, the summary on standard output.
    EXPECT_TRUE(r.err.contains("read 48 of 48\n")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("stored 48 of 48\n"));
    EXPECT_TRUE(r.out.contains("measurements of device 12255420: 48 on the device, 48 read, 0 FLASH errors, "
                               "48 stored, 0 already in ktzrpnrecsarchive12255420"))
        << r.out.toStdString();
    // The second run reads all 48 records again but finds every one already stored.
    r = run(args({"measurements"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("48 read, 0 FLASH errors, 0 stored, 48 already")) << r.out.toStdString();
    EXPECT_FALSE(r.err.contains("stored 48 of 48")) << "no progress without --progress";
    // The other two journals are downloaded once each so their table counts can be checked.
    for (const char *kind : {"events", "switches"}) {
        r = run(args({kind}));
        EXPECT_EQ(r.status, 0) << kind << r.err.toStdString();
    }
    DatabaseConnection db;
    ASSERT_TRUE(db.openWorking(dir.path()).ok);
    EXPECT_EQ(scalar(db, "select count(*) from ktzrpneventsarchive12255420").toInt(), 10);
    EXPECT_EQ(scalar(db, "select count(*) from ktzrpnswitchrecsarchive12255420").toInt(), 4);
}

TEST_F(CliDownloadTest, SwitchWearKeepsItsHundredthsInEveryLocale)
{
    // Only the switch journal is filled, with 3 records.
    startSim(0, 0, 3);
    const CliRun r = run(args({"switches"}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The newest switch record carries the wear the device shows now (x0.01 %).
    const QList<int> wear = sim.registers(4005, 3);
    ASSERT_EQ(wear.size(), 3);
    // At least one value must have a non-zero remainder by 100, or a loss of the hundredths would
    // go unseen.
    ASSERT_TRUE(wear[0] % 100 || wear[1] % 100 || wear[2] % 100) << "a wear with hundredths is needed";
    DatabaseConnection db;
    ASSERT_TRUE(db.openWorking(dir.path()).ok);
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.exec("select KTZRPNSwitchCommResource0, KTZRPNSwitchCommResource1, "
                       "KTZRPNSwitchCommResource2 from ktzrpnswitchrecsarchive12255420 "
                       "order by KTZRPNSwitchRecordDateTime desc limit 1") &&
        q.next());
    // Each stored phase must equal register / 100, for example 1234 → 12.34.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(q.value(p).toDouble(), wear[p] / 100.0) << "phase " << p;
}

TEST_F(CliDownloadTest, OverASerialLine)
{
    // Over the pty: 5 measurements, 7 events and 3 switch records.
    startSim(5, 7, 3, true);
    // --serial with --baud takes the place of --tcp; only the events journal is asked for.
    const CliRun r = run(QStringList {
        "--serial", sim.ptyPath(), "--baud", "38400", "download", "events", "--data-dir", dir.path()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.out.contains("events of device 12255420: 7 on the device, 7 read, 0 FLASH errors, 7 stored"))
        << r.out.toStdString();
}

TEST_F(CliDownloadTest, BadWordsAreRefusedBeforeAnyLink)
{
    struct Case {
        QStringList action;
        const char *message;
    };
    // Each action is a usage error that the CLI must report before it opens any link.
    const Case cases[] = {
        {{"download"}, "download takes measurements, events or switches"},
        {{"download", "oscillograms"}, "unknown journal oscillograms"},
        {{"download", "events", "--data-dir"}, "Missing value after '--data-dir'"},
        {{"download", "events", "--data-dir", "/nonexistent/dir"}, "no directory /nonexistent/dir"},
        {{"download", "events", "--fast"}, "Unknown option 'fast'"},
        {{"download", "events", "--batch", "0"}, "--batch is 1..100000"},
    };
    for (const Case &c : cases) {
        // Port 1 on loopback: nothing listens, and nothing may be tried.
        const CliRun r = run(QStringList {"--tcp", "127.0.0.1:1"} + c.action);
        // Usage errors exit with 2, other failures in this file with 1.
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // The same usage error with --json comes back as an object on standard output.
    const CliRun j = run(QStringList {"--tcp", "127.0.0.1:1", "--json"} + cases[1].action);
    EXPECT_EQ(j.status, 2);
    const QJsonObject e = QJsonDocument::fromJson(j.out.toUtf8()).object();
    EXPECT_EQ(e.value("ok"), QJsonValue(false)) << j.out.toStdString();
    EXPECT_EQ(e.value("error").toString(), "usage");
    // The JSON message is the same text as the plain one.
    EXPECT_EQ(e.value("message").toString(), cases[1].message);
}

TEST_F(CliDownloadTest, JsonSummaryAndJsonFailure)
{
    startSim(6, 2, 1);
    // --progress together with --json: the JSON summary goes to standard output and the progress
    // lines to standard error.
    const CliRun r = run(args({"events", "--progress"}) + QStringList {"--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject done = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(done.value("ok"), QJsonValue(true)) << r.out.toStdString();
    EXPECT_EQ(done.value("journal").toString(), "events");
    EXPECT_EQ(done.value("serial_number").toInt(), 12255420);
    EXPECT_EQ(done.value("read").toInt(), 2);
    EXPECT_EQ(done.value("stored").toInt(), 2);
    EXPECT_EQ(done.value("table").toString(), "ktzrpneventsarchive12255420");
    EXPECT_TRUE(r.err.contains("stored 2 of 2")) << "progress goes to standard error";

    // Nothing listens on port 1: the link's error object.
    const CliRun f = run(QStringList {"--tcp", "127.0.0.1:1", "--json", "--timeout", "500", "download",
        "events", "--data-dir", dir.path()});
    // A link failure exits with 1, unlike the usage errors' 2.
    EXPECT_EQ(f.status, 1);
    const QJsonObject e = QJsonDocument::fromJson(f.out.toUtf8()).object();
    EXPECT_EQ(e.value("ok"), QJsonValue(false)) << f.out.toStdString();
    EXPECT_EQ(e.value("error").toString(), "no-connection");
}

TEST_F(CliDownloadTest, ADownloadTheDeviceStopsGivesItsReasonAndTheCounts)
{
    struct Case {
        const char *action;
        const char *kind;
        const char *says;
        int code;  // the exception code in the object; 0 when absent
    } cases[] = {
        // The device's own words quoted once, after the code.
        {"exception", "exception", "exception code 2 (\"неправильный адрес данных в запросе\")", 2},
        {"bad_crc", "rejected", "rejected", 0},
    };
    // The device holds 20 measurements, and each case below reads them until the fault rule stops
    // the reading.
    startSim(20, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        // The sixth record read on is refused.
        ASSERT_TRUE(sim.command("faults clear").startsWith("ok"));
        // Function 3 reads starting at register 301, and the rule hits after 5 such reads. Both
        // cases get code 2, but only the exception action is expected to report it back.
        const QJsonObject rule {
            {"action", c.action}, {"code", 2}, {"function", 3}, {"start", 301}, {"after", 5}};
        ASSERT_TRUE(
            sim.command("fault " + QJsonDocument(rule).toJson(QJsonDocument::Compact)).startsWith("ok"));
        const CliRun r = run(args({"measurements"}) + QStringList {"--json", "--timeout", "500"});
        EXPECT_EQ(r.status, 1);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(o.value("error").toString(), c.kind) << r.out.toStdString();
        EXPECT_TRUE(o.value("message").toString().contains(QString::fromUtf8(c.says))) << r.out.toStdString();
        // The message must not contain the program's own error-code phrase, so the device's words
        // appear only once.
        EXPECT_FALSE(o.value("message").toString().contains(QString::fromUtf8("Код ошибки")))
            << r.out.toStdString();
        // The device reports 20 records and 5 are read before the refusal.
        EXPECT_EQ(o.value("on_device").toInt(), 20);
        EXPECT_EQ(o.value("read").toInt(), 5);
        // The first case stores those 5; the second finds the same 5 already stored. The sum is 5
        // either way.
        EXPECT_EQ(o.value("stored").toInt() + o.value("already").toInt(), 5);
        EXPECT_EQ(o.value("exception_code").toInt(), c.code);
    }
}

TEST_F(CliDownloadTest, CtrlCStopsTheReadingAndStoresWhatWasRead)
{
    // Late record replies: the reading lasts long after the signal, however slow the machine.
    startSim(2000, 0, 0, false,
        QJsonArray {QJsonObject {{"action", "none"}, {"function", 3}, {"start", 301}, {"delay_ms", 5}}});
    QProcess p;
    p.setReadChannel(QProcess::StandardError);  // the progress lines
    p.start(KTZRPN_CLI_PATH, args({"measurements", "--progress"}));
    ASSERT_TRUE(p.waitForStarted(5000));
    bool sent = false;
    // Progress lines are read until one reports 100 or more records read, waiting up to 60 seconds
    // for each new output.
    while (!sent && p.state() == QProcess::Running && (p.canReadLine() || p.waitForReadyRead(60000))) {
        while (p.canReadLine()) {
            const QString line = QString::fromUtf8(p.readLine());
            // For "read 100 of 2000", section(' ', 1, 1) gives "100".
            if (line.startsWith("read ") && line.section(' ', 1, 1).toInt() >= 100) {
                ::kill(static_cast<pid_t>(p.processId()), SIGINT);
                sent = true;
                break;
            }
        }
    }
    ASSERT_TRUE(sent);
    ASSERT_TRUE(p.waitForFinished(60000));
    // The process ends on its own with code 1 rather than being killed by the signal.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // readAll() reads the current read channel, which is standard error.
    EXPECT_TRUE(QString::fromUtf8(p.readAll()).contains("interrupted; the records read are stored"));
    const QRegularExpressionMatch m =
        QRegularExpression("2000 on the device, (\\d+) read, 0 FLASH errors, (\\d+) stored").match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const int read = m.captured(1).toInt();
    EXPECT_GE(read, 100);
    EXPECT_LT(read, 2000);
    EXPECT_EQ(m.captured(2).toInt(), read);
    DatabaseConnection db;
    ASSERT_TRUE(db.openWorking(dir.path()).ok);
    // The database holds exactly the rows the summary reported.
    EXPECT_EQ(scalar(db, "select count(*) from ktzrpnrecsarchive12255420").toInt(), read);
}

TEST_F(CliDownloadTest, KilledWhileStoringLeavesWholeRowsAndTheNextDownloadCompletes)
{
    // One row a batch: a progress line each, 10 000 lines (about 220 KB), more than the pipe
    // and what this side has read of it hold. Once the test stops reading, the program blocks
    // in the middle of the storing, so the kill lands there however slow the machine is.
    constexpr int kRecords = 10000, kBatch = 1;
    // With 10 000 records in batches of 1, each stored row writes its own progress line.
    startSim(kRecords, 0, 0);
    QProcess p;
    p.setReadChannel(QProcess::StandardError);  // the progress lines
    p.start(KTZRPN_CLI_PATH, args({"measurements", "--progress", "--batch", QString::number(kBatch)}));
    ASSERT_TRUE(p.waitForStarted(5000));
    bool killed = false;
    QString seen;
    while (!killed && p.state() == QProcess::Running) {
        // The loop gives up after 90 seconds with no output.
        if (!p.canReadLine() && !p.waitForReadyRead(90000)) break;
        while (p.canReadLine()) {
            const QString line = QString::fromUtf8(p.readLine());
            seen = line;
            // The kill comes at the first "stored" line, while the storing is under way.
            if (line.startsWith("stored ")) {
                ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
                killed = true;
                break;
            }
        }
    }
    ASSERT_TRUE(killed) << "no storing seen; last line: " << seen.toStdString();
    // The result is not checked; only the exit status below is.
    p.waitForFinished(5000);
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);

    {
        // Opened inside a block, so this connection is closed before the CLI runs again on the
        // same database.
        DatabaseConnection db;
        ASSERT_TRUE(db.openWorking(dir.path()).ok);
        // SQLite's integrity check returns "ok" for an undamaged file.
        EXPECT_EQ(scalar(db, "pragma integrity_check").toString(), "ok");
        const int rows = scalar(db, "select count(*) from ktzrpnrecsarchive12255420").toInt();
        EXPECT_GT(rows, 0);
        EXPECT_LT(rows, kRecords) << "the kill came after the storing ended";
        // No row has a null saving time, temperature or record number, so no row is left half
        // written.
        EXPECT_EQ(scalar(db,
                      "select count(*) from ktzrpnrecsarchive12255420 where KTZRPNRecordSavingDateTime is "
                      "null or KTZRPNShkafTemperature2 is null or KTZRPNRecordNumber is null")
                      .toInt(),
            0);
        // The maximum number equals the row count, so the rows are numbered from 1 with no gap: 37
        // rows give a maximum of 37.
        EXPECT_EQ(scalar(db, "select max(KTZRPNRecordNumber) from ktzrpnrecsarchive12255420").toInt(), rows);
    }

    // A new download over the partly filled table must end with the full journal.
    const CliRun again = run(args({"measurements"}));
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    DatabaseConnection db;
    ASSERT_TRUE(db.openWorking(dir.path()).ok);
    // 10 000 rows with distinct stamps and numbers, the highest being 10 000: nothing doubled and
    // no number skipped.
    EXPECT_EQ(scalar(db, "select count(*) from ktzrpnrecsarchive12255420").toInt(), kRecords);
    EXPECT_EQ(
        scalar(db, "select count(distinct KTZRPNRecordDateTime) from ktzrpnrecsarchive12255420").toInt(),
        kRecords);
    EXPECT_EQ(scalar(db, "select count(distinct KTZRPNRecordNumber) from ktzrpnrecsarchive12255420").toInt(),
        kRecords);
    EXPECT_EQ(scalar(db, "select max(KTZRPNRecordNumber) from ktzrpnrecsarchive12255420").toInt(), kRecords);
}

}  // namespace
