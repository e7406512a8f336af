// The date separator taken from a locale's short date, and patterns whose "/" stands for it.
#include "common/datetime_days.h"
#include "common/system_date_format.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using namespace DateTimeDays;

TEST(SystemDateFormat, SeparatorIsTheShortDatesOwnMark)
{
    struct Case {
        QLocale locale;
        const char *separator;
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), "."},
        {QLocale(QLocale::German, QLocale::Germany), "."},
        {QLocale(QLocale::English, QLocale::UnitedStates), "/"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "-"},
        // C spells the month out ("d MMM yyyy"): no mark of its own, "/" as before.
        {QLocale::c(), "/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dateSeparatorOf(c.locale), QString::fromLatin1(c.separator))
            << c.locale.name().toStdString();
}

TEST(SystemDateFormat, SlashesOutsideQuotesTakeTheSeparator)
{
    const double v = encode(2016, 3, 5, 9, 7, 2, 45);
    struct Case {
        const char *pattern, *separator, *text;
    } cases[] = {
        {"dd/MM/yyyy hh:mm:ss.zzz", ".", "05.03.2016 09:07:02.045"},
        {"dd/MM/yyyy hh:mm:ss.zzz", "/", "05/03/2016 09:07:02.045"},
        {"dd/MM/yyyy", "-", "05-03-2016"},
        {"dd/MM 'a/b' yyyy", ".", "05.03 a/b 2016"},
        // A separator that is a letter or a quote stays a literal.
        {"dd/MM", "d", "05d03"},
        {"dd/MM", "'", "05'03"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            format(v, withDateSeparator(QString::fromLatin1(c.pattern), QString::fromLatin1(c.separator))),
            QString::fromLatin1(c.text))
            << c.pattern << ' ' << c.separator;
}

}  // namespace
