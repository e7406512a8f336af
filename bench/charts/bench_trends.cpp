// Figures of the trend diagrams over 1 000 000 stored measurements: the time from entering
// the sub-page and from the quantity combo to the drawn trend, beside the same rows read by
// plain SQLite calls and given to a bare QCustomPlot; one zoom, one drag and one pointer
// step's redraw beside the bare QCustomPlot doing the same. Each as a ratio, with its target.
// Runs in a temporary directory on the offscreen platform; prints one line per figure.
#include "browsing/trend_page.h"
#include "charts/chart_navigation.h"
#include "charts/line_chart.h"
#include "common/datetime_days.h"
#include "database/data_set.h"
#include "database/database_connection.h"
#include "database/device_tables.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>

namespace {

int kPoints = 1000000;  // the first argument may give fewer
constexpr int kRepeats = 9;
constexpr int kStepRepeats = 25;  // a redraw step is short: more tries to find its quiet time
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

// The bare chart redraws the way ours does: a queued replot, then the event loop runs.
void redraw(QCustomPlot &plot)
{
    plot.replot(QCustomPlot::rpQueuedReplot);
    QApplication::processEvents();
}

double best(const std::function<void()> &step, int repeats = kRepeats)
{
    double m = 1e9;
    for (int k = 0; k < repeats; ++k) {
        QElapsedTimer t;
        t.start();
        step();
        m = std::min(m, ms(t));
    }
    return m;
}

void line(const char *what, double ours, const char *anchorName, double anchor, const char *target)
{
    std::printf("%-36s %8.1f ms   %-30s %8.1f ms   ratio %5.2f   (%s)\n", what, ours, anchorName, anchor,
        ours / anchor, target);
}

void press(QWidget *w, QEvent::Type type, const QPoint &p, Qt::MouseButtons held)
{
    QMouseEvent e(
        type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, {});
    QApplication::sendEvent(w, &e);
}

// The anchor's read: the same rows through the SQLite C interface on a connection of its
// own, into the two vectors a chart takes, ascending as stored.
bool plainRead(const QString &file, const QString &table, QVector<double> &x, QVector<double> &y)
{
    x.clear();
    y.clear();
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        return false;
    }
    // The whole table, as the sub-page shows it: one scan.
    const QByteArray sql =
        "select KTZRPNRecordDateTime, KTZRPNBlockTemperature from " + quoteIdentifier(table).toUtf8();
    sqlite3_stmt *st = nullptr;
    bool ok = sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) == SQLITE_OK;
    if (ok) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            x.append(sqlite3_column_double(st, 0));
            y.append(sqlite3_column_double(st, 1));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return ok;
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
    services.database = [&db] { return &db; };
    services.tableName = [&table] { return table; };
    services.now = [] { return QDateTime(QDate(2026, 1, 1), QTime(12, 0)); };
    services.error = [](const QString &, const QString &) {};
    TrendPage page(Journal::Measurements, services);
    page.resize(kChartSize);
    page.show();
    t.restart();
    page.enter();  // "За все время": the whole table
    QApplication::processEvents();
    const double firstEnter = ms(t);
    const double enter = best([&] {
        page.enter();
        QApplication::processEvents();
    });
    LineChart *chart = page.chart();
    auto *quantity = page.findChild<QComboBox *>("KTZRPNDiagramsChooseComboBox");
    if (page.recordCount() != kPoints) {
        std::printf("the trend holds %d points, not %d\n", page.recordCount(), kPoints);
        return 1;
    }

    // The anchor: the same rows read by plain SQLite calls, given to a bare QCustomPlot of the
    // same size.
    QVector<double> x, y;
    const QString file = db.filePath();
    const double read = best([&] { plainRead(file, table, x, y); });
    if (x.size() != kPoints) {
        std::printf("the plain read gives %d rows, not %d\n", int(x.size()), kPoints);
        return 1;
    }
    QCustomPlot plain;
    plain.resize(chart->size());
    plain.show();
    plain.addGraph();
    QApplication::processEvents();
    const double plot = best([&] {
        plain.graph(0)->setData(x, y, true);
        plain.rescaleAxes();
        redraw(plain);
    });
    std::printf(
        "anchor: plain SQLite read %.1f ms + bare QCustomPlot given the vectors %.1f ms\n", read, plot);
    std::printf("entering the sub-page the first time: %.1f ms\n", firstEnter);
    line("entering the sub-page (whole table)", enter, "plain read + bare plot", read + plot,
        "target <= 500 ms");

    const double draw = best([&] {
        quantity->setCurrentIndex(quantity->currentIndex() == 0 ? 1 : 0);
        QApplication::processEvents();
    });
    line("combo to drawn trend", draw, "plain read + bare plot", read + plot, "target <= 500 ms");
    std::printf(
        "%-36s %8.1f ms   %-30s %8.1f ms   ratio %5.2f\n", "", draw, "the 500 ms target", 500.0, draw / 500);
    quantity->setCurrentIndex(0);
    QApplication::processEvents();

    // One zoom step: zoom in at the centre from the full view.
    ChartNavigation &nav = page.navigation();
    const ChartView full = nav.state().fullView();
    const QPoint centre = chart->axisRect()->rect().center();
    nav.button(ChartTool::ZoomIn)->click();
    const double zoom = best(
        [&] {
            chart->setAxisRange(ChartAxis::Bottom, full.x.min, full.x.max);
            chart->setAxisRange(ChartAxis::Left, full.y.min, full.y.max);
            press(chart, QEvent::MouseButtonPress, centre, Qt::LeftButton);
            press(chart, QEvent::MouseButtonRelease, centre, Qt::NoButton);
            QApplication::processEvents();
        },
        kStepRepeats);
    // The bare chart goes from the same full view to the same zoomed view.
    const QCPRange zoomedX = chart->xAxis->range(), zoomedY = chart->yAxis->range();
    const double plainZoom = best(
        [&] {
            plain.xAxis->setRange(full.x.min, full.x.max);
            plain.yAxis->setRange(full.y.min, full.y.max);
            plain.xAxis->setRange(zoomedX);
            plain.yAxis->setRange(zoomedY);
            redraw(plain);
        },
        kStepRepeats);
    line("zoom step redraw", zoom, "bare QCustomPlot", plainZoom, "target <= 20 ms, ratio <= 1.2");

    // One drag step of 20 pixels in the zoomed view.
    nav.button(ChartTool::Drag)->click();
    press(chart, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    int dx = 20;
    const double drag = best(
        [&] {
            dx = -dx;
            press(chart, QEvent::MouseMove, centre + QPoint(dx, 0), Qt::LeftButton);
            QApplication::processEvents();
        },
        kStepRepeats);
    press(chart, QEvent::MouseButtonRelease, centre, Qt::NoButton);
    const QCPRange draggedY = chart->yAxis->range();
    double step = chart->xAxis->range().size() * 20 / chart->axisRect()->width();
    plain.xAxis->setRange(chart->xAxis->range());
    plain.yAxis->setRange(draggedY);
    const double plainDrag = best(
        [&] {
            plain.xAxis->moveRange(step = -step);
            redraw(plain);
        },
        kStepRepeats);
    line("drag step redraw", drag, "bare QCustomPlot", plainDrag, "target <= 20 ms, ratio <= 1.2");

    // The readout following the pointer with no button held, beside a full redraw.
    // In the full view, where every point is in view.
    nav.reset();
    chart->setAxisRange(ChartAxis::Bottom, full.x.min, full.x.max);
    chart->setAxisRange(ChartAxis::Left, full.y.min, full.y.max);
    chart->replot();
    int shift = 0;
    const double pointer = best(
        [&] {
            shift = shift == 0 ? 37 : 0;
            press(chart, QEvent::MouseMove, centre + QPoint(shift, 0), Qt::NoButton);
            QApplication::processEvents();
        },
        kStepRepeats);
    line("pointer readout step", pointer, "bare QCustomPlot redraw", plainDrag, "one full redraw or less");
    return 0;
}
