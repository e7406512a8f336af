#pragma once
// Runs a test under the Russian locale (decimal ",") and the C locale (".").
#include <gtest/gtest.h>

#include <QLocale>
#include <QString>

#include <ostream>

enum class TestLocale { Russian, C };

inline void PrintTo(TestLocale l, std::ostream *os)
{
    *os << (l == TestLocale::Russian ? "Russian" : "C");
}

inline QLocale localeOf(TestLocale l)
{
    return l == TestLocale::Russian ? QLocale(QLocale::Russian, QLocale::Russia) : QLocale::c();
}

inline std::string localeName(const ::testing::TestParamInfo<TestLocale> &info)
{
    return info.param == TestLocale::Russian ? "Russian" : "C";
}

class LocaleTest : public ::testing::TestWithParam<TestLocale>
{
protected:
    void SetUp() override
    {
        saved_ = QLocale();
        QLocale::setDefault(localeOf(GetParam()));
    }
    void TearDown() override { QLocale::setDefault(saved_); }
    // A number written with "." in the test, shown with the locale's separator.
    static QString local(const char *number)
    {
        return QString::fromUtf8(number).replace(QLatin1Char('.'), QLocale().decimalPoint());
    }
    // The same number with the other separator.
    static QString foreign(const char *number)
    {
        const QString sep =
            QLocale().decimalPoint() == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
        return QString::fromUtf8(number).replace(QLatin1Char('.'), sep);
    }

private:
    QLocale saved_;
};
