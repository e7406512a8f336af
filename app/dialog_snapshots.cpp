// ktzrpn-dialog-snapshots DIR: saves pictures of the three settings dialogs, as the "Сервис"
// menu fills them, and of the start window into DIR (settings-com-port.png,
// settings-ethernet.png, settings-program.png, start-window.png). For the README; run it under a virtual X server:
//   xvfb-run -a build/app/ktzrpn-dialog-snapshots app/screenshots
// The main window works in a data directory of its own in the temporary directory, whose
// settings name the loopback addresses; nothing is connected.
#include "app/mainform.h"
#include "app/settings.h"
#include "common/qt_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPixmap>

#include <cstdio>

namespace {
// Shows each modal form long enough to take its picture, then cancels it.
class SnapshotDialogs : public QtDialogs
{
public:
    explicit SnapshotDialogs(const QString &dir) : dir_(dir) { }
    int execDialog(QDialog *dialog) override
    {
        dialog->show();
        dialog->adjustSize();
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        const QString name = files_.value(dialog->objectName());
        if (!name.isEmpty()) {
            const QString path = QDir(dir_).filePath(name);
            if (dialog->grab().save(path))
                std::printf("%s\n", qPrintable(path));
            else
                ok = false;
        }
        dialog->done(2);
        return 2;
    }
    bool ok = true;

private:
    QString dir_;
    const QHash<QString, QString> files_ = {
        {QStringLiteral("Form2"), QStringLiteral("settings-com-port.png")},
        {QStringLiteral("Form11"), QStringLiteral("settings-ethernet.png")},
        {QStringLiteral("Form3"), QStringLiteral("settings-program.png")},
        {QStringLiteral("Form4"), QStringLiteral("start-window.png")}};
};
}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ktzrpn-dialog-snapshots DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out)) return 1;
    installRussianQtTranslations(&app);

    // A data directory of its own, removed at the end.
    QDir home(QDir::temp().filePath(QStringLiteral("ORB_KTZRPN")));
    if (home.exists() || !home.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "%s exists or cannot be made\n", qPrintable(home.path()));
        return 1;
    }
    qputenv("ORB_KTZRPN_HOME", home.path().toLocal8Bit());
    QFile ini(settingsFilePath());
    if (!ini.open(QIODevice::WriteOnly)) {
        home.removeRecursively();
        return 1;
    }
    ini.write("[Ethernet Parameters]\r\nMaskByte0=127\r\nMaskByte1=0\r\nMaskByte2=0\r\nPort=1502\r\n"
              "NumbersOfIPAddresses=2-254\r\n[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"
              "[ComPort "
              "Parameters]\r\nBaud=38400\r\nExtraPorts=/tmp/ktzrpn-rs485\r\nPortPath=/tmp/ktzrpn-rs485\r\n");
    ini.close();
    QFile(home.filePath(QStringLiteral("logfile.txt"))).open(QIODevice::WriteOnly);

    SnapshotDialogs snapshots(out);
    setDialogs(&snapshots);
    int rc = 0;
    {
        TForm1 form1;
        snapshots.setParent(&form1);
        form1.FormShow();
        for (const char *menu : {"ComParamsMenu", "EthernetParamsMenu", "ProgramParamsMenu"})
            form1.findChild<QAction *>(QString::fromLatin1(menu))->trigger();
        // Answered with "Выход из программы", which closes the main window.
        form1.ChooseProgramModeMenuClick();
        rc = snapshots.ok ? 0 : 1;
    }
    setDialogs(nullptr);
    home.removeRecursively();
    return rc;
}
