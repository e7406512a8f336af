// Burnix: the firmware programmer. Takes no arguments but --help and --version.
//
// Test hooks (not for users): BURNIX_QUIT_AFTER_MS=<ms> makes the program print the state of
// its main window to stdout and quit by itself after that time, closing any open message box;
// BURNIX_QUIT_ON_EOF=1 does the same when its standard input reaches its end, so a test can
// end it at the moment it chooses.
#include "common/launcher_identity.h"
#include "common/program_info.h"
#include "common/qt_dialogs.h"
#include "programmer/hidapi_device.h"
#include "programmer/main_window.h"
#include "programmer/programmer_settings.h"
#include "programmer/single_instance.h"
#include "programmer/transfer_job.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {
void armQuitHook(const std::function<void()> &report)
{
    const auto quit = [report] {
        report();
        QCoreApplication::exit(0);  // also ends a modal box's loop
    };
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("BURNIX_QUIT_AFTER_MS", &ok);
    if (ok && ms >= 0) QTimer::singleShot(ms, qApp, quit);
    if (qEnvironmentVariableIntValue("BURNIX_QUIT_ON_EOF") == 1) {
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
        QObject::connect(input, &QSocketNotifier::activated, qApp, [input, quit] {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) return;
            input->setEnabled(false);
            quit();
        });
    }
}
// --help: what the program does (before the options), its files and environment (after).
const char kSummary[] =
    "The firmware programmer of the KTZ-RPN controllers: writes an Intel HEX image into a\n"
    "controller through a USB HID programmer, and reads and writes the controller's settings\n"
    "pages. One copy runs per user session.\n";
const char kDetails[] =
    "Files:\n"
    "  parameters.ini (transfer timing, packet size, the product names of the programmer) is\n"
    "  read from $BURNIX_HOME when set; else from the program's own folder when it holds one;\n"
    "  else from $XDG_DATA_HOME/Burnix (~/.local/share/Burnix). Without it the defaults hold.\n"
    "  The programmer's hidraw node is opened as the logged-in user: the package's udev rule\n"
    "  (99-burnix-programmer.rules) gives that user access to it.\n"
    "\n"
    "Environment:\n"
    "  BURNIX_HOME    the folder of parameters.ini\n"
    "\n"
    "See also: ORB_KTZRPN(1).\n";
}  // namespace

int main(int argc, char *argv[])
{
    if (const auto status = answerInfoOptions(argc, argv, {"Burnix", KTZRPN_VERSION, kSummary, kDetails}))
        return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Burnix"));
    identifyWithLauncher(QStringLiteral("burnix"));
    installRussianQtTranslations(&app);

    QtDialogs qtDialogs;
    setDialogs(&qtDialogs);

    SingleInstance instance;
    if (!instance.acquire()) {
        const QString text = burnix::kAlreadyRunning;
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        armQuitHook([] {});
        dialogs().info(QStringLiteral("Burnix"), text);
        setDialogs(nullptr);
        return 1;
    }

    HidapiDevice hid;
    int rc = 0;
    {
        BurnixMainWindow window(hid, burnixHome());
        window.show();
        armQuitHook([&window] {
            QTextStream(stdout) << "Burnix window \"" << window.windowTitle() << "\" "
                                << (window.isVisible() ? "visible" : "hidden") << Qt::endl;
        });
        rc = app.exec();
    }
    setDialogs(nullptr);
    return rc;
}
