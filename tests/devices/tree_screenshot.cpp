// Saves a picture of the main window after a survey of three simulated controllers on
// 127.0.0.N, for the README. Run on a display (Xvfb):
//
//   xvfb-run -a build/tests/devices/devices_tree_screenshot devices/device_tree.png
#include "tests/devices/surveyed_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The output file must be the first argument; without it the program exits with 2.
    if (app.arguments().size() < 2) {
        std::fputs("usage: devices_tree_screenshot FILE.png\n", stderr);
        return 2;
    }
    SurveyedWindow window;
    // Three controllers, each on its own loopback address and all on the simulator's port, which
    // start() fills in for %1. The MaskByte entries give the 127.0.0. prefix that start() checks.
    if (!window.start(QStringLiteral(R"([{"serial": 12255420, "tcp": "127.0.0.2:%1"},
        {"serial": 12255421, "tcp": "127.0.0.3:%1"}, {"serial": 12255422, "tcp": "127.0.0.4:%1"}])"),
            QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"
                           "isShowProtocolOnScreenChecked=1\r\n[Ethernet "
                           "Parameters]\r\nNumbersOfIPAddresses=1,5-254\r\nMaskByte0=127\r\n"
                           "MaskByte1=0\r\nMaskByte2=0\r\nPort=%1\r\n"),
            QSize(1100, 700), {250, 850})) {
        // Exit code 1, with the reason start() gave.
        std::fprintf(stderr, "devices_tree_screenshot: %s\n", window.error());
        return 1;
    }
    TForm1 &form = window.form();
    form.setActivePage(MainPage::Log);
    // Events are processed for half a second so the window is painted before it is grabbed.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 50);
    const bool saved = form.grab().save(app.arguments().at(1));
    // The number of children under the first top-level item, or 0 when the tree is empty.
    std::printf("%d devices in the tree; %s\n",
        form.TreeView1->topLevelItemCount() ? form.TreeView1->topLevelItem(0)->childCount() : 0,
        saved ? "saved" : "not saved");
    // The exit code depends only on whether the picture was saved.
    return saved ? 0 : 1;
}
