// The clock text, the registers of a write, the day check and the words of `clock set`.
#include "service/device_clock.h"

#include <gtest/gtest.h>

namespace {
// Fills the six clock fields in the order they are passed; any other fields of DeviceTimeData keep
// their defaults.
DeviceTimeData at(int y, int mo, int d, int h, int mi, int s)
{
    DeviceTimeData t;
    t.Year = y;
    t.Month = mo;
    t.Day = d;
    t.Hour = h;
    t.Minute = mi;
    t.Second = s;
    return t;
}

// Day, month, minutes and seconds get two digits each and the hour gets none, as in 9:07:02 and
// 0:00:00.
TEST(DeviceClock, TextPadsAllButTheHour)
{
    EXPECT_EQ(deviceClockText(at(2016, 3, 5, 9, 7, 2)), QStringLiteral("05.03.2016 9:07:02"));
    EXPECT_EQ(deviceClockText(at(2024, 12, 31, 23, 59, 59)), QStringLiteral("31.12.2024 23:59:59"));
    EXPECT_EQ(deviceClockText(at(2006, 1, 1, 0, 0, 0)), QStringLiteral("01.01.2006 0:00:00"));
    // The QDateTime overload renders the same way.
    EXPECT_EQ(deviceClockText(QDateTime(QDate(2025, 6, 15), QTime(10, 4, 9))),
        QStringLiteral("15.06.2025 10:04:09"));
}

TEST(DeviceClock, RegistersInOrderYearToSecond)
{
    // Each field becomes one 16-bit word, high byte first, from year to second: 2016 is 07e0, then
    // 0003, 0005, 0009, 0007 and 0002, twelve bytes in all.
    const QByteArray r = deviceClockRegisters(at(2016, 3, 5, 9, 7, 2));
    // The space in the literal is removed before the comparison.
    EXPECT_EQ(r.toHex(), QByteArray("07e0000300050009000700 02").replace(' ', ""));
    // With false the seconds become 0; without the second argument they are kept.
    const DeviceTimeData t = deviceTimeOf(QDateTime(QDate(2024, 2, 29), QTime(13, 14, 37)), false);
    EXPECT_EQ(t.Second, 0);
    EXPECT_EQ(deviceTimeOf(QDateTime(QDate(2024, 2, 29), QTime(13, 14, 37))).Second, 37);
}

TEST(DeviceClock, DayOfEachMonthAndLeapYears)
{
    struct Case {
        int day, month, year;
        const char *message;  // empty: the day fits
    };
    // Leap years follow the Gregorian rule, so 2024 and 2000 allow 29 February while 2100 and 2025
    // do not. A month outside 1..12 yields an empty message, as does a day that fits.
    const Case cases[] = {
        {31, 1, 2025, ""}, {32, 1, 2025, "Значение дня для января должно быть в диапазоне от 1 до 31!"},
        {31, 4, 2025, "Значение дня для апреля должно быть в диапазоне от 1 до 30!"}, {30, 4, 2025, ""},
        {31, 6, 2025, "Значение дня для июня должно быть в диапазоне от 1 до 30!"},
        {31, 9, 2025, "Значение дня для сентября должно быть в диапазоне от 1 до 30!"},
        {31, 11, 2025, "Значение дня для ноября должно быть в диапазоне от 1 до 30!"},
        {32, 12, 2025, "Значение дня для декабря должно быть в диапазоне от 1 до 31!"}, {29, 2, 2024, ""},
        {30, 2, 2024, "Значение дня для февраля високосного года должно быть в диапазоне от 1 до 29!"},
        {29, 2, 2100, "Значение дня для февраля невисокосного года должно быть в диапазоне от 1 до 28!"},
        {29, 2, 2000, ""},
        {29, 2, 2025, "Значение дня для февраля невисокосного года должно быть в диапазоне от 1 до 28!"},
        {0, 3, 2025, "Значение дня для марта должно быть в диапазоне от 1 до 31!"},
        {31, 13, 2025, ""},  // no such month: nothing to say
    };
    for (const Case &c : cases)
        EXPECT_EQ(dayOutOfRangeMessage(c.day, c.month, c.year), QString::fromUtf8(c.message))
            << c.day << "." << c.month << "." << c.year;
    // The remaining 31-day months are checked only for their name in the message; the trailing
    // space makes each name match only as a whole word ending there.
    const int months[] = {5, 7, 8, 10};
    const char *names[] = {"мая ", "июля ", "августа ", "октября "};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(dayOutOfRangeMessage(32, months[i], 2025).contains(QString::fromUtf8(names[i])));
}

TEST(DeviceClock, WordsOfClockSet)
{
    struct Case {
        QStringList words;
        bool ok;
        DeviceTimeData t;
    };
    // Dates are accepted as dd.MM.yyyy or yyyy-MM-dd, and times with or without seconds, a missing
    // second becoming 0. The date must exist and 2005 is refused; hours stop at 23, minutes and
    // seconds at 59, and both words are required.
    const Case cases[] = {
        {{"05.03.2016", "9:07"}, true, at(2016, 3, 5, 9, 7, 0)},
        {{"2016-03-05", "09:07:02"}, true, at(2016, 3, 5, 9, 7, 2)},
        {{"29.02.2024", "23:59:59"}, true, at(2024, 2, 29, 23, 59, 59)},
        {{"29.02.2100", "0:00"}, false, {}},
        {{"31.04.2016", "9:07"}, false, {}},
        {{"05.03.2005", "9:07"}, false, {}},
        {{"05.03.2016", "24:00"}, false, {}},
        {{"05.03.2016", "9:60"}, false, {}},
        {{"05.03.2016", "9:07:60"}, false, {}},
        {{"05.03.2016"}, false, {}},
        {{"5/3/2016", "9:07"}, false, {}},
    };
    for (const Case &c : cases) {
        QString why;
        const auto t = parseDeviceClockWords(c.words, &why);
        ASSERT_EQ(t.has_value(), c.ok) << c.words.join(' ').toStdString();
        // Every rejection must also give a reason.
        if (!c.ok) {
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        // The result is compared through its text, which covers all six fields.
        EXPECT_EQ(deviceClockText(*t), deviceClockText(c.t));
    }
}
}  // namespace
