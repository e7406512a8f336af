/*
 * Formats exchange-log text: hex dumps of bytes and local time stamps with milliseconds.
 */
#include "modbus/log_format.h"

QString hexDump(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The high nibble comes first, so byte 0x1F gives "1Fh".
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 15]);
        out += QLatin1Char('h');
    }
    return out;
}

QString systemDateTimeText(const QDateTime &when)
{
    // A fixed pattern whatever the locale: zero-padded day, month, four-digit year, then 24-hour
    // time with seconds.
    return when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString DateTimeWithMs(const QDateTime &when)
{
    // A time 7 ms past the second ends in ".7".
    return systemDateTimeText(when) + QLatin1Char('.') + QString::number(when.time().msec());
}

QString DateTimeWithMs()
{
    return DateTimeWithMs(QDateTime::currentDateTime());
}
