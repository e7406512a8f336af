// db prune on both databases while a collector stores the same journal: every record after
// the date stays, the older ones go, and the collector's marks follow the rows that went (the
// next collection stores nothing again).
#include "database/database_connection.h"
#include "common/datetime_days.h"
#include "schema/journal_tables.h"
#include "tests/support/cli_run.h"
#include "tests/support/db_backends.h"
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

constexpr quint32 kSerial = 41220001;
constexpr int kRecords = 2000;

class PruneCollectTest : public DbBackendTest
{
protected:
    QString tableName() const { return DeviceTableNames::forSerial(kSerial).name(Journal::Measurements); }
    QString timeColumn() const { return journalDescription(Journal::Measurements).recordTimeColumn(); }
    qint64 count(DatabaseConnection &d, const QString &where, double day)
    {
        QSqlQuery q(d.database());
        q.prepare(
            d.sql("select count(*) from " + quoteIdentifier(tableName()) + " where " + timeColumn() + where));
        q.addBindValue(day);
        return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
    }
    QStringList collect(const QString &dataDir, const QString &database)
    {
        QStringList a {"collect", "--fleet", fleet, "--once", "--json", "--data-dir", dataDir};
        if (!database.isEmpty()) a << "--database" << database;
        return a;
    }
    QStringList prune(const QString &date) const
    {
        QStringList a {"db", "prune", "--journal", "measurements", "--before", date, "--batch", "50",
            "--json", "--data-dir", dir.path()};
        if (!url.isEmpty()) a << "--database" << url;
        return a;
    }

    SimChild sim;
    QString fleet;
};

TEST_P(PruneCollectTest, APruneDuringACollectionKeepsEveryRecordAfterTheDate)
{
    const QString scenario = path("scenario.json");
    QFile s(scenario);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write(QJsonDocument(
        QJsonObject {{"devices",
            QJsonArray {QJsonObject {{"serial", double(kSerial)}, {"tcp", "127.0.0.2:0"},
                {"journals", QJsonObject {{"measurements", kRecords}, {"events", 0}, {"switches", 0}}}}}}})
                .toJson());
    s.close();
    ASSERT_TRUE(sim.start({"--scenario", scenario})) << sim.error().toStdString();
    const simtest::Endpoint &e = sim.endpoints().at(0);
    fleet = path("fleet.json");
    QFile f(fleet);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(
        QJsonObject {{"devices",
                         QJsonArray {QJsonObject {{"name", "T1"},
                             {"tcp", QString("%1:%2").arg(QString::fromStdString(e.host)).arg(e.port)}}}},
            {"journals", QJsonArray {"measurements"}}})
                .toJson());
    f.close();

    // What the device holds, collected apart: the date is its middle record's day.
    QTemporaryDir reference;
    ASSERT_TRUE(reference.isValid());
    const CliRun first = runCliProcess(collect(reference.path(), QString()), {}, 120000);
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    DatabaseConnection ref;
    ASSERT_TRUE(ref.openWorking(reference.path()).ok);
    QSqlQuery q(ref.database());
    ASSERT_TRUE(q.exec("select " + timeColumn() + " from " + quoteIdentifier(tableName()) + " order by " +
        timeColumn() + " limit 1 offset " + QString::number(kRecords / 2)));
    ASSERT_TRUE(q.next());
    const QDate date = DateTimeDays::toDate(q.value(0).toDouble());
    const double day = DateTimeDays::fromDate(date);
    const qint64 after = count(ref, " >= ?", day);
    ASSERT_GT(after, 0);
    ASSERT_LT(after, kRecords);

    // Prunes, one after the other, for as long as the collection runs, and one after it.
    QProcess collector;
    collector.start(QStringLiteral(KTZRPN_CLI_PATH), collect(dir.path(), url));
    ASSERT_TRUE(collector.waitForStarted(5000));
    const QString before = date.toString(Qt::ISODate);
    int prunes = 0;
    while (!collector.waitForFinished(1)) {
        const CliRun p = runCliProcess(prune(before));
        // A table the collector holds is left alone (on a server); nothing else fails.
        EXPECT_TRUE(p.status == 0 || p.out.contains("\"held_by\":\""))
            << p.out.toStdString() << p.err.toStdString();
        ++prunes;
    }
    EXPECT_EQ(collector.exitCode(), 0) << collector.readAllStandardError().toStdString();
    const CliRun last = runCliProcess(prune(before));
    EXPECT_EQ(last.status, 0) << last.out.toStdString() << last.err.toStdString();
    EXPECT_GT(prunes, 0);

    EXPECT_EQ(count(db, " >= ?", day), after);
    EXPECT_EQ(count(db, " < ?", day), 0);
    // The marks count the rows that went: the next collection reads on and stores nothing.
    const CliRun again = runCliProcess(collect(dir.path(), url), {}, 120000);
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("\"stored\":0")) << again.out.toStdString();
    EXPECT_EQ(count(db, " < ?", day), 0);
    EXPECT_EQ(count(db, " >= ?", day), after);
}

KTZRPN_ON_BOTH_DATABASES(PruneCollectTest);

}  // namespace
