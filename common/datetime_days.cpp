/*
 * Converts between calendar fields and the day-count doubles that the database stores, using only
 * date arithmetic from 1899-12-30 and whole milliseconds. Every conversion goes through Parts:
 * decode splits a value into rounded fields, and encode and the try functions build a value from
 * fields. datePart, timePart, withTimeOf and format all decode first, so their results match what
 * encoding the same fields gives.
 */
#include "common/datetime_days.h"

#include <QDateTime>

#include <cmath>

namespace DateTimeDays {
namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDayInt = 86400000;
}  // namespace

bool tryEncodeDate(int year, int month, int day, double &out)
{
    const QDate date(year, month, day);
    if (!date.isValid()) return false;
    out = double(kEpoch.daysTo(date));
    return true;
}

bool tryEncodeTime(int hour, int minute, int second, int msec, double &out)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    // For example, 06:00 is 21 600 000 ms, which gives 0.25; int is enough because the largest sum
    // is 86 399 999.
    out = double(hour * 3600000 + minute * 60000 + second * 1000 + msec) / kMsPerDay;
    return true;
}

bool tryEncode(const Parts &p, double &out)
{
    double date = 0, time = 0;
    if (!tryEncodeDate(p.year, p.month, p.day, date)) return false;
    if (!tryEncodeTime(p.hour, p.minute, p.second, p.msec, time)) return false;
    // For a negative date the time moves away from zero: 1899-12-29 06:00 is -1 - 0.25 = -1.25,
    // not -0.75.
    out = date < 0 ? date - time : date + time;
    return true;
}

double encode(int year, int month, int day, int hour, int minute, int second, int msec)
{
    double out = 0;
    return tryEncode({year, month, day, hour, minute, second, msec}, out) ? out : 0.0;
}

Parts decode(double value)
{
    Parts p;
    // NaN and infinities decode to the default Parts, which is the epoch at midnight.
    if (!std::isfinite(value)) return p;
    qint64 days = qint64(std::trunc(value));
    // Taking the absolute fraction matches tryEncode's sign rule: -1.25 gives days -1 and 21 600
    // 000 ms.
    qint64 ms = std::llround(std::fabs(value - std::trunc(value)) * kMsPerDay);
    // For example, 0.9999999999 rounds to 86 400 000 ms and becomes 00:00 of day 1; a negative
    // value instead steps one day further below zero.
    if (ms >= kMsPerDayInt) {  // rounding reached the next day
        ms -= kMsPerDayInt;
        days += value < 0 ? -1 : 1;
    }
    const QDate date = kEpoch.addDays(days);
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    p.hour = int(ms / 3600000);
    p.minute = int(ms / 60000 % 60);
    p.second = int(ms / 1000 % 60);
    p.msec = int(ms % 1000);
    return p;
}

double fromDate(const QDate &date)
{
    return date.isValid() ? double(kEpoch.daysTo(date)) : 0.0;
}

double fromDateTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (!d.isValid()) return 0.0;
    return encode(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDate toDate(double value)
{
    const Parts p = decode(value);
    return QDate(p.year, p.month, p.day);
}

QTime toTime(double value)
{
    const Parts p = decode(value);
    return QTime(p.hour, p.minute, p.second, p.msec);
}

double datePart(double value)
{
    const Parts p = decode(value);
    double date = 0;
    tryEncodeDate(p.year, p.month, p.day, date);
    return date;
}

double timePart(double value)
{
    // Through the millisecond fields, so that the result equals what encoding them gives.
    const Parts p = decode(value);
    double time = 0;
    tryEncodeTime(p.hour, p.minute, p.second, p.msec, time);
    return time;
}

double withTimeOf(double value, double timeOf)
{
    const Parts d = decode(value);
    const Parts t = decode(timeOf);
    return encode(d.year, d.month, d.day, t.hour, t.minute, t.second, t.msec);
}

double now()
{
    return fromDateTime(QDateTime::currentDateTime());
}

QString format(double value, const QString &qtPattern)
{
    const Parts p = decode(value);
    // QDateTime in UTC only carries the fields here; it never converts them.
    const QDateTime dt(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec), Qt::UTC);
    return dt.toString(qtPattern);
}

}  // namespace DateTimeDays
