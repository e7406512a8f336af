#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

// BURNIX_TEST_LOCALE=ru_RU runs the window tests with the Russian number format.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString locale = qEnvironmentVariable("BURNIX_TEST_LOCALE");
    QLocale::setDefault(locale.isEmpty() ? QLocale::c() : QLocale(locale));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
