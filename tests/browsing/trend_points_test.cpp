// The points of a trend read straight from a table, on the working file and on the server:
// the whole table and periods bounded to the millisecond (both ends included), the record
// number scale, decimals, a switch counter's text, nulls as zero, and a table that cannot be
// read.
#include "browsing/trend_points.h"
#include "tests/browsing/browse_fixture.h"
#include "tests/support/db_backends.h"

#include <gtest/gtest.h>

using namespace browsetest;

namespace {

// One millisecond as a fraction of a day (86,400,000 ms per day), the unit these times are stored
// in; the cases below widen or narrow periods by it.
const double kMs = 1.0 / 86400000;
// Stored out of time order; the times to the millisecond.
const double kA = at(2026, 3, 10, 8);
// In time order the records run kD, kA, kB, kC; kD and kC sit one millisecond either side of a
// midnight, so a period that loses a millisecond at either end must drop them.
const double kB = at(2026, 3, 10, 9, 30, 15, 250);
const double kC = at(2026, 3, 11, 0, 0, 0, 1);
const double kD = at(2026, 3, 9, 23, 59, 59, 999);

// Each test gets a device's empty journal tables, then four measurement records and two switching
// records.
class TrendPointsTest : public DbBackendTest
{
protected:
    void SetUp() override
    {
        DbBackendTest::SetUp();
        names = DeviceTableNames::forSerial(kSerial);
        ASSERT_TRUE(ensureDeviceTables(db, names).ok);
        struct Row {
            int number;
            double time;
            QVariant block;  // null: never measured
        };
        // Numbers 1 to 4 carry kD, kA, kB, kC, but the rows go in as 3, 4, 1, 2, so any result in
        // time order comes from the query. Record 4 has a null block temperature, which every case
        // expects to read as 0.
        for (const Row &r : {Row {3, kB, 21}, Row {4, kC, QVariant()}, Row {1, kD, 19}, Row {2, kA, 20}})
            ASSERT_TRUE(insertRow(db, names.RecsArchiveTableName,
                {{"KTZRPNRecordNumber", r.number}, {"KTZRPNRecordDateTime", r.time},
                    {"KTZRPNBlockTemperature", r.block}}));
        // The switch text of this row has a third field, 12, which the counter case expects; the
        // second row's "4;1;" has no third field and is expected to give 0.
        ASSERT_TRUE(insertRow(db, names.SwitchRecsArchiveTableName,
            {{"KTZRPNSwitchRecordNumber", 1}, {"KTZRPNSwitchRecordDateTime", kA},
                {"KTZRPNSwitchSwNumberStr1", "3;0;12;"}, {"KTZRPNSwitchCommResource0", 0.1}}));
        ASSERT_TRUE(insertRow(db, names.SwitchRecsArchiveTableName,
            {{"KTZRPNSwitchRecordNumber", 2}, {"KTZRPNSwitchRecordDateTime", kB},
                {"KTZRPNSwitchSwNumberStr1", "4;1;"}, {"KTZRPNSwitchCommResource0", 97.125}}));
    }

    DeviceTableNames names;
};

TEST_P(TrendPointsTest, PointsOfTheWholeTableAndOfPeriods)
{
    // Item 0 of the measurement trends is the one these rows fill with 19, 20, 21 and null.
    const TrendItem block = trendItems(Journal::Measurements).at(0);
    const TrendItem wear = trendItems(Journal::Switchings).at(11);
    ASSERT_EQ(wear.column, "KTZRPNSwitchCommResource0");
    // The assertion after this line guards the index, so a reordered item list fails there rather
    // than in the cases.
    const TrendItem counter = trendItems(Journal::Switchings).at(32 + 50 + 2);  // counter 3 of drive 2
    ASSERT_EQ(counter.counter, 3);
    // With timeScale false, x holds record numbers instead of times; time always holds the record
    // times. time0 and time1 bound the period with both ends included, so "bounds on records"
    // keeps kA and kB, while moving each bound one millisecond inward drops kD and kC.
    struct Case {
        const char *what;
        Journal journal;
        TrendItem item;
        bool timeScale;
        double time0, time1;
        QVector<double> x, y, time;
    } cases[] = {
        {"whole table", Journal::Measurements, block, true, kD - 1, kC + 1, {kD, kA, kB, kC}, {19, 20, 21, 0},
            {kD, kA, kB, kC}},
        {"bounds on records", Journal::Measurements, block, true, kA, kB, {kA, kB}, {20, 21}, {kA, kB}},
        {"bounds a millisecond inside", Journal::Measurements, block, true, kD + kMs, kC - kMs, {kA, kB},
            {20, 21}, {kA, kB}},
        {"nothing in the period", Journal::Measurements, block, true, kC + kMs, kC + 1, {}, {}, {}},
        {"record numbers", Journal::Measurements, block, false, kD - 1, kC + 1, {1, 2, 3, 4}, {19, 20, 21, 0},
            {kD, kA, kB, kC}},
        {"record numbers of a period", Journal::Measurements, block, false, kA, kB, {2, 3}, {20, 21},
            {kA, kB}},
        {"decimals", Journal::Switchings, wear, true, kD, kC, {kA, kB}, {0.1, 97.125}, {kA, kB}},
        {"a switch counter", Journal::Switchings, counter, true, kD, kC, {kA, kB}, {12, 0}, {kA, kB}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrendQuery q;
        q.journal = c.journal;
        // The table follows the journal, so switching cases read the switching archive of the same
        // device.
        q.table = names.name(c.journal);
        q.item = c.item;
        q.timeScale = c.timeScale;
        q.time0 = c.time0;
        q.time1 = c.time1;
        TrendPoints p;
        QString error;
        // A failed read prints its error message with the failure.
        ASSERT_TRUE(readTrendPoints(db, q, p, error)) << error.toStdString();
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.time, c.time);
    }
}

TEST_P(TrendPointsTest, TheTimeSpanAndATableThatCannotBeRead)
{
    double oldest = 0, newest = 0;
    // The span comes from the oldest and newest times, kD and kC, not from the first and last rows
    // inserted.
    ASSERT_TRUE(trendTimeSpan(db, Journal::Measurements, names.RecsArchiveTableName, oldest, newest));
    EXPECT_EQ(oldest, kD);
    EXPECT_EQ(newest, kC);
    // An emptied table has no span, so trendTimeSpan returns false.
    ASSERT_TRUE(db.execute("delete from " + quoteIdentifier(names.RecsArchiveTableName)));
    EXPECT_FALSE(trendTimeSpan(db, Journal::Measurements, names.RecsArchiveTableName, oldest, newest));

    TrendQuery q;
    // The table name is for a table that does not exist, so the query itself fails.
    q.table = QStringLiteral("ktzrpnrecsarchive1");  // no such table
    q.item = trendItems(Journal::Measurements).at(0);
    q.time1 = kC;
    TrendPoints p;
    // A stale point is put in first so the check that p is emptied on failure means something.
    p.x = {1};
    QString error;
    EXPECT_FALSE(readTrendPoints(db, q, p, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(p.count(), 0);
    // The connection is still usable.
    EXPECT_FALSE(trendTimeSpan(db, Journal::Measurements, names.RecsArchiveTableName, oldest, newest));
    // A row added after the failed read gives a span again, which shows the connection still runs
    // queries.
    ASSERT_TRUE(
        insertRow(db, names.RecsArchiveTableName, {{"KTZRPNRecordNumber", 1}, {"KTZRPNRecordDateTime", kA}}));
    EXPECT_TRUE(trendTimeSpan(db, Journal::Measurements, names.RecsArchiveTableName, oldest, newest));
}

// Instantiates the parameterised tests once for each database backend.
KTZRPN_ON_BOTH_DATABASES(TrendPointsTest);

}  // namespace
