/*
 * Converts the controller clock between the workstation's forms: display text, the 12-byte block a
 * write sends, a DeviceTimeData taken from a QDateTime, and the two words typed after `clock set`.
 * isLeapYear and daysInMonth decide which days exist. Both the date-box message and the word
 * parser rely on them, so the two agree.
 */
#include "service/device_clock.h"

#include "common/byte_order.h"

#include <QRegularExpression>

namespace {
QString two(int v)
{
    // Pads to two digits: 5 gives "05" and 12 stays "12"; wider values are not cut.
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Month names in the genitive, as the day message uses them (February chooses by the year).
const char *const kMonthGenitive[12] = {"января ", nullptr, "марта ", "апреля ", "мая ", "июня ", "июля ",
    "августа ", "сентября ", "октября ", "ноября ", "декабря "};
}  // namespace

QString deviceClockText(const DeviceTimeData &t)
{
    return two(t.Day) + QLatin1Char('.') + two(t.Month) + QLatin1Char('.') + QString::number(t.Year) +
        QLatin1Char(' ') + QString::number(t.Hour) + QLatin1Char(':') + two(t.Minute) + QLatin1Char(':') +
        two(t.Second);
}

QString deviceClockText(const QDateTime &t)
{
    return deviceClockText(deviceTimeOf(t));
}

QByteArray deviceClockRegisters(const DeviceTimeData &t)
{
    // Six big-endian 16-bit words in the order year, month, day, hour, minute, second; for
    // example, 2016 becomes the bytes 0x07 0xE0.
    QByteArray data(12, '\0');
    auto *p = reinterpret_cast<uint8_t *>(data.data());
    const int values[6] = {t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second};
    for (int i = 0; i < 6; ++i) PutWordBE(static_cast<uint16_t>(values[i]), p + 2 * i);
    return data;
}

DeviceTimeData deviceTimeOf(const QDateTime &t, bool keepSeconds)
{
    DeviceTimeData d;
    d.Year = t.date().year();
    d.Month = t.date().month();
    d.Day = t.date().day();
    d.Hour = t.time().hour();
    d.Minute = t.time().minute();
    d.Second = keepSeconds ? t.time().second() : 0;
    return d;
}

bool isLeapYear(int year)
{
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not, because a century year must also
    // divide by 400.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int month, int year)
{
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return isLeapYear(year) ? 29 : 28;
    default:
        return 0;
    }
}

QString dayOutOfRangeMessage(int day, int month, int year)
{
    const int days = daysInMonth(month, year);
    // A month outside 1..12 (days 0) gives no message, which also keeps the kMonthGenitive index
    // below within 0..11.
    if (days == 0 || (day >= 1 && day <= days)) return QString();
    // February's slot in the table is null and is named here by leap year instead; for example,
    // day 29 in 2023 gives the non-leap text with the range 1 to 28.
    const QString name = month == 2 ? (isLeapYear(year) ? QStringLiteral("февраля високосного года ")
                                                        : QStringLiteral("февраля невисокосного года "))
                                    : QString::fromUtf8(kMonthGenitive[month - 1]);
    return QStringLiteral("Значение дня для ") + name +
        QStringLiteral("должно быть в диапазоне от 1 до %1!").arg(days);
}

std::optional<DeviceTimeData> parseDeviceClockWords(const QStringList &words, QString *error)
{
    // Writes the reason only when the caller passed a pointer; std::nullopt then converts to the
    // function's optional type.
    auto fail = [error](const QString &why) {
        if (error) *error = why;
        return std::nullopt;
    };
    if (words.size() != 2)
        return fail(QStringLiteral("clock set needs DATE TIME, for example 05.03.2016 9:07"));
    // Compiled once. The patterns limit digit counts but not values, so "99.99.2016" matches here
    // and is refused by the range checks below.
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    DeviceTimeData t;
    if (const auto m = dotted.match(words[0]); m.hasMatch()) {
        t.Day = m.captured(1).toInt();
        t.Month = m.captured(2).toInt();
        t.Year = m.captured(3).toInt();
    } else if (const auto m = iso.match(words[0]); m.hasMatch()) {
        t.Year = m.captured(1).toInt();
        t.Month = m.captured(2).toInt();
        t.Day = m.captured(3).toInt();
    } else {
        return fail(QStringLiteral("the date is DD.MM.YYYY or YYYY-MM-DD: ") + words[0]);
    }
    const auto m = clock.match(words[1]);
    if (!m.hasMatch()) return fail(QStringLiteral("the time is H:MM or H:MM:SS: ") + words[1]);
    t.Hour = m.captured(1).toInt();
    t.Minute = m.captured(2).toInt();
    // The seconds group is optional; when it is absent, captured(3) is empty and the second is 0,
    // so "9:07" gives 9:07:00.
    t.Second = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    if (t.Year < kFirstClockYear || t.Year > kLastClockYear)
        return fail(QStringLiteral("the year must be %1..%2").arg(kFirstClockYear).arg(kLastClockYear));
    if (t.Month < 1 || t.Month > 12) return fail(QStringLiteral("no such month: ") + words[0]);
    // The day bound depends on month and year: 29.02.2024 passes, 29.02.2023 fails.
    if (t.Day < 1 || t.Day > daysInMonth(t.Month, t.Year))
        return fail(QStringLiteral("no such day: ") + words[0]);
    if (t.Hour > 23 || t.Minute > 59 || t.Second > 59)
        return fail(QStringLiteral("no such time: ") + words[1]);
    return t;
}
