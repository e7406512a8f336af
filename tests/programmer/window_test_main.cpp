#include <QApplication>

#include <gtest/gtest.h>

// The number format follows the locale of the run (LC_ALL): C, or Russian for the ".ru" run.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
