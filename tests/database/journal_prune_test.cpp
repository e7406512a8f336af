// Retention on both databases: the records older than the date go from every device's table
// in batches, the later ones all stay, the counts are right and what runs in each batch sees
// the rows that went. On a server a table whose controller another master holds is left alone.
#include "database/controller_claim.h"
#include "common/datetime_days.h"
#include "database/device_tables.h"
#include "database/journal_prune.h"
#include "devicedata/records.h"
#include "journals/journal_store.h"
#include "tests/support/db_backends.h"

#include <QSqlQuery>

namespace {

constexpr quint32 kSerials[] = {40010001, 40010002};
constexpr int kRecords = 30;  // one a day from the first day
const double kFirstDay = DateTimeDays::encode(2025, 1, 1);

class JournalPruneTest : public DbBackendTest
{
protected:
    void SetUp() override
    {
        DbBackendTest::SetUp();
        DeviceDataState data;
        for (int i = 0; i < kRecords; ++i) {
            ArchiveRecord r;
            r.DateTime = kFirstDay + i + 0.5;
            data.ArchiveRecords.append(r);
        }
        for (const quint32 s : kSerials) {
            ASSERT_TRUE(ensureDeviceTables(db, s).ok);
            const auto stored =
                storeJournalRecords(db, Journal::Measurements, table(s), data, kFirstDay + 100);
            ASSERT_EQ(stored.stored, kRecords) << stored.error.toStdString();
        }
    }
    static QString table(quint32 s) { return DeviceTableNames::forSerial(s).name(Journal::Measurements); }
    // Rows from `from` on (a day count), or all.
    qint64 rows(quint32 s, double from = -1e9)
    {
        QSqlQuery q(db.database());
        q.prepare(db.sql("select count(*) from " + quoteIdentifier(table(s)) + " where " +
            journalDescription(Journal::Measurements).recordTimeColumn() + " >= ?"));
        q.addBindValue(from);
        return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
    }
};

TEST_P(JournalPruneTest, DeletesTheRecordsBeforeTheDateInBatchesAndKeepsTheRest)
{
    struct Case {
        int beforeDay;
        int batch;
    };
    // Cases on the same tables, each later date taking more: a date before every record, one
    // batch shorter than the rows, then one larger than them.
    const Case cases[] = {{0, 4}, {10, 4}, {25, 100}};
    qint64 gone = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.beforeDay);
        PruneSetup setup;
        setup.before = kFirstDay + c.beforeDay;
        setup.batchSize = c.batch;
        QMap<quint32, qint64> seen;
        setup.inBatch = [&](quint32 serial, qint64 deleted) {
            EXPECT_TRUE(db.inTransaction());
            EXPECT_LE(deleted, c.batch);
            seen[serial] += deleted;
            return QString();
        };
        const PruneResult r = pruneJournal(db, setup);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(r.tables.size(), 2);
        for (const PrunedTable &t : r.tables) {
            EXPECT_EQ(t.deleted, c.beforeDay - gone);
            EXPECT_EQ(t.kept, kRecords - c.beforeDay);
            EXPECT_EQ(seen.value(t.serialNumber), t.deleted);
            EXPECT_EQ(rows(t.serialNumber), kRecords - c.beforeDay);
            EXPECT_EQ(rows(t.serialNumber, setup.before), kRecords - c.beforeDay);
        }
        gone = c.beforeDay;
    }
}

TEST_P(JournalPruneTest, OneDeviceOnlyAndAFailingBatchUndoneWhole)
{
    PruneSetup setup;
    setup.before = kFirstDay + 20;
    setup.serialNumber = kSerials[1];
    setup.batchSize = 8;
    int batches = 0;
    // The third batch fails: the two before it stay deleted, the third is undone.
    setup.inBatch = [&](quint32, qint64) {
        return ++batches == 3 ? QStringLiteral("marks failed") : QString();
    };
    const PruneResult r = pruneJournal(db, setup);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "marks failed");
    EXPECT_EQ(rows(kSerials[0]), kRecords);
    EXPECT_EQ(rows(kSerials[1]), kRecords - 16);
}

TEST_P(JournalPruneTest, LeavesAloneATableWhoseControllerAnotherMasterHolds)
{
    if (!onServer()) GTEST_SKIP() << "SQLite has no locks per controller";
    DatabaseConnection collector;
    ASSERT_TRUE(collector.openWorking(dir.path(), url).ok);
    ASSERT_TRUE(ControllerClaim::nameSession(collector, "collector C3"));
    ControllerClaim held(collector, ControllerClaim::serialKey(kSerials[0]));
    ASSERT_TRUE(held.taken());
    PruneSetup setup;
    setup.before = kFirstDay + 20;
    const PruneResult r = pruneJournal(db, setup);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.tables.size(), 2);
    EXPECT_EQ(r.tables[0].heldBy, "collector C3");
    EXPECT_EQ(r.tables[0].deleted, 0);
    EXPECT_EQ(rows(kSerials[0]), kRecords);
    EXPECT_TRUE(r.tables[1].heldBy.isEmpty());
    EXPECT_EQ(rows(kSerials[1]), kRecords - 20);
}

KTZRPN_ON_BOTH_DATABASES(JournalPruneTest);

}  // namespace
