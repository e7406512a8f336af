// Two masters reading one journal of one controller at once, as processes: two ktzrpn-cli
// downloads, and one beside a raw master that keeps moving the wanted-record register. Each
// download either stores exactly the device's journal or stops with other-master keeping only
// records the device holds; never a record the device does not hold.
#include "journal_rows.h"

#include "database/database_connection.h"
#include "database/device_tables.h"
#include "tests/support/cli_run.h"
#include "tests/support/other_master.h"
#include "tests/support/sim_child.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The serial whose table names the stored rows are read from.
constexpr quint32 kSerial = 12255420;

class OtherMasterCliTest : public ::testing::Test
{
protected:
    // Every test starts one simulator holding 300 measurements, 300 events and 120 switchings, on
    // a free TCP port.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("scenario.json");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QJsonObject journals {{"measurements", 300}, {"events", 300}, {"switches", 120}};
        f.write(QJsonDocument(QJsonObject {{"devices", QJsonArray {QJsonObject {{"journals", journals}}}}})
                    .toJson());
        f.close();
        ASSERT_TRUE(sim.start({"--scenario", path, "--tcp", "127.0.0.1:0"})) << sim.error().toStdString();
    }
    QString newDir(const QString &name)
    {
        const QString d = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(d));
        return d;
    }
    // With --json the command line prints its result as a JSON object on stdout, which
    // expectRightOrStopped parses.
    QStringList args(Journal kind, const QString &dataDir) const
    {
        return {"--tcp", QString("127.0.0.1:%1").arg(sim.tcpPort()), "--json", "download", journalName(kind),
            "--data-dir", dataDir};
    }
    QStringList rows(const QString &dataDir, Journal kind)
    {
        DatabaseConnection db;
        // A single marker row naming the directory takes the place of the rows, so a comparison
        // fails with a readable message rather than passing on two empty lists.
        if (!db.openWorking(dataDir).ok) return {QStringLiteral("no database in ") + dataDir};
        return journalRows(db, kind, DeviceTableNames::forSerial(kSerial).name(kind));
    }
    // The journal as one download alone stores it.
    QStringList deviceRows(Journal kind)
    {
        const QString d = newDir(QStringLiteral("alone-") + journalName(kind));
        const CliRun r = runCliProcess(args(kind, d), {}, 90000);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return rows(d, kind);
    }
    // A finished download: the whole journal, or other-master with records of the device only.
    void expectRightOrStopped(const QString &dataDir, Journal kind, int status, const QString &out,
        const QStringList &device, int *stopped)
    {
        const QStringList stored = rows(dataDir, kind);
        if (status == 0) {
            EXPECT_EQ(stored, device) << "exit 0 with a journal the device does not hold";
            return;
        }
        // A nonzero status must be 1 and carry the other-master JSON; stored plus already equal to
        // read means every record read was either stored or already present.
        const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
        EXPECT_EQ(status, 1) << out.toStdString();
        EXPECT_EQ(o.value("error").toString(), "other-master") << out.toStdString();
        EXPECT_TRUE(o.value("message").toString().startsWith("another master is reading this controller"));
        EXPECT_EQ(o.value("stored").toInt() + o.value("already").toInt(), o.value("read").toInt());
        EXPECT_EQ(rowsNotOnTheDevice(stored, device), QStringList());
        // Only the other-master path counts as a stop.
        ++*stopped;
    }

    QTemporaryDir dir;
    SimChild sim;
};

const Journal kJournals[] = {Journal::Measurements, Journal::Events, Journal::Switchings};

TEST_F(OtherMasterCliTest, TwoDownloadsOfOneJournalAtOnce)
{
    for (Journal kind : kJournals) {
        SCOPED_TRACE(journalName(kind).toStdString());
        std::vector<std::unique_ptr<QProcess>> runs;
        QStringList dirs;
        // Both processes start before either is awaited, so their reads overlap.
        for (int i = 0; i < 2; ++i) {
            dirs << newDir(QString("%1-%2").arg(journalName(kind)).arg(i));
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->start(QStringLiteral(KTZRPN_CLI_PATH), args(kind, dirs.last()));
        }
        for (auto &p : runs) ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(90000));
        // The reference is read only after both runs have finished, so it meets no other master.
        const QStringList device = deviceRows(kind);
        int stopped = 0;
        for (int i = 0; i < 2; ++i)
            expectRightOrStopped(dirs[i], kind, runs[i]->exitCode(),
                QString::fromUtf8(runs[i]->readAllStandardOutput()), device, &stopped);
        // The number of stops is recorded as a test property, not asserted, since either outcome
        // is allowed.
        RecordProperty(journalName(kind).toStdString() + "_stopped", stopped);
    }
}

TEST_F(OtherMasterCliTest, ADownloadBesideARawMasterMovingTheRegister)
{
    simtest::OtherMaster other({"127.0.0.1", sim.tcpPort()});
    ASSERT_TRUE(other.connected());
    for (Journal kind : kJournals) {
        SCOPED_TRACE(journalName(kind).toStdString());
        const QString d = newDir(QStringLiteral("beside-") + journalName(kind));
        // Record 1's number, in every journal's register, a fraction of a millisecond apart.
        other.start({301, 701, 5001}, 1, 300);
        const CliRun r = runCliProcess(args(kind, d), {}, 90000);
        // The raw master stops as soon as the command line ends, so the lone reference download
        // runs undisturbed.
        other.stop();
        // At least one write proves the register really was moved during the run.
        EXPECT_GT(other.writes(), 0);
        int stopped = 0;
        expectRightOrStopped(d, kind, r.status, r.out, deviceRows(kind), &stopped);
        RecordProperty(journalName(kind).toStdString() + "_stopped", stopped);
    }
}

}  // namespace
