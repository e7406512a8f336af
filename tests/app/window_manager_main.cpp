// Runs the window-manager tests. The cases of InXSession run only in a child this binary starts
// on its own X display with a window manager (KTZRPN_X_SESSION_CHILD set); otherwise offscreen.
#include <QApplication>

#include <gtest/gtest.h>

#include <string>

int main(int argc, char **argv)
{
    const bool child = qEnvironmentVariableIsSet("KTZRPN_X_SESSION_CHILD");
    if (!child) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    std::string filter = ::testing::GTEST_FLAG(filter);
    if (!child) filter += filter.find('-') == std::string::npos ? "-InXSession.*" : ":InXSession.*";
    ::testing::GTEST_FLAG(filter) = filter;
    return RUN_ALL_TESTS();
}
