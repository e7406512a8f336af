#include "common/system_date_format.h"

#include "common/datetime_days.h"

#include <QLocale>

namespace DateTimeDays {

QString dateSeparatorOf(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || c.isLetterOrNumber()) continue;
        // A blank parts a spelt-out month ("d MMM yyyy"), never the numbers of a date.
        if (c.isSpace()) break;
        return QString(c);
    }
    return QStringLiteral("/");
}

QString systemDateSeparator()
{
    static const QString separator = dateSeparatorOf(QLocale::system());
    return separator;
}

QString withDateSeparator(const QString &pattern, const QString &separator)
{
    // Quoted, so that a letter stays a literal; a quote is written as two quotes.
    const QString quotedSeparator = separator == QStringLiteral("'")
        ? QStringLiteral("''")
        : QLatin1Char('\'') + separator + QLatin1Char('\'');
    QString out;
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (c == QLatin1Char('/') && !quoted)
            out += quotedSeparator;
        else
            out += c;
    }
    return out;
}

QString formatShown(double value, const QString &pattern)
{
    return format(value, withDateSeparator(pattern, systemDateSeparator()));
}

}  // namespace DateTimeDays
