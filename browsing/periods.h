#pragma once
// The named periods of the database pages' period combos and the interval a date pair
// selects: pure functions of the date given, so a pinned clock decides every case.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The items of the five period combos, in their order.
enum class Period {
    CurrentDay,     // "Текущий день"
    PreviousDay,    // "Предыдущий день"
    CurrentWeek,    // "Текущая неделя"
    PreviousWeek,   // "Предыдущая неделя"
    CurrentMonth,   // "Текущий месяц"
    CurrentYear,    // "Текущий год"
    AllTime,        // "За все время"
    GivenInterval,  // "Заданный интервал"
};
constexpr int kPeriodAllTimeIndex = 6;
constexpr int kPeriodGivenIndex = 7;

const QStringList &periodItems();

struct PeriodDates {
    bool named = false;  // one of the six named periods; the dates are then set
    QDate start;
    QDate end;
};

// Start and end day of a period named by its combo text, relative to `now` (weeks begin on
// Monday). Texts other than the six named periods give named = false.
PeriodDates GetStartEndData(const QString &period, const QDateTime &now);

// The bounds bound as Time0 and Time1 of an interval selection, in day counts: from the
// start day's 00:00:00.000 up to the last value below the next day after the end day, so a
// record at 23:59:59.999 of the end day is in and 00:00:00.000 of the next day is out.
// A start after the end gives bounds that select nothing.
struct IntervalBounds {
    double time0 = 0;
    double time1 = 0;
};
IntervalBounds intervalBounds(const QDate &start, const QDate &end);
