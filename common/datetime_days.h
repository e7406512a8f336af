#pragma once
// Date-time values as the database and the journals keep them: days since 1899-12-30 as a
// double, the time of day as the fraction (milliseconds / 86 400 000). Built from calendar
// fields arithmetically, never through a local QDateTime round trip, so that a value
// survives storing and reading bit for bit (the duplicate checks compare exactly) and no
// daylight-saving gap shifts it.
#include <QDate>
#include <QString>
#include <QTime>

class QDateTime;

namespace DateTimeDays {

constexpr double kMsPerDay = 86400000.0;

struct Parts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

// Day number of a calendar date (1899-12-30 = 0); false for an invalid date.
bool tryEncodeDate(int year, int month, int day, double &out);
// Fraction of a day; false for a field out of range.
bool tryEncodeTime(int hour, int minute, int second, int msec, double &out);
// Both together; a negative date takes the time away from it, as the format wants
// (-1.25 is 1899-12-29 06:00).
bool tryEncode(const Parts &parts, double &out);
// Same, 0 when the fields do not form a date and time.
double encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);

// Calendar fields of a value, the time rounded to the nearest millisecond.
Parts decode(double value);

// The calendar fields of dt as they are (its own time spec is not converted).
double fromDateTime(const QDateTime &dt);
double fromDate(const QDate &date);
QDate toDate(double value);
QTime toTime(double value);

// Whole days and the time of day of a value.
double datePart(double value);
double timePart(double value);
// The date of value with the time of day of timeOf (a date-only picker keeps its time).
double withTimeOf(double value, double timeOf);

// Current local date and time.
double now();

// Formats with Qt's date/time patterns ("dd.MM.yyyy hh:mm:ss.zzz"), C locale names.
QString format(double value, const QString &qtPattern);

}  // namespace DateTimeDays
