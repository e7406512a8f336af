// Figures of the trend diagrams over 1 000 000 stored measurements: the time from the
// quantity combo to the first drawn trend, and one zoom and one drag step's redraw, each
// beside QCustomPlot plotting the same vectors directly (the anchor), as a ratio.
// Runs in a temporary directory on the offscreen platform; prints one line per figure.
#include "charts/chart_navigation.h"
#include "charts/line_chart.h"
#include "charts/trend_page.h"
#include "database/data_set.h"
#include "database/database_connection.h"
#include "database/datetime_days.h"
#include "database/device_tables.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <cstdio>

namespace {

int kPoints = 1000000;  // the first argument may give fewer
constexpr int kRepeats = 5;
const QSize kChartSize(1200, 700);
const double kFirstDay = 45292;  // 01.01.2024 as a day count

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// One measurement a minute for about two years, a daily wave with noise.
bool fill(DatabaseConnection &db, const QString &table)
{
    if (!db.database().transaction()) return false;
    QSqlQuery q(db.database());
    if (!q.prepare("insert into " + quoteIdentifier(table) +
            " (KTZRPNRecordNumber, KTZRPNRecordDateTime, KTZRPNBlockTemperature, KTZRPNAirTemperature)"
            " values (?, ?, ?, ?)"))
        return false;
    for (int i = 0; i < kPoints; ++i) {
        q.addBindValue(i + 1);
        q.addBindValue(kFirstDay + i / 1440.0);
        q.addBindValue(int(30 + 15 * std::sin(i / 229.18) + (i * 7919) % 5));
        q.addBindValue(int(10 + 20 * std::sin(i / 1440.0)));
        if (!q.exec()) return false;
    }
    return db.database().commit();
}

double best(const std::function<void()> &step)
{
    double m = 1e9;
    for (int k = 0; k < kRepeats; ++k) {
        QElapsedTimer t;
        t.start();
        step();
        m = std::min(m, ms(t));
    }
    return m;
}

void line(const char *what, double ours, double anchor, const char *target)
{
    std::printf("%-44s %9.1f ms   QCustomPlot directly %9.1f ms   ratio %5.2f   (%s)\n", what, ours, anchor,
        ours / anchor, target);
}

void press(QWidget *w, QEvent::Type type, const QPoint &p, Qt::MouseButtons held)
{
    QMouseEvent e(
        type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, {});
    QApplication::sendEvent(w, &e);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc > 1) kPoints = QString::fromLocal8Bit(argv[1]).toInt();
    QTemporaryDir dir;
    qputenv("ORB_KTZRPN_HOME", dir.path().toLocal8Bit());
    DatabaseConnection db;
    const auto r = db.openWorking(dir.path());
    const auto tables = ensureDeviceTables(db, 12255420u);
    const QString table = tables.names.RecsArchiveTableName;
    QElapsedTimer t;
    t.start();
    if (!r.ok || !tables.ok || !fill(db, table)) {
        std::printf("cannot build the database\n");
        return 1;
    }
    std::printf("%d measurements stored in %.1f s\n", kPoints, ms(t) / 1000);

    DataSet query(db);
    TrendPage::Services services;
    services.query = [&query] { return &query; };
    services.tableName = [&table] { return table; };
    services.now = [] { return QDateTime(QDate(2026, 1, 1), QTime(12, 0)); };
    services.error = [](const QString &, const QString &) {};
    TrendPage page(Journal::Measurements, services);
    page.resize(kChartSize);
    page.show();
    t.restart();
    page.enter();  // "За все время": the whole table
    QApplication::processEvents();
    std::printf("entering the sub-page (whole table): %.1f ms\n", ms(t));
    LineChart *chart = page.chart();
    auto *quantity = page.findChild<QComboBox *>("KTZRPNDiagramsChooseComboBox");
    if (page.recordCount() != kPoints) {
        std::printf("the trend holds %d points, not %d\n", page.recordCount(), kPoints);
        return 1;
    }

    // The anchor: a bare QCustomPlot of the same size given the same vectors.
    QVector<double> x, y;
    for (auto it = chart->graph(0)->data()->constBegin(); it != chart->graph(0)->data()->constEnd(); ++it) {
        x << it->key;
        y << it->value;
    }
    QCustomPlot plain;
    plain.resize(chart->size());
    plain.show();
    plain.addGraph();
    QApplication::processEvents();

    const double draw = best([&] {
        quantity->setCurrentIndex(quantity->currentIndex() == 0 ? 1 : 0);
        QApplication::processEvents();
    });
    const double plainDraw = best([&] {
        plain.graph(0)->setData(x, y, true);
        plain.rescaleAxes();
        plain.replot(QCustomPlot::rpImmediateRefresh);
    });
    line("combo to drawn trend (reads every row)", draw, plainDraw, "target <= 500 ms");
    quantity->setCurrentIndex(0);
    QApplication::processEvents();

    // One zoom step: zoom in at the centre from the full view.
    ChartNavigation &nav = page.navigation();
    const ChartView full = nav.state().fullView();
    const QPoint centre = chart->axisRect()->rect().center();
    nav.button(ChartTool::ZoomIn)->click();
    const double zoom = best([&] {
        chart->setAxisRange(ChartAxis::Bottom, full.x.min, full.x.max);
        chart->setAxisRange(ChartAxis::Left, full.y.min, full.y.max);
        press(chart, QEvent::MouseButtonPress, centre, Qt::LeftButton);
        press(chart, QEvent::MouseButtonRelease, centre, Qt::NoButton);
        QApplication::processEvents();
    });
    const QCPRange px = plain.xAxis->range(), py = plain.yAxis->range();
    const double plainZoom = best([&] {
        plain.xAxis->setRange(px.center(), px.size() / 2, Qt::AlignCenter);
        plain.yAxis->setRange(py.center(), py.size() / 2, Qt::AlignCenter);
        plain.replot(QCustomPlot::rpImmediateRefresh);
        plain.xAxis->setRange(px);
        plain.yAxis->setRange(py);
    });
    line("zoom step redraw", zoom, plainZoom, "target <= 20 ms, ratio <= 1.2");

    // One drag step of 20 pixels in the zoomed view.
    nav.button(ChartTool::Drag)->click();
    press(chart, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    int dx = 20;
    const double drag = best([&] {
        dx = -dx;
        press(chart, QEvent::MouseMove, centre + QPoint(dx, 0), Qt::LeftButton);
        QApplication::processEvents();
    });
    press(chart, QEvent::MouseButtonRelease, centre, Qt::NoButton);
    const double step = plain.xAxis->range().size() / 2 * 20 / chart->axisRect()->width();
    const double plainDrag = best([&] {
        plain.xAxis->moveRange(step);
        plain.replot(QCustomPlot::rpImmediateRefresh);
    });
    line("drag step redraw", drag, plainDrag, "target <= 20 ms, ratio <= 1.2");
    return 0;
}
