// ORB_KTZRPN: the workstation for the КТЗ-РПН controllers.
//
// Environment:
//   ORB_KTZRPN_HOME          data directory (settings file, exchange log, database); the
//                            rule without it is in app/settings.h
//   ORB_KTZRPN_ADMIN=0|1     forces the administrator test (tests, demonstrations)
//   ORB_KTZRPN_QUIT_AFTER_MS closes the main window after that many milliseconds, as the
//                            user would; for automated runs only
#include "app/mainform.h"
#include "common/launcher_identity.h"
#include "common/program_info.h"
#include "common/qt_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace {
// --help: what the program does (before the options), its files and environment (after).
const char kSummary[] =
    "The substation workstation for the KTZ-RPN on-load tap-changer controllers: a Modbus\n"
    "master (RTU on a serial line, TCP on Ethernet) that finds the controllers, polls live data\n"
    "and alarms, downloads the journals and oscillograms into a local SQLite database, and reads\n"
    "and writes the controller configuration. It starts with the window for choosing the mode\n"
    "of work.\n";
const char kDetails[] =
    "Files:\n"
    "  The data folder holds the settings file ORB_KTZRPN.ini, the exchange log (logfile.txt\n"
    "  by default) and the working database ORB_KTZRPN_DATABASE.db. It is $ORB_KTZRPN_HOME when\n"
    "  set; else the program's own folder when it holds ORB_KTZRPN.ini (portable use); else\n"
    "  $XDG_DATA_HOME/ORB_KTZRPN (~/.local/share/ORB_KTZRPN), created on the first start.\n"
    "  The program needs a user with administrator rights (root, or a member of the group sudo,\n"
    "  wheel, admin or ktzrpn; the package makes the group ktzrpn for operators: sudo adduser\n"
    "  $USER ktzrpn, then log in again); it saves the settings when it closes.\n"
    "\n"
    "Environment:\n"
    "  ORB_KTZRPN_HOME           the data folder\n"
    "  ORB_KTZRPN_QUIT_AFTER_MS  close the main window after that many milliseconds (automated\n"
    "                            runs)\n"
    "\n"
    "See also: ktzrpn-cli(1), ktzrpn-sim(1), Burnix(1).\n";
}  // namespace

int main(int argc, char *argv[])
{
    if (const auto status = answerInfoOptions(argc, argv, {"ORB_KTZRPN", KTZRPN_VERSION, kSummary, kDetails}))
        return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORB_KTZRPN"));
    identifyWithLauncher(QStringLiteral("orb-ktzrpn"));

    // Standard buttons and dialogs in Russian.
    installRussianQtTranslations(&app);

    QtDialogs qtDialogs;
    setDialogs(&qtDialogs);

    TForm1 form1;
    qtDialogs.setParent(&form1);

    bool ok = false;
    const int quitAfter = qEnvironmentVariableIntValue("ORB_KTZRPN_QUIT_AFTER_MS", &ok);
    QTimer quitTimer;
    if (ok && quitAfter >= 0) {
        // Fires again until the program has ended: a quit that comes while a box shown
        // before the main loop runs only ends that box's loop.
        QObject::connect(&quitTimer, &QTimer::timeout, &form1, [&form1, &quitTimer] {
            quitTimer.setInterval(100);
            form1.close();
            // A modal window or box that is open ends first, as if answered.
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) modal->done(0);
            QApplication::quit();
        });
        quitTimer.start(quitAfter);
    }

    form1.show();
    const int rc = app.exec();
    setDialogs(nullptr);
    return rc;
}
