/*
 * Checks the day-number encoding of dates and times: whole days counted from 1899-12-30, with the
 * time of day as the fraction, as the known values pin down. encode and tryEncode build the number
 * from fields; decode, toDate and toTime take it apart; datePart, timePart and withTimeOf split
 * and rejoin the date and time halves. tryEncode reports invalid fields by returning false, while
 * encode gives 0.0 for them. The tests also fix that time zones play no part and that format
 * follows the pattern it is given.
 */
#include "common/datetime_days.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

using namespace DateTimeDays;

TEST(DateTimeDays, KnownValues)
{
    struct Case {
        int y, mo, d, h, mi, s, ms;
        double expected;
    };
    // 1970-01-01 lies 25569 days after day zero, and 2011-03-05 18:00 is 40607 days plus 0.75,
    // since 18 of 24 hours have passed.
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},
        {1899, 12, 31, 0, 0, 0, 0, 1.0},
        {1900, 1, 1, 12, 0, 0, 0, 2.5},
        {1970, 1, 1, 0, 0, 0, 0, 25569.0},
        {1899, 12, 29, 6, 0, 0, 0, -1.25},  // a negative date takes the time away
        {2011, 3, 5, 18, 0, 0, 0, 40607.75},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(encode(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms), c.expected)
            << c.y << "-" << c.mo << "-" << c.d;
}

TEST(DateTimeDays, RoundTripKeepsEveryMillisecondField)
{
    // Covers the last millisecond of a day, a leap day, a date before day zero and one in 2100;
    // each must decode to exactly the fields it was built from.
    const Parts samples[] = {{2026, 12, 13, 23, 59, 59, 999}, {2000, 2, 29, 0, 0, 0, 1},
        {2011, 3, 27, 2, 30, 0, 500},  // inside a daylight-saving gap in Europe
        {1899, 12, 29, 6, 0, 0, 0}, {2100, 1, 1, 12, 34, 56, 789}};
    for (const Parts &p : samples) {
        double v = 0;
        ASSERT_TRUE(tryEncode(p, v));
        const Parts back = decode(v);
        EXPECT_EQ(back.year, p.year);
        EXPECT_EQ(back.month, p.month);
        EXPECT_EQ(back.day, p.day);
        EXPECT_EQ(back.hour, p.hour);
        EXPECT_EQ(back.minute, p.minute);
        EXPECT_EQ(back.second, p.second);
        EXPECT_EQ(back.msec, p.msec);
    }
}

TEST(DateTimeDays, RejectsInvalidFields)
{
    double v = 123;
    EXPECT_FALSE(tryEncode({2021, 2, 29, 0, 0, 0, 0}, v));
    EXPECT_FALSE(tryEncode({2021, 13, 1, 0, 0, 0, 0}, v));
    EXPECT_FALSE(tryEncode({2021, 1, 1, 24, 0, 0, 0}, v));
    EXPECT_FALSE(tryEncode({2021, 1, 1, 0, 0, 0, 1000}, v));
    // Month and day 0 give 0.0 from encode, the same value as 1899-12-30, so a caller of encode
    // cannot tell bad fields from day zero.
    EXPECT_EQ(encode(2021, 0, 0), 0.0);
}

TEST(DateTimeDays, FromDateTimeTakesTheFieldsWithoutZoneConversion)
{
    const QDate date(2011, 3, 27);
    const QTime time(2, 30, 15, 250);
    const double expected = encode(2011, 3, 27, 2, 30, 15, 250);
    // The same clock fields at UTC and at three hours east encode alike, so fromDateTime reads the
    // fields as written rather than the instant.
    EXPECT_EQ(fromDateTime(QDateTime(date, time, Qt::UTC)), expected);
    EXPECT_EQ(fromDateTime(QDateTime(date, time, QTimeZone(3 * 3600))), expected);
    EXPECT_EQ(toDate(expected), date);
    EXPECT_EQ(toTime(expected), time);
}

TEST(DateTimeDays, DateAndTimeParts)
{
    const double v = encode(2020, 5, 17, 13, 45, 0, 0);
    EXPECT_EQ(datePart(v), encode(2020, 5, 17));
    EXPECT_NEAR(timePart(v), (13 * 60 + 45) / 1440.0, 1e-12);
    const double endOfDay = encode(1999, 1, 1, 23, 59, 59, 0);
    // The result keeps the date of the first argument and takes only the time of day from the
    // second, whose own date is 1999.
    EXPECT_EQ(withTimeOf(encode(2020, 5, 17, 8, 0, 0, 0), endOfDay), encode(2020, 5, 17, 23, 59, 59, 0));
}

TEST(DateTimeDays, FormatsWithExplicitPatterns)
{
    const double v = encode(2011, 3, 5, 7, 8, 9, 12);
    EXPECT_EQ(format(v, "dd.MM.yyyy hh:mm:ss.zzz"), "05.03.2011 07:08:09.012");
    EXPECT_EQ(format(v, "dd/MM/yyyy hh:mm:ss"), "05/03/2011 07:08:09");
    // An extra 0.4 ms, less than one millisecond, must not carry the shown time past 23:59:59.999.
    EXPECT_EQ(format(encode(2011, 3, 5, 23, 59, 59, 999) + 0.4 / kMsPerDay, "hh:mm:ss.zzz"), "23:59:59.999");
}

TEST(DateTimeDays, NowIsToday)
{
    const double n = now();
    const QDate today = QDate::currentDate();
    EXPECT_TRUE(toDate(n) == today || toDate(n) == today.addDays(-1));  // midnight between the calls
}
