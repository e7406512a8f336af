// ORB_KTZRPN: the workstation for the КТЗ-РПН controllers.
//
// Environment:
//   ORB_KTZRPN_HOME          data directory (settings file, exchange log, database) instead
//                            of the program's directory
//   ORB_KTZRPN_ADMIN=0|1     forces the administrator test (tests, demonstrations)
//   ORB_KTZRPN_QUIT_AFTER_MS closes the main window after that many milliseconds, as the
//                            user would; for automated runs only
#include "app/mainform.h"
#include "common/qt_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORB_KTZRPN"));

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
