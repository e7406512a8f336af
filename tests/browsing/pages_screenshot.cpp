// Saves pictures of the three database pages of the real main window for the README, after
// the initial poll of a simulated controller on 127.0.0.2 stored its journals. Run on a
// display (Xvfb):
//
//   xvfb-run -a build/tests/browsing/browsing_pages_screenshot docs/screenshots
#include "browsing/browsing_controller.h"
#include "tests/devices/surveyed_window.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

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
    SurveyedWindow window;
    if (!window.start(QStringLiteral(R"([{"serial": 12255420, "tcp": "127.0.0.2:%1", "clock": "now",
        "journals": {"measurements": {"count": 60, "interval_s": 3600}, "events": 30, "switches": 20}}])"),
            QStringLiteral("[Ethernet Parameters]\r\nNumbersOfIPAddresses=1,3-254\r\nMaskByte0=127\r\n"
                           "MaskByte1=0\r\nMaskByte2=0\r\nPort=%1\r\n"),
            QSize(1200, 720), {130, 1070})) {
        std::fprintf(stderr, "browsing_pages_screenshot: %s\n", window.error());
        return 1;
    }
    // One controller found: it is selected and its journals are stored.
    TForm1 &form = window.form();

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
