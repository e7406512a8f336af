#pragma once
// The controller's clock as the workstation shows and sets it: the display text, the six
// register values of a write, the day check of the date boxes, and the date and time that
// `ktzrpn-cli clock set` takes.
#include "devicedata/records.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// "05.03.2016 9:07:02": day and month padded, the hour not, minute and second padded.
QString deviceClockText(const DeviceTimeData &t);
QString deviceClockText(const QDateTime &t);

// The clock registers 10..15 of a write: year, month, day, hour, minute, second, high byte
// first.
QByteArray deviceClockRegisters(const DeviceTimeData &t);

// The computer's time as the device takes it; with keepSeconds false the second is 0.
DeviceTimeData deviceTimeOf(const QDateTime &t, bool keepSeconds = true);

bool isLeapYear(int year);
// Days of the month (28..31); 0 for a month outside 1..12.
int daysInMonth(int month, int year);

// The message for a day outside its month ("Значение дня для апреля должно быть в диапазоне
// от 1 до 30!"), or an empty text when the day fits.
QString dayOutOfRangeMessage(int day, int month, int year);

// The date and time words of `clock set`: "DD.MM.YYYY" or "YYYY-MM-DD", then "H:MM" or
// "H:MM:SS" (second 0 unless given). The year is one the date boxes offer (2006..2100).
// nullopt with the reason in `error` otherwise.
std::optional<DeviceTimeData> parseDeviceClockWords(const QStringList &words, QString *error);

constexpr int kFirstClockYear = 2006;
constexpr int kLastClockYear = 2100;
