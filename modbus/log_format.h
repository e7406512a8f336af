#pragma once
// Texts of the exchange log: time stamps and hex dumps.
#include <QByteArray>
#include <QDateTime>
#include <QString>

// "01h03h00h10h..." - two upper-case digits and "h" per byte, no separators.
QString hexDump(const QByteArray &bytes);
// The local date and time, "." and the milliseconds without leading zeros.
QString DateTimeWithMs(const QDateTime &when);
QString DateTimeWithMs();
// The system's date-time text: short date, a blank, long time.
QString systemDateTimeText(const QDateTime &when);
