/*
 * Maps a period combo text to its start and end days relative to a given moment, and a date pair
 * to day-count bounds for an interval selection. The text's position in periodItems picks the
 * Period case, so the list and the enum must stay in the same order.
 */
#include "browsing/periods.h"

#include "common/datetime_days.h"

#include <cmath>
#include <limits>

const QStringList &periodItems()
{
    static const QStringList items {QStringLiteral("Текущий день"), QStringLiteral("Предыдущий день"),
        QStringLiteral("Текущая неделя"), QStringLiteral("Предыдущая неделя"),
        QStringLiteral("Текущий месяц"), QStringLiteral("Текущий год"), QStringLiteral("За все время"),
        QStringLiteral("Заданный интервал")};
    return items;
}

PeriodDates GetStartEndData(const QString &period, const QDateTime &now)
{
    const QDate today = now.date();
    // Sunday = 1 ... Saturday = 7, as the rules below count.
    const int dow = today.dayOfWeek() % 7 + 1;
    PeriodDates d;
    d.named = true;
    // An unknown text gives index -1, which lands in the default like "За все время" and "Заданный
    // интервал".
    switch (Period(periodItems().indexOf(period))) {
    case Period::CurrentDay:
        d.start = d.end = today;
        break;
    case Period::PreviousDay:
        d.start = d.end = today.addDays(-1);
        break;
    case Period::CurrentWeek:
        // Days back to Monday: Wednesday (dow 4) goes back 2, Sunday (dow 1) back 6.
        d.start = today.addDays(-(dow == 1 ? 6 : dow - 2));
        d.end = today;
        break;
    case Period::PreviousWeek: {
        // e is the days back to the last Sunday. On a Wednesday e is 3, so the previous week runs
        // from 9 to 3 days ago.
        const int e = dow == 1 ? 7 : dow - 1;
        d.start = today.addDays(-(e + 6));
        d.end = today.addDays(-e);
        break;
    }
    case Period::CurrentMonth:
        d.start = today.addDays(-(today.day() - 1));
        d.end = today;
        break;
    case Period::CurrentYear:
        d.start = today.addDays(-(today.dayOfYear() - 1));
        d.end = today;
        break;
    default:
        return PeriodDates();
    }
    return d;
}

IntervalBounds intervalBounds(const QDate &start, const QDate &end)
{
    IntervalBounds b;
    b.time0 = DateTimeDays::fromDate(start);
    // The largest day count below the next day's midnight: every millisecond of the end day
    // is in, whatever rounding the stored value had.
    b.time1 =
        std::nextafter(DateTimeDays::fromDate(end.addDays(1)), -std::numeric_limits<double>::infinity());
    return b;
}
