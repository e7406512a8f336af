// ktzrpn-cli datafile on a working database made in a temporary folder: the device chosen by
// --serial-number or as the only one, the file checked as the workstation loads it, the
// working database refused as a target, and with a link the simulator read in first.
#include "database/database_connection.h"
#include "schema/journal_tables.h"
#include "tests/cli/cli_database_fixture.h"
#include "tests/support/sim_child.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Adds to the working-database fixture a reader of the one JSON object that --json prints. Each
// test builds its devices with device() and then runs datafile through run(), which points
// --data-dir at the temporary folder.
class CliDataFileTest : public CliWorkingDatabaseTest
{
protected:
    // Parses the whole of standard output as one document. Output of two lines, or output that is
    // not JSON, gives a null document and so an empty object, and the value() checks after it then
    // fail instead of crashing.
    static QJsonObject json(const CliRun &r) { return QJsonDocument::fromJson(r.out.toUtf8()).object(); }
};

// Two devices make the choice of device ambiguous, so a save without --serial-number is a usage
// error with status 2. Naming 22 saves that device, and check then reports the same serial and
// seven tables: the device's four journal tables and the three fixed ones, expected in
// alphabetical order.
TEST_F(CliDataFileTest, SaveOneOfTwoDevicesThenCheckIt)
{
    device(11, 2);
    device(22, 3);
    const QString file = dir.filePath("d.arp");
    const CliRun ambiguous = run({"--json", "datafile", "save", file});
    EXPECT_EQ(ambiguous.status, 2);
    EXPECT_EQ(json(ambiguous).value("error"), "usage");

    const CliRun saved = run({"--json", "datafile", "save", file, "--serial-number", "22"});
    ASSERT_EQ(saved.status, 0) << saved.err.toStdString();
    // records counts the measurement rows that device(22, 3) inserted, which are 3; the other
    // journal tables of that device are empty.
    EXPECT_EQ(json(saved).value("serial_number"), 22);
    EXPECT_EQ(json(saved).value("records"), 3);

    const CliRun checked = run({"--json", "datafile", "check", file});
    ASSERT_EQ(checked.status, 0) << checked.err.toStdString();
    EXPECT_EQ(json(checked).value("serial_number"), 22);
    QStringList tables;
    for (const QJsonValue &v : json(checked).value("tables").toArray()) tables << v.toString();
    EXPECT_EQ(tables,
        (QStringList {"ktzrpneventsarchive22", "ktzrpnoscillograms22", "ktzrpnrecsarchive22",
            "ktzrpnswitchrecsarchive22", "ktzvkcontrolconfigparameters", "ktzvkdeviceconfigparameters",
            "ktzvkeventcodes"}));
}

TEST_F(CliDataFileTest, CheckRefusesWhatTheWorkstationWouldNotLoad)
{
    device(11, 1);
    QFile text(dir.filePath("x.arp"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database\r\n");
    text.close();
    exec("create table ktzrpnrecsarchive99 (x)");  // the last measurements table, without rows
    struct Case {
        QString file;
        int serial;  // -1: not reported
    };
    // The text file is not a database, so no serial is reported. The working database reports
    // serial 99, taken from the empty measurements table made just above, and is refused for
    // having no rows.
    const Case cases[] = {{text.fileName(), -1}, {dbPath(), 99}};
    for (const Case &c : cases) {
        const CliRun r = run({"--json", "datafile", "check", c.file});
        EXPECT_EQ(r.status, 2) << c.file.toStdString();
        EXPECT_EQ(json(r).value("error"), "file") << r.out.toStdString();
        // toInt(-1) turns a missing serial_number into -1, which is the value the text-file case
        // expects.
        EXPECT_EQ(json(r).value("serial_number").toInt(-1), c.serial);
    }
}

TEST_F(CliDataFileTest, WithoutTheConfigurationNoFileIsSavedThatItsCheckWouldRefuse)
{
    // Device 33 has its journal tables but no configuration rows. The save must fail as a database
    // error, name the device on standard error, and leave no file behind.
    device(33, 2, false);
    const QString file = dir.filePath("d.arp");
    const CliRun r = run({"--json", "datafile", "save", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(json(r).value("error"), "database");
    EXPECT_TRUE(r.err.contains("configuration of device 33")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    // A FIFO or a folder to check is told for what it is.
    const QString fifo = dir.filePath("fifo.arp");
    // A FIFO with owner-only mode 0600 and the temporary folder itself both exist but are not
    // regular files. Each must be reported by its kind.
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    for (const auto &[path, words] : {std::pair {fifo, "a FIFO"}, std::pair {dir.path(), "a directory"}}) {
        const CliRun c = run({"--json", "datafile", "check", path});
        EXPECT_EQ(c.status, 2);
        EXPECT_TRUE(c.err.contains(words)) << c.err.toStdString();
        // The Russian "не найден" ("not found") must not appear, because the path exists and only
        // its kind is wrong.
        EXPECT_FALSE(c.err.contains(QString::fromUtf8("не найден"))) << c.err.toStdString();
    }
}

TEST_F(CliDataFileTest, TheWorkingDatabaseIsNoTarget)
{
    device(11, 1);
    // The fixture's connection is closed first so it cannot touch the file between the two hashes.
    // db is set to null so that the sqlite3_close in TearDown gets null, which SQLite treats as a
    // no-op.
    sqlite3_close(db);
    db = nullptr;
    // A file that cannot be opened hashes to an empty array, which never equals a SHA-256 digest,
    // so a deleted database also fails the comparison.
    const auto hash = [this] {
        QFile f(dbPath());
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    };
    const QByteArray before = hash();
    const CliRun r = run({"--json", "datafile", "save", dbPath()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(json(r).value("error"), "file");
    EXPECT_EQ(hash(), before);
}

// A scenario file in the test's folder; the simulator started on it over loopback TCP.
QString startSim(SimChild &sim, const QTemporaryDir &dir, const QByteArray &scenario)
{
    // The file name is fixed, so each call overwrites the scenario of the call before it in the
    // same folder.
    const QString path = dir.filePath("scenario.json");
    QFile f(path);
    // Returns empty on any failure (the file not opened, a short write, or the simulator not
    // starting); callers test for empty and print sim.error().
    if (!f.open(QIODevice::WriteOnly) || f.write(scenario) != scenario.size()) return QString();
    f.close();
    if (!sim.startTcp(path)) return QString();
    return QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());
}

// One value of a query on the file, as text.
QString fileValue(const QString &file, const QString &sql)
{
    sqlite3 *db = nullptr;
    QString value;
    // Opened read-only so that inspecting the file cannot change it. A failed open, a failed
    // prepare or no row leaves the result empty.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        // sqlite3_finalize accepts a null statement, so it can run even when the prepare failed.
        sqlite3_finalize(st);
    }
    // Closed even after a failed open, because sqlite3_open_v2 may still hand back a handle that
    // must be released.
    sqlite3_close(db);
    return value;
}

TEST_F(CliDataFileTest, SaveWithALinkReadsTheDeviceIntoAnEmptyDatabaseFirst)
{
    SimChild sim;
    const QString tcp = startSim(sim, dir,
        R"({"devices": [{"serial": 424242, "firmware_name": "Test firmware 7",
            "journals": {"measurements": 7, "events": 5, "switches": 3}, "oscillograms": 2}]})");
    ASSERT_FALSE(tcp.isEmpty()) << sim.error().toStdString();
    // What the simulator holds, in its own words.
    const QString status = sim.command("status");
    QHash<QString, int> held;
    for (const char *what : {"serial", "measurements", "events", "switches", "oscillograms"}) {
        // Matches a word and the number after it in the status text; for example, "measurements 7"
        // captures 7. The expectations therefore follow what the simulator actually applied.
        const auto m = QRegularExpression(QStringLiteral("\\b%1 (\\d+)").arg(what)).match(status);
        ASSERT_TRUE(m.hasMatch()) << what << ": " << status.toStdString();
        held.insert(what, m.captured(1).toInt());
    }
    const QString serial = QString::number(held["serial"]);

    const QString file = dir.filePath("linked.arp");
    const CliRun r = run({"--tcp", tcp, "--json", "datafile", "save", file});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(json(r).value("serial_number").toInt(), held["serial"]);
    // The journal rows and the oscillograms.
    EXPECT_EQ(json(r).value("records").toInt(),
        held["measurements"] + held["events"] + held["switches"] + held["oscillograms"]);

    const struct {
        const char *table;
        const char *count;
    } tables[] = {{"ktzrpnrecsarchive", "measurements"}, {"ktzrpneventsarchive", "events"},
        {"ktzrpnswitchrecsarchive", "switches"}, {"ktzrpnoscillograms", "oscillograms"}};
    // Each table name is its prefix with the serial appended, for example ktzrpnrecsarchive424242.
    for (const auto &t : tables)
        EXPECT_EQ(fileValue(file, QStringLiteral("select count(*) from %1%2").arg(t.table, serial)).toInt(),
            held[t.count])
            << t.table;
    const QString where = QStringLiteral(" where VIVEDDeviceSerialNumber = ") + serial;
    EXPECT_EQ(
        fileValue(file, "select VIVEDDeviceProgramVersionName from ktzvkdeviceconfigparameters" + where),
        "Test firmware 7");
    EXPECT_EQ(fileValue(file, "select count(*) from ktzvkcontrolconfigparameters" + where), "1");
    // check is run without --data-dir, since it reads only the file it is given.
    EXPECT_EQ(runCliProcess({"datafile", "check", file}).status, 0);
}

TEST_F(CliDataFileTest, ALinkFailureNamesItsStepAndWritesNoFile)
{
    const struct {
        QByteArray scenario;
        const char *step;
        const char *error;
        const char *command = nullptr;  // to the simulator before the save
    } cases[] = {
        {R"({"devices": [{"silent": true}]})", "identity", "no-reply"},
        // The events are read before the measurements, whose count the device refuses.
        {R"({"devices": [{"faults": [{"action": "exception", "function": 3, "start": 300, "code": 4}]}]})",
            "measurements", "exception"},
        // A wanted number that never reads back as written, as when another master keeps moving it.
        {R"({"devices": [{}]})", "switches", "other-master", "pin 5001 9"},
        {R"({"devices": [{}]})", "oscillograms", "other-master", "pin 1101 9"},
    };
    // Each case gets its own simulator, a 200 ms timeout and one try, so a silent device fails
    // quickly. The JSON must name the failing step, give the error kind, and start its message
    // with that step.
    for (const auto &c : cases) {
        SimChild sim;
        const QString tcp = startSim(sim, dir, c.scenario);
        ASSERT_FALSE(tcp.isEmpty()) << sim.error().toStdString();
        if (c.command) {
            // The simulator must accept the command, or the case would run without the setup it
            // describes.
            ASSERT_TRUE(sim.command(c.command).startsWith("ok"));
        }
        // Every case uses the same file name, so a file left behind by one case would also fail
        // the next.
        const QString file = dir.filePath("failed.arp");
        const CliRun r =
            run({"--tcp", tcp, "--timeout", "200", "--tries", "1", "--json", "datafile", "save", file});
        EXPECT_EQ(r.status, 1) << c.step;
        EXPECT_EQ(json(r).value("step").toString(), c.step) << r.out.toStdString();
        EXPECT_EQ(json(r).value("error").toString(), c.error) << r.out.toStdString();
        EXPECT_TRUE(json(r).value("message").toString().startsWith(QLatin1String(c.step)));
        EXPECT_FALSE(QFile::exists(file)) << c.step;
    }
}

}  // namespace
