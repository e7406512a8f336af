// Saves pictures of the trend sub-pages of the real main window for the README, after the
// initial poll of a simulated controller on 127.0.0.2 stored its journals: a measurement
// trend, the same trend zoomed in twice with the readout of a point, and a switching trend.
// Run on a display (Xvfb):
//
//   xvfb-run -a build/tests/browsing/trends_screenshot browsing/screenshots
#include "browsing/trend_page.h"
#include "charts/line_chart.h"
#include "tests/devices/surveyed_window.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cstdio>

namespace {

void settle(QApplication &app)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400) app.processEvents(QEventLoop::AllEvents, 50);
}

// Shows the sub-page "Тренды" of a database page; entering it draws the trend.
TrendPage *showTrend(TForm1 &form, MainPage page, const char *subPages, const char *sheet)
{
    form.setActivePage(page);
    auto *tabs = form.findChild<QTabWidget *>(QLatin1String(subPages));
    auto *trendSheet = form.findChild<QWidget *>(QLatin1String(sheet));
    if (!tabs || !trendSheet) return nullptr;
    tabs->setCurrentWidget(trendSheet);
    return trendSheet->findChild<TrendPage *>();
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (app.arguments().size() < 2) {
        std::fputs("usage: trends_screenshot DIR\n", stderr);
        return 2;
    }
    const QString out = app.arguments().at(1);
    SurveyedWindow window;
    if (!window.start(
            QStringLiteral(R"([{"serial": 12255420, "tcp": "127.0.0.2:%1", "clock": "now", "journals":
        {"measurements": {"count": 400, "interval_s": 1800}, "events": 10, "switches": 40}}])"),
            QStringLiteral("[Ethernet Parameters]\r\nNumbersOfIPAddresses=1,3-254\r\nMaskByte0=127\r\n"
                           "MaskByte1=0\r\nMaskByte2=0\r\nPort=%1\r\n"),
            QSize(1200, 720), {130, 1070})) {
        std::fprintf(stderr, "trends_screenshot: %s\n", window.error());
        return 1;
    }
    TForm1 &form = window.form();

    bool saved = true;
    const auto shoot = [&](const char *file) {
        settle(app);
        saved = form.grab().save(out + QLatin1Char('/') + QLatin1String(file)) && saved;
    };
    TrendPage *measurements = showTrend(form, MainPage::ArchiveDB, "PageControl7", "ArchiveDBTrendSheet");
    if (!measurements) return 1;
    auto *measured = measurements->findChild<QComboBox *>(QStringLiteral("KTZRPNDiagramsChooseComboBox"));
    if (!measured) return 1;
    measured->setCurrentIndex(measured->findText(QStringLiteral("Температура окружающей среды")));
    shoot("trend_measurements.png");
    const int drawn = measurements->recordCount();

    // Zoomed in twice on the middle, then the pointer over a point shows its readout.
    LineChart *chart = measurements->chart();
    measurements->navigation().button(ChartTool::ZoomIn)->click();
    const QPoint middle = chart->axisRect()->rect().center();
    QTest::mouseClick(chart, Qt::LeftButton, {}, middle);
    QTest::mouseClick(chart, Qt::LeftButton, {}, middle + QPoint(chart->axisRect()->width() / 6, 0));
    measurements->navigation().reset();
    settle(app);
    // The pointer on the first point in view right of the middle.
    for (auto it = chart->graph(0)->data()->findBegin(chart->xFromPixel(middle.x() + 40), false);
         it != chart->graph(0)->data()->constEnd(); ++it) {
        if (chart->yAxis->range().contains(it->value)) {
            QTest::mouseMove(
                chart, QPoint(int(chart->pixelFromX(it->key)), int(chart->pixelFromY(it->value))));
            break;
        }
    }
    shoot("trend_zoomed.png");

    TrendPage *switchings = showTrend(form, MainPage::SwitchDB, "PageControl1", "SwitchDBTrendSheet");
    if (!switchings) return 1;
    auto *quantity = switchings->findChild<QComboBox *>(QStringLiteral("KTZRPNSwitchDiagramsChooseComboBox"));
    if (!quantity) return 1;
    quantity->setCurrentIndex(quantity->findText(QStringLiteral("Ток двигателя привода 1")));
    shoot("trend_switchings.png");

    std::printf("%d measurements, %d switchings drawn; %s\n", drawn, switchings->recordCount(),
        saved ? "saved" : "not saved");
    return saved && drawn > 0 && switchings->recordCount() > 0 ? 0 : 1;
}
