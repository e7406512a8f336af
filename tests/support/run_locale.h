#pragma once
// What a date and a decimal number look like in this run: the suites run under C and, with
// RUSSIAN, again under ru_RU.UTF-8. A run under another locale fails the test that asks.
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

namespace runlocale {

inline bool russian()
{
    const QLocale::Language language = QLocale::system().language();
    EXPECT_TRUE(language == QLocale::Russian || language == QLocale::C)
        << "a run under " << QLocale::system().name().toStdString();
    return language == QLocale::Russian;
}

// The system's date separator: "." in Russian, "/" under C.
inline QString dateSeparator()
{
    return russian() ? QStringLiteral(".") : QStringLiteral("/");
}

// A text written with "/" between the date's fields, as this run shows it.
inline QString withDateSeparator(QString text)
{
    return text.replace(QLatin1Char('/'), dateSeparator());
}

// A text written with "." for the decimal separator, as this run writes it.
inline QString withDecimalSeparator(QString text)
{
    return text.replace(QLatin1Char('.'), russian() ? QStringLiteral(",") : QStringLiteral("."));
}

}  // namespace runlocale
