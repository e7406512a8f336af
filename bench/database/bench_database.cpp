// Figures of the database layer and the chart: storing journal rows one by one, opening a
// grid over 100 000 switching rows (time and memory), drawing 100 000 trend points.
// Runs in a temporary directory; prints one line per figure.
#include "charts/line_chart.h"
#include "common/datetime_days.h"
#include "database/data_set.h"
#include "database/data_set_model.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "schema/switch_counters.h"

#include "tests/support/proc_status.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Writing "5" to /proc/self/clear_refs resets the process's peak resident size (VmHWM) on Linux,
// so the next VmHWM reading covers only what follows. If the file cannot be opened, nothing is
// reset and the peak still includes earlier work, such as filling the table.
void resetPeak()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Converts the elapsed nanoseconds to milliseconds as a fraction, e.g. 2 500 000 ns gives 2.5 ms.
double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Three timings write into the same archive table one after another. The date-times start at
// 46000, 47000 and 48000 days and advance one minute per row, so 10 000 rows span about 6.9 days
// and the three runs' times never overlap.
void benchStoring(DatabaseConnection &db, const DeviceTableNames &names)
{
    const int n = 10000;
    DataSet ds(db);
    ds.setStatement(storingSelectStatement(Journal::Measurements, names.RecsArchiveTableName));
    ds.open();
    const QStringList cols = journalDescription(Journal::Measurements).columnNames();
    QElapsedTimer t;
    t.start();
    bool ok = true;
    // The loop stops at the first failed post; ok then marks the printed figure as FAILED.
    for (int i = 0; i < n && ok; ++i) {
        ds.append();
        ds.setFieldValue("KTZRPNRecordNumber", i + 1);
        // i / 1440.0 is one minute in day units: row 1440 lands at 46001.0, exactly one day later.
        ds.setFieldValue("KTZRPNRecordDateTime", 46000.0 + i / 1440.0);
        ds.setFieldValue("KTZRPNRecordSavingDateTime", DateTimeDays::now());
        // Columns from index 3 on get (i + c) % 90, a value from 0 to 89; the first three are left
        // to the fields set by name above.
        for (int c = 3; c < cols.size(); ++c) ds.setFieldValue(cols[c], (i + c) % 90);
        ok = ds.post();
    }
    const double elapsed = ms(t);
    std::printf("store 10000 measurement rows one by one (append/post, autocommit, WAL): %.1f ms%s "
                "(target < 1000 ms)\n",
        elapsed, ok ? "" : " FAILED");

    // The same through a bare prepared statement, for comparison.
    QStringList marks;
    // One "?" per column, so the placeholders match the column list joined below.
    for (int i = 0; i < cols.size(); ++i) marks << "?";
    QSqlQuery q(db.database());
    q.prepare("insert into " + quoteIdentifier(names.RecsArchiveTableName) + " (" + cols.join(',') +
        ") values (" + marks.join(',') + ")");
    t.restart();
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < cols.size(); ++c)
            q.addBindValue(c == 1 ? QVariant(47000.0 + i / 1440.0) : QVariant(i % 90));
        // q.exec() comes first so every row is still executed after a failure, while ok stays
        // false once any insert has failed.
        ok = q.exec() && ok;
    }
    // Releases the prepared statement's result before the data set writes to the same table again.
    q.finish();
    std::printf("  bare prepared insert, autocommit: %.1f ms%s\n", ms(t), ok ? "" : " FAILED");

    // And append/post inside one batch (one transaction).
    t.restart();
    // ds is still open from the first part and is reused. Because the loop checks ok, a failure in
    // either earlier part skips this loop entirely.
    BatchWrite batch(db);
    for (int i = 0; i < n && ok; ++i) {
        ds.append();
        ds.setFieldValue("KTZRPNRecordNumber", i + 1);
        ds.setFieldValue("KTZRPNRecordDateTime", 48000.0 + i / 1440.0);
        for (int c = 3; c < cols.size(); ++c) ds.setFieldValue(cols[c], (i + c) % 90);
        ok = ds.post();
    }
    ok = batch.commit() && ok;
    std::printf("  append/post inside one batch (BatchWrite): %.1f ms%s\n", ms(t), ok ? "" : " FAILED");
}

void fillSwitchings(DatabaseConnection &db, const QString &table, int n)
{
    const QStringList cols = journalDescription(Journal::Switchings).columnNames();
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i) marks << "?";
    db.database().transaction();
    QSqlQuery q(db.database());
    q.prepare("insert into " + quoteIdentifier(table) + " (" + cols.join(',') + ") values (" +
        marks.join(',') + ")");
    QString counters;
    // Builds "7;14;21;...;350;", 50 numbers, written into every memo column.
    for (int k = 1; k <= 50; ++k) counters += QString::number(k * 7) + ";";
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < cols.size(); ++c) {
            // The column's declared type picks the value bound. Column 1 is handled first, so it
            // always gets the time whatever its type.
            const auto &col = journalDescription(Journal::Switchings).fields[c];
            // 45000 + i / 1440 days: 100 000 rows cover about 69.4 days, from 45000 to about
            // 45069.4.
            if (c == 1)
                q.addBindValue(45000.0 + i / 1440.0);
            else if (col.type == ColumnType::Memo)
                q.addBindValue(counters);
            else if (col.type == ColumnType::Float)
                q.addBindValue((i % 1000) / 10.0);
            else if (col.type == ColumnType::DateTime)
                q.addBindValue(45000.0 + i / 1440.0);
            else
                q.addBindValue(i % 100);
        }
        q.exec();
    }
    db.database().commit();
}

void benchGrid(DatabaseConnection &db, const DeviceTableNames &names)
{
    const int n = 100000;
    fillSwitchings(db, names.SwitchRecsArchiveTableName, n);

    QStringList calcNames;
    // The names are ordered drive by drive: all kSwitchCounterCount counters of drive 0, then
    // drive 1, then drive 2. The calculated-field lambda below writes calc in that same order.
    for (int d = 0; d < 3; ++d)
        for (int k = 1; k <= kSwitchCounterCount; ++k) calcNames << switchCounterFieldName(k, d);
    QVector<GridColumn> columns;
    const QStringList stored = journalDescription(Journal::Switchings).columnNames();
    // Column 0 and the raw "SwNumberStr" text columns are left out of the grid; the counters
    // parsed from those strings appear as the calculated columns instead.
    for (int c = 1; c < stored.size(); ++c)
        if (!stored[c].contains("SwNumberStr"))
            columns.push_back({stored[c], stored[c], 100, GridColumn::Format::Plain, {}, 0});
    // Assumes the first two grid columns are date-times in day units and shows them down to
    // milliseconds.
    columns[0].format = columns[1].format = GridColumn::Format::DateTime;
    columns[0].pattern = columns[1].pattern = "dd.MM.yyyy hh:mm:ss.zzz";
    for (const QString &c : calcNames) columns.push_back({c, c, 100, GridColumn::Format::Plain, {}, 0});

    // RSS is read before resetPeak, so the reported increase is the peak during opening minus the
    // memory held before it.
    const long rssBefore = procStatusKb("VmRSS:");
    resetPeak();
    QElapsedTimer t;
    t.start();
    DataSet ds(db);
    ds.setStatement(defaultSelectStatement(Journal::Switchings, names.SwitchRecsArchiveTableName));
    // For each of the three drives, the counter string is parsed and its kSwitchCounterCount
    // values go to calc[drive * kSwitchCounterCount + k]. For example, drive 1, k 0 lands right
    // after drive 0's last counter, matching calcNames.
    ds.setCalculatedFields(calcNames, [](const DataSet &d, const DataSet::Row &row, DataSet::Row &calc) {
        for (int drive = 0; drive < 3; ++drive) {
            const auto c = switchCounters(
                row[d.fieldIndex(QStringLiteral("KTZRPNSwitchSwNumberStr%1").arg(drive))].toString());
            for (int k = 0; k < kSwitchCounterCount; ++k)
                calc[drive * kSwitchCounterCount + k] = c[size_t(k)];
        }
    });
    ds.open();
    DataSetModel model;
    model.setColumns(columns);
    model.setDataSet(&ds);
    // The first screen of the grid.
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < model.columnCount(); ++c) model.data(model.index(r, c));
    const double openMs = ms(t);
    const long peakOpen = procStatusKb("VmHWM:");
    std::printf("open grid model over %d switching rows, %d columns, first screen: %.1f ms "
                "(target < 500 ms); rows=%d\n",
        n, int(columns.size()), openMs, model.rowCount());
    std::printf("  memory: RSS before %ld kB, peak while opening %ld kB (+%ld kB)\n", rssBefore, peakOpen,
        peakOpen - rssBefore);

    t.restart();
    // Touches one cell per row, rotating through the columns, so every row is fetched.
    // cachedRowCount then shows how many rows the data set keeps afterwards.
    for (int r = 0; r < model.rowCount(); ++r) model.data(model.index(r, r % model.columnCount()));
    std::printf("  scrolling through all rows: %.1f ms, peak %ld kB (+%ld kB), rows held %d\n", ms(t),
        procStatusKb("VmHWM:"), procStatusKb("VmHWM:") - rssBefore, ds.cachedRowCount());

    t.restart();
    // Each sort is followed by reading cell (0, 0), so the time includes producing the first
    // sorted row.
    ds.setSort("KTZRPNSwitchMoment1", Qt::AscendingOrder);
    model.data(model.index(0, 0));
    std::printf("  sort by a stored column: %.1f ms\n", ms(t));
    t.restart();
    ds.setSort("KTZRPNSwitchSwNum7Priv1", Qt::DescendingOrder);
    model.data(model.index(0, 0));
    std::printf("  sort by a calculated counter: %.1f ms\n", ms(t));
}

// Reads the rows that benchGrid wrote; it therefore runs only after it. Time0 = 0 and Time1 =
// 100000 take in all their times, which lie between 45000 and about 45069.
void benchTrend(DatabaseConnection &db, const DeviceTableNames &names)
{
    const int n = 100000;
    DataSet ds(db);
    ds.setStatement(trendSelectStatement(Journal::Switchings, names.SwitchRecsArchiveTableName));
    ds.setParam("Time0", 0.0);
    ds.setParam("Time1", 100000.0);
    ds.open();
    LineChart chart;
    chart.resize(1200, 700);
    // The chart is shown, offscreen under the default platform, so that processEvents below has a
    // paint to run.
    chart.show();
    chart.addSeries("Момент на валу привода 2, Н/м", Qt::red);
    chart.setBottomLabelsDateTime(true);
    chart.setBottomLabelAngle(90);
    QElapsedTimer t;
    t.start();
    chart.loadSeries(0, ds, "KTZRPNSwitchRecordDateTime", "KTZRPNSwitchMoment1");
    const double loadMs = ms(t);
    t.restart();
    chart.layoutChart();
    // Runs the pending paint, so drawMs covers drawing as well as layout.
    QApplication::processEvents();
    const double drawMs = ms(t);
    std::printf("draw %d trend points: read from the database %.1f ms, layout and draw %.1f ms "
                "(target < 300 ms); points=%d\n",
        n, loadMs, drawMs, chart.series(0).count());
    t.restart();
    // Zooms to the first half of the current bottom-axis range.
    chart.setAxisRange(ChartAxis::Bottom, chart.axisMin(ChartAxis::Bottom),
        (chart.axisMin(ChartAxis::Bottom) + chart.axisMax(ChartAxis::Bottom)) / 2);
    // rpImmediateRefresh repaints synchronously, so the timer stops after the redraw itself.
    chart.replot(QCustomPlot::rpImmediateRefresh);
    std::printf("  redraw after a zoom: %.1f ms\n", ms(t));
}

}  // namespace

int main(int argc, char **argv)
{
    // Defaults to the offscreen platform so the benchmark needs no display; a platform already set
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the database is opened, so that anything reading ORB_KTZRPN_HOME sees the
    // temporary directory.
    qputenv("ORB_KTZRPN_HOME", dir.path().toLocal8Bit());
    DatabaseConnection db;
    const auto r = db.openWorking(dir.path());
    if (!r.ok) {
        std::printf("cannot open the database: %s\n", qPrintable(r.error));
        return 1;
    }
    // Creates or finds the tables of device 12255420; each part receives their names.
    const auto tables = ensureDeviceTables(db, 12255420u);
    // Optional argument: "store" or "grid" to run one part only (the trend needs the grid's rows).
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == "store") benchStoring(db, tables.names);
    if (only.isEmpty() || only == "grid") {
        benchGrid(db, tables.names);
        benchTrend(db, tables.names);
    }
    return 0;
}
