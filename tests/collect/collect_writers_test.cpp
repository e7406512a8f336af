// Many writers on one SQLite file: two collectors, four jobs each, meet the same new
// controllers at once (two simulated controllers answer with each serial number, so no two
// masters share one controller's registers), round after round on a new file. Every journal
// and oscillogram is stored once, and no writer fails for a lock or a table made meanwhile.
#include "database/database_connection.h"
#include "schema/journal_tables.h"
#include "tests/support/cli_run.h"
#include "tests/support/sim_child.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Serials run from kFirstSerial to kFirstSerial + 3, and each one is answered by two simulated
// controllers.
constexpr quint32 kFirstSerial = 22334400;
constexpr int kControllers = 4;
constexpr int kRounds = 20;

const QList<QPair<Journal, int>> kCounts {
    {Journal::Measurements, 40}, {Journal::Events, 20}, {Journal::Switchings, 8}, {Journal::Oscillograms, 3}};

// Returns the path it was given, so a call can sit inside an argument list. A failed open is
// recorded as a test failure, but the path is still returned.
QString writeJson(const QString &path, const QJsonObject &o)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(o).toJson());
    return path;
}

TEST(CollectWritersTest, TwoCollectorsWithFourJobsStoreEveryRecordOnceIntoOneFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QJsonObject journals;
    // Oscillograms are left out of "journals" because their count goes under the separate
    // "oscillograms" key.
    for (const auto &[kind, count] : kCounts)
        if (kind != Journal::Oscillograms) journals[journalName(kind)] = count;
    QJsonArray simulated;
    // Eight simulated controllers, where i % kControllers picks the serial: i = 0 and i = 4 both
    // get kFirstSerial. Each gets its own address and loopback host, and the ports in use are read
    // back from sim.endpoints().
    for (int i = 0; i < 2 * kControllers; ++i)
        simulated.append(QJsonObject {{"serial", double(kFirstSerial + i % kControllers)}, {"address", i + 1},
            {"tcp", QString("127.0.0.%1:0").arg(i + 2)}, {"journals", journals},
            {"oscillograms", kCounts.last().second}});
    SimChild sim;
    ASSERT_TRUE(sim.start(
        {"--scenario", writeJson(dir.filePath("scenario.json"), QJsonObject {{"devices", simulated}})}))
        << sim.error().toStdString();

    QStringList fleets;
    // Collector c takes endpoints c * 4 to c * 4 + 3. For c = 1, i = 0 that is endpoint 4, whose
    // serial is again kFirstSerial, so both collectors meet the same serials through different
    // simulated controllers.
    for (int c = 0; c < 2; ++c) {
        QJsonArray devices;
        for (int i = 0; i < kControllers; ++i) {
            const simtest::Endpoint &e = sim.endpoints().at(size_t(c * kControllers + i));
            devices.append(QJsonObject {{"name", QString("T%1").arg(i)},
                {"tcp", QString("%1:%2").arg(QString::fromStdString(e.host)).arg(e.port)}});
        }
        fleets << writeJson(dir.filePath(QString("fleet%1.json").arg(c)), QJsonObject {{"devices", devices}});
    }

    // Each round starts on an empty data directory, so the tables are created during the round by
    // whichever writer reaches them first.
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        std::vector<std::unique_ptr<QProcess>> collectors;
        // Both collectors are started before either is waited on, so they write at the same time.
        for (const QString &fleet : fleets) {
            collectors.push_back(std::make_unique<QProcess>());
            collectors.back()->start(QStringLiteral(KTZRPN_CLI_PATH),
                {"collect", "--fleet", fleet, "--once", "--jobs", "4", "--json", "--data-dir", data.path(),
                    "--timeout", "2000"});
        }
        for (auto &p : collectors) {
            ASSERT_TRUE(p->waitForFinished(120000));
            const QString err = QString::fromUtf8(p->readAllStandardError());
            EXPECT_EQ(p->exitCode(), 0) << err.toStdString();
            // "locked" and "already exists" in the error output are the signs of a writer that
            // lost a race on the file.
            EXPECT_FALSE(err.contains("locked") || err.contains("already exists")) << err.toStdString();
        }
        DatabaseConnection db;
        ASSERT_TRUE(db.openWorking(data.path()).ok);
        for (int i = 0; i < kControllers; ++i)
            for (const auto &[kind, count] : kCounts) {
                const QString table = DeviceTableNames::forSerial(kFirstSerial + i).name(kind);
                const QString number = journalDescription(kind).columnNames().first();
                QSqlQuery q(db.database());
                // The journal's first column is its number. For measurements, count(*),
                // count(distinct number) and max(number) must all be 40, even though two
                // controllers answered for that serial.
                ASSERT_TRUE(q.exec(QString("select count(*), count(distinct %1), max(%1) from %2")
                                       .arg(number, quoteIdentifier(table))) &&
                    q.next());
                for (int v = 0; v < 3; ++v)
                    EXPECT_EQ(q.value(v).toInt(), count) << table.toStdString() << " " << v;
            }
    }
}

}  // namespace
