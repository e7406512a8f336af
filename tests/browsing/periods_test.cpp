// The named periods on pinned dates, and the interval bounds against rows of a real SQLite
// file at the ends of the days.
#include "browse_fixture.h"
#include "browsing/periods.h"
#include "database/data_set.h"

#include <gtest/gtest.h>

using namespace browsetest;

namespace {

// period is the combo text, now the pinned current moment, and start and end the calendar days the
// period must span.
struct PeriodCase {
    const char *period;
    QDateTime now;
    QDate start, end;
};

// Noon by default, so the time of day matters only where a case passes one.
QDateTime on(int y, int m, int d, const QTime &t = QTime(12, 0))
{
    return QDateTime(QDate(y, m, d), t);
}

TEST(Periods, NamedPeriodsOnPinnedDates)
{
    // The last millisecond and midnight test the day edges: 23:59:59.999 still belongs to its day,
    // 00:00 already opens the next.
    const QTime lastMs(23, 59, 59, 999);
    const QTime midnight(0, 0);
    // 2026-12-13 is a Sunday, 2026-12-14 a Monday, 2027-01-01 a Friday, 2028-02-29 a Tuesday.
    const PeriodCase cases[] = {
        {"Текущий день", on(2026, 12, 13, lastMs), QDate(2026, 12, 13), QDate(2026, 12, 13)},
        {"Предыдущий день", on(2027, 1, 1, midnight), QDate(2026, 12, 31), QDate(2026, 12, 31)},
        {"Предыдущий день", on(2028, 3, 1), QDate(2028, 2, 29), QDate(2028, 2, 29)},
        {"Текущая неделя", on(2026, 12, 13, lastMs), QDate(2026, 12, 7), QDate(2026, 12, 13)},
        {"Текущая неделя", on(2026, 12, 14, midnight), QDate(2026, 12, 14), QDate(2026, 12, 14)},
        {"Текущая неделя", on(2026, 12, 16), QDate(2026, 12, 14), QDate(2026, 12, 16)},
        {"Текущая неделя", on(2027, 1, 1), QDate(2026, 12, 28), QDate(2027, 1, 1)},
        {"Предыдущая неделя", on(2026, 12, 14, midnight), QDate(2026, 12, 7), QDate(2026, 12, 13)},
        {"Предыдущая неделя", on(2026, 12, 13, lastMs), QDate(2026, 11, 30), QDate(2026, 12, 6)},
        {"Предыдущая неделя", on(2027, 1, 1), QDate(2026, 12, 21), QDate(2026, 12, 27)},
        {"Текущий месяц", on(2028, 2, 29), QDate(2028, 2, 1), QDate(2028, 2, 29)},
        {"Текущий месяц", on(2027, 1, 1, midnight), QDate(2027, 1, 1), QDate(2027, 1, 1)},
        {"Текущий год", on(2028, 2, 29), QDate(2028, 1, 1), QDate(2028, 2, 29)},
        {"Текущий год", on(2026, 12, 31, lastMs), QDate(2026, 1, 1), QDate(2026, 12, 31)},
    };
    // Weeks start on Monday and the current periods end on today, not on the period's last day: at
    // Wednesday 2026-12-16 the current week is 14..16, and at Monday midnight it is that day alone
    // while the previous week is 7..13.
    for (const PeriodCase &c : cases) {
        const PeriodDates d = GetStartEndData(QString::fromUtf8(c.period), c.now);
        SCOPED_TRACE(std::string(c.period) + " at " + c.now.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_TRUE(d.named);
        EXPECT_EQ(d.start, c.start);
        EXPECT_EQ(d.end, c.end);
    }
    // Every text that is not a named period, the empty one included, is reported as not named.
    for (const QString &other :
        {QStringLiteral("За все время"), QStringLiteral("Заданный интервал"), QString()})
        EXPECT_FALSE(GetStartEndData(other, on(2026, 12, 13)).named) << other.toStdString();
}

TEST(Periods, IntervalRunsToTheEndOfTheEndDayMillisecondsIncluded)
{
    DeviceDb f;
    const QString table = f.names.RecsArchiveTableName;
    // Worked bounds for the interval 7..13 December: the first and last rows lie just outside it,
    // the rest just inside, down to the millisecond.
    const double times[] = {
        at(2026, 12, 6, 23, 59, 59, 999),   // the day before: out
        at(2026, 12, 7),                    // start day 00:00:00.000: in
        at(2026, 12, 13, 23, 59, 59),       // in
        at(2026, 12, 13, 23, 59, 59, 500),  // in
        at(2026, 12, 13, 23, 59, 59, 999),  // in
        at(2026, 12, 14),                   // the next day 00:00:00.000: out
    };
    int n = 0;
    // n numbers the rows 1..6 in array order, so each record number names one boundary time.
    for (double t : times)
        ASSERT_TRUE(insertRow(f.db, table, {{"KTZRPNRecordNumber", ++n}, {"KTZRPNRecordDateTime", t}}));

    DataSet q(f.db);
    q.setStatement(intervalSelectStatement(Journal::Measurements, table));
    const auto select = [&](const QDate &start, const QDate &end) {
        // The data set is closed before the parameters change, so each open runs with the new
        // bounds.
        const IntervalBounds b = intervalBounds(start, end);
        q.close();
        q.setParam("Time0", b.time0);
        q.setParam("Time1", b.time1);
        EXPECT_TRUE(q.open()) << q.lastError().toStdString();
        QList<int> numbers;
        for (q.first(); !q.eof(); q.next()) numbers << q.fieldInt("KTZRPNRecordNumber");
        return numbers;
    };
    // Rows 2..5 come back newest first; row 5 at 23:59:59.999 proves the upper bound reaches the
    // last millisecond of the end day.
    EXPECT_EQ(select(QDate(2026, 12, 7), QDate(2026, 12, 13)), (QList<int> {5, 4, 3, 2}));
    // A one-day interval on the 14th holds only row 6, stored at its midnight.
    EXPECT_EQ(select(QDate(2026, 12, 14), QDate(2026, 12, 14)), (QList<int> {6}));
    // An end day before the start day selects nothing, and the data set's record count agrees.
    EXPECT_EQ(select(QDate(2026, 12, 13), QDate(2026, 12, 7)), QList<int>());
    EXPECT_EQ(q.recordCount(), 0);
}

}  // namespace
