// Saves pictures of the three database pages of the real main window for the README, after
// the initial poll of a simulated controller on 127.0.0.2 stored its journals. Run on a
// display (Xvfb):
//
//   xvfb-run -a build/tests/browsing/browsing_pages_screenshot docs/screenshots
#include "app/mainform.h"
#include "app/settings.h"
#include "browsing/browsing_controller.h"
#include "common/scripted_dialogs.h"
#include "devices/device_survey_controller.h"
#include "tests/devices/engine_config_step.h"
#include "tests/devices/silent_hosts.h"
#include "tests/support/sim_child.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void settle(QApplication &app)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400) app.processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (app.arguments().size() < 2) {
        std::fputs("usage: browsing_pages_screenshot DIR\n", stderr);
        return 2;
    }
    const QString out = app.arguments().at(1);
    QTemporaryDir dir;
    const quint16 port = SilentHosts::freePort();
    QFile scenario(dir.filePath(QStringLiteral("scenario.json")));
    if (!scenario.open(QIODevice::WriteOnly)) return 1;
    scenario.write(QStringLiteral(R"({"devices": [{"serial": 12255420, "tcp": "127.0.0.2:%1", "clock": "now",
        "journals": {"measurements": {"count": 60, "interval_s": 3600}, "events": 30, "switches": 20}}]})")
                       .arg(port)
                       .toUtf8());
    scenario.close();
    SimChild sim;
    if (!sim.start({QStringLiteral("--scenario"), scenario.fileName()})) return 1;

    qputenv("ORB_KTZRPN_HOME", dir.path().toLocal8Bit());
    QFile ini(settingsFilePath());
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write(QStringLiteral("[Ethernet Parameters]\r\nNumbersOfIPAddresses=1,3-254\r\nMaskByte0=127\r\n"
                             "MaskByte1=0\r\nMaskByte2=0\r\nPort=%1\r\n")
                  .arg(port)
                  .toLatin1());
    ini.close();

    ScopedScriptedDialogs dialogs;
    TForm1 form;
    EngineConfigStep step(form);
    form.deviceSurvey->setConfigurationStep(&step);
    form.resize(1200, 720);
    form.FormShow();
    form.show();
    // Never anything but loopback.
    if (form.state.IPAddressPrefix != QLatin1String("127.0.0.")) {
        std::fputs("browsing_pages_screenshot: the settings were not read; no survey\n", stderr);
        return 1;
    }
    // One controller found: it is selected and its journals are stored.
    form.MenuItemQuestioningClick();
    form.setWindowState(Qt::WindowNoState);
    form.resize(1200, 720);
    if (auto *panel = form.findChild<QSplitter *>(QStringLiteral("MainPanel"))) panel->setSizes({130, 1070});

    BrowsingController &b = *form.browsing;
    bool saved = true;
    const auto shoot = [&](MainPage page, const char *file) {
        form.setActivePage(page);
        settle(app);
        saved = form.grab().save(out + QLatin1Char('/') + QLatin1String(file)) && saved;
    };
    b.KTZRPNGetArchiveDataButtonClick();
    shoot(MainPage::ArchiveDB, "database_measurements.png");

    const BrowsingController::View &events = b.view(Journal::Events);
    b.KTZRPNGetEventsDataButtonClick();
    b.DBGrid9TitleClick(3);  // by code
    shoot(MainPage::EventsDB, "database_events.png");

    const BrowsingController::View &switches = b.view(Journal::Switchings);
    switches.sign1->setCurrentText(QStringLiteral(">"));
    switches.value1->setText(QStringLiteral("0"));
    b.KTZRPNSwitchChooseRecsByConditionButtonClick();
    b.DBGrid1TitleClick(2);
    shoot(MainPage::SwitchDB, "database_switchings.png");

    std::printf("%s measurements, %s events, %s switchings; %s\n",
        qPrintable(b.view(Journal::Measurements).countEdit->text()), qPrintable(events.countEdit->text()),
        qPrintable(switches.countEdit->text()), saved ? "saved" : "not saved");
    return saved ? 0 : 1;
}
