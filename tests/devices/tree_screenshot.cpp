// Saves a picture of the main window after a survey of three simulated controllers on
// 127.0.0.N, for the README. Run on a display (Xvfb):
//
//   xvfb-run -a build/tests/devices/devices_tree_screenshot devices/device_tree.png
#include "app/mainform.h"
#include "app/settings.h"
#include "common/scripted_dialogs.h"
#include "devices/device_survey_controller.h"
#include "tests/devices/engine_config_step.h"
#include "tests/devices/silent_hosts.h"
#include "tests/support/sim_child.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (app.arguments().size() < 2) {
        std::fputs("usage: devices_tree_screenshot FILE.png\n", stderr);
        return 2;
    }
    QTemporaryDir dir;
    const quint16 port = SilentHosts::freePort();
    QFile scenario(dir.filePath(QStringLiteral("scenario.json")));
    if (!scenario.open(QIODevice::WriteOnly)) return 1;
    scenario.write(QStringLiteral(R"({"devices": [{"serial": 12255420, "tcp": "127.0.0.2:%1"},
        {"serial": 12255421, "tcp": "127.0.0.3:%1"}, {"serial": 12255422, "tcp": "127.0.0.4:%1"}]})")
                       .arg(port)
                       .toUtf8());
    scenario.close();
    SimChild sim;
    if (!sim.start({QStringLiteral("--scenario"), scenario.fileName()})) return 1;

    qputenv("ORB_KTZRPN_HOME", dir.path().toLocal8Bit());
    QFile ini(settingsFilePath());
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write(QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"
                             "isShowProtocolOnScreenChecked=1\r\n[Ethernet "
                             "Parameters]\r\nNumbersOfIPAddresses=1,5-254\r\nMaskByte0=127\r\n"
                             "MaskByte1=0\r\nMaskByte2=0\r\nPort=%1\r\n")
                  .arg(port)
                  .toLatin1());
    ini.close();

    ScopedScriptedDialogs dialogs;
    TForm1 form;
    EngineConfigStep step(form);
    form.deviceSurvey->setConfigurationStep(&step);
    form.resize(1100, 700);
    form.FormShow();
    form.show();
    // Never anything but loopback.
    if (form.state.IPAddressPrefix != QLatin1String("127.0.0.")) {
        std::fputs("devices_tree_screenshot: the settings were not read; no survey\n", stderr);
        return 1;
    }
    form.MenuItemQuestioningClick();
    form.setWindowState(Qt::WindowNoState);
    form.resize(1100, 700);
    if (auto *panel = form.findChild<QSplitter *>(QStringLiteral("MainPanel"))) panel->setSizes({250, 850});
    form.setActivePage(MainPage::Log);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 50);
    const bool saved = form.grab().save(app.arguments().at(1));
    std::printf("%d devices in the tree; %s\n",
        form.TreeView1->topLevelItemCount() ? form.TreeView1->topLevelItem(0)->childCount() : 0,
        saved ? "saved" : "not saved");
    return saved ? 0 : 1;
}
