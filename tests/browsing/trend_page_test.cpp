/*
 * Tests the trend item tables and the trend page, which draws one chosen column of a journal
 * against time or record number. Each page gets its own DataSet and a Services set of callbacks: a
 * fixed clock, the connection, the device's table name, an error sink that collects messages, and
 * a batch flag the tests toggle. Tests drive the page through its child controls found by object
 * name, then check record counts, series points, left axis ranges, the readout and saved pictures.
 * The Trends suite runs on both database backends; the picture tests run only on the SQLite file.
 */
#include "browsing/trend_items.h"
#include "browsing/trend_page.h"
#include "charts/chart_readout.h"
#include "charts/chart_saving.h"
#include "charts/line_chart.h"
#include "common/datetime_days.h"
#include "database/data_set.h"
#include "database/device_tables.h"
#include "tests/support/db_backends.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

namespace {

// A Wednesday, so the current week of a named period starts on Monday 2026-03-16.
const QDateTime kNow(QDate(2026, 3, 18), QTime(10, 30));
// Measurements are stored at kDay + i/24, one per hour on 10 March; the readout later shows kDay +
// 1/24 as 10.03.2026 01:00:00.
const double kDay = 46091;  // 10.03.2026 as a day count

// A real working database (a file, or the server) with the device's tables, and the two trends
// over their own data sets.
class Trends : public DbBackendTest
{
protected:
    void SetUp() override
    {
        DbBackendTest::SetUp();
        // Creates the tables for device serial 12255420; the names kept here are used by every
        // insert and by the page's tableName service.
        const auto r = ensureDeviceTables(db, 12255420u);
        ASSERT_TRUE(r.ok);
        names = r.names;
    }

    // The page owns its DataSet through setParent, and the pages vector, the last member, is
    // destroyed before the connection of the base fixture, so no page outlives its database.
    TrendPage *page(Journal journal)
    {
        auto *ds = new DataSet(db);
        TrendPage::Services s;
        // Every callback is read at use: the same DataSet is handed out each time, the clock is
        // pinned to kNow, each error is stored as "caption: text", and batchActive follows the
        // batch field.
        s.query = [ds] { return ds; };
        s.database = [this] { return &db; };
        s.tableName = [this, journal] { return names.name(journal); };
        s.now = [] { return kNow; };
        s.error = [this](const QString &caption, const QString &text) { errors << caption + ": " + text; };
        s.batchActive = [this] { return batch; };
        auto *p = new TrendPage(journal, s);
        ds->setParent(p);
        // The chart gets a real on-screen size, which the pixel conversions and grabs of the
        // picture tests work on.
        p->resize(900, 600);
        p->show();
        pages.emplace_back(p);
        return p;
    }

    // Measurements numbered 1.. at kDay + i hours; the block temperature given per row.
    void addMeasurements(const QVector<QVariant> &block, double firstDay = kDay)
    {
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.prepare(db.sql("insert into " + quoteIdentifier(names.RecsArchiveTableName) +
            " (KTZRPNRecordNumber, KTZRPNRecordDateTime, KTZRPNBlockTemperature) values (?, ?, ?)")));
        for (int i = 0; i < block.size(); ++i) {
            // Record numbers 100, 99, … fall as time rises, so the record-number scale and the
            // time scale give opposite point orders.
            q.addBindValue(100 - i);  // numbers that fall as time rises
            q.addBindValue(firstDay + i / 24.0);
            q.addBindValue(block[i]);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }

    template<class T>
    T *control(TrendPage *p, const QString &name)
    {
        // Controls are found by object name, prefixed "KTZRPN" on the measurements page and
        // "KTZRPNSwitch" on the switchings page.
        return p->findChild<T *>(name);
    }
    void setInterval(TrendPage *p, const QString &prefix, QDate from, QDate to)
    {
        // The period combo is set to index 7 before the pickers, and the tests then see exactly
        // the rows between the two dates.
        control<QComboBox>(p, prefix + "DiagramRecordsChoosingComboBox")->setCurrentIndex(7);
        control<QDateEdit>(p, prefix + "DateTimePickerStartDiag")->setDate(from);
        control<QDateEdit>(p, prefix + "DateTimePickerEndDiag")->setDate(to);
    }
    // The left axis as {min, max}, to compare with AxisRange values.
    AxisRange left(TrendPage *p) const
    {
        return {p->chart()->axisMin(ChartAxis::Left), p->chart()->axisMax(ChartAxis::Left)};
    }

    DeviceTableNames names;
    QStringList errors;
    // Off by default, so each change of the controls redraws at once.
    bool batch = false;
    std::vector<std::unique_ptr<TrendPage>> pages;
};

// What is drawn of points already read does not depend on the database: the file alone.
class TrendPictures : public Trends
{ };

}  // namespace

TEST(TrendItems, ComboItemsTitlesAndUnitsInTheirOrder)
{
    // Switching items are 32 single quantities followed by 50 counters for each of 3 drives: index
    // 32 + (drive − 1) × 50 + (counter − 1), e.g. counter 2 of drive 2 is 32 + 50 + 1 = 83 and
    // counter 50 of drive 3 is 181.
    ASSERT_EQ(trendItems(Journal::Measurements).size(), 11);
    ASSERT_EQ(trendItems(Journal::Switchings).size(), 182);
    struct Row {
        Journal journal;
        int index;
        const char *text, *seriesTitle, *column;
    };
    const Row rows[] = {
        {Journal::Measurements, 0, "Температура блока КТЗ-РПН", "Температура блока КТЗ-РПН, °С",
            "KTZRPNBlockTemperature"},
        {Journal::Measurements, 4, "Ток через обмотку фазы C", "Ток через обмотку фазы C, А",
            "KTZRPNObmCurrent2"},
        {Journal::Measurements, 6, "Температура в шкафу привода 1", "Температура в шкафу привода 1, °С",
            "KTZRPNShkafTemperature0"},
        {Journal::Measurements, 10, "Температура в шкафу привода 3", "Температура в шкафу привода 3, °С",
            "KTZRPNShkafTemperature2"},
        {Journal::Switchings, 7, "Температура масла в баке привода 2",
            "Температура масла в баке привода 2, °С", "KTZRPNSwitchOilTemperature1"},
        {Journal::Switchings, 11, "Коммутационный износ фазы А", "Коммутационный износ фазы А, %",
            "KTZRPNSwitchCommResource0"},
        {Journal::Switchings, 14, "Номер отпайки привода 1", "Номер отпайки привода 1",
            "KTZRPNSwitchRpnNumber0"},
        {Journal::Switchings, 22, "Общее число переключений привода 3", "Общее число переключений привода 3",
            "KTZRPNSwitchSwFullNumber2"},
        {Journal::Switchings, 27, "Момент на валу привода 2", "Момент на валу привода 2, Н/м",
            "KTZRPNSwitchMoment1"},
        {Journal::Switchings, 31, "Длительность переключения привода 3",
            "Длительность переключения привода 3, сек", "KTZRPNSwitchTime2"},
        {Journal::Switchings, 32, "Число переключений 1 привода 1", "Число переключений 1 привода 1",
            "KTZRPNSwitchSwNum1Priv0"},
        {Journal::Switchings, 83, "Число переключений 2 привода 2", "Число переключений 2 привода 2",
            "KTZRPNSwitchSwNum2Priv1"},
        {Journal::Switchings, 181, "Число переключений 50 привода 3", "Число переключений 50 привода 3",
            "KTZRPNSwitchSwNum50Priv2"},
    };
    for (const Row &r : rows) {
        const TrendItem &item = trendItems(r.journal).at(r.index);
        EXPECT_EQ(item.text, QString::fromUtf8(r.text)) << r.index;
        EXPECT_EQ(item.seriesTitle(), QString::fromUtf8(r.seriesTitle)) << r.index;
        EXPECT_EQ(item.column, QString::fromLatin1(r.column)) << r.index;
    }
}

TEST(TrendItems, LeftAxisRules)
{
    // No points give -10..10; a flat line gets ten either side; otherwise the margin is 5% of the
    // span: 0..100 gives span 100 and margin 5, so -5..105.
    EXPECT_EQ(trendLeftRange({}), (AxisRange {-10, 10}));
    EXPECT_EQ(trendLeftRange({25, 25, 25}), (AxisRange {15, 35}));
    EXPECT_EQ(trendLeftRange({0, 100, 40}), (AxisRange {-5, 105}));
}

// An interval in 2025 holds neither row: nothing is drawn, the axis falls back to -10..10, and
// zoom-plus reports one error and stays unchecked.
TEST_P(Trends, AnEmptyPeriodDrawsNothingAndTheToolsSaySo)
{
    addMeasurements({20, 21});
    TrendPage *p = page(Journal::Measurements);
    setInterval(p, "KTZRPN", QDate(2025, 1, 1), QDate(2025, 1, 2));
    EXPECT_EQ(p->recordCount(), 0);
    EXPECT_EQ(p->chart()->series(0).count(), 0);
    EXPECT_EQ(left(p), (AxisRange {-10, 10}));
    control<QToolButton>(p, "TrendZoomPlusSpeedButton")->click();
    EXPECT_EQ(errors, QStringList {"Ошибка: Нет точек для отображения!"});
    EXPECT_FALSE(control<QToolButton>(p, "TrendZoomPlusSpeedButton")->isChecked());
}

// Three 25s on 10 March, then 10 and 30 on 12 March; widening the end to the 12th gives five
// points with span 20, margin 1, so 9..31, and the full view runs from the first point to the last
// at kDay + 2 + 1/24.
TEST_P(Trends, TitlesAxesAndTheFullViewOfADrawnTrend)
{
    addMeasurements({25, 25, 25});
    addMeasurements({10, 30}, kDay + 2);
    TrendPage *p = page(Journal::Measurements);
    setInterval(p, "KTZRPN", QDate(2026, 3, 10), QDate(2026, 3, 10));
    // A constant quantity: a flat line with ten either side.
    EXPECT_EQ(p->recordCount(), 3);
    EXPECT_EQ(left(p), (AxisRange {15, 35}));
    EXPECT_EQ(p->chart()->title(), "Температура блока КТЗ-РПН");
    EXPECT_EQ(p->chart()->series(0).title(), "Температура блока КТЗ-РПН, °С");
    // Oldest first, at the record times.
    LineSeries s = p->chart()->series(0);
    EXPECT_DOUBLE_EQ(s.x(0), kDay);
    EXPECT_DOUBLE_EQ(s.x(2), kDay + 2 / 24.0);

    control<QDateEdit>(p, "KTZRPNDateTimePickerEndDiag")->setDate(QDate(2026, 3, 12));
    EXPECT_EQ(p->recordCount(), 5);
    EXPECT_EQ(left(p), (AxisRange {9, 31}));
    const ChartView full = p->navigation().state().fullView();
    EXPECT_EQ(full.y, left(p));
    EXPECT_DOUBLE_EQ(full.x.min, kDay);
    EXPECT_DOUBLE_EQ(full.x.max, kDay + 2 + 1 / 24.0);

    control<QComboBox>(p, "KTZRPNDiagramsChooseComboBox")->setCurrentIndex(2);
    EXPECT_EQ(p->chart()->series(0).title(), "Ток через обмотку фазы А, А");
    // Item 2 reads a column no row fills, so all points are zero, and a flat zero line gets
    // -10..10.
    EXPECT_EQ(left(p), (AxisRange {-10, 10}));  // the column is null throughout: zeros
}

// In time mode the labels box is checked but disabled; the record-number scale enables it, and
// going back to time mode disables it again.
TEST_P(Trends, TheTimeScaleBoxSwitchesBetweenTimesAndRecordNumbers)
{
    addMeasurements({1, 2, 3});
    TrendPage *p = page(Journal::Measurements);
    setInterval(p, "KTZRPN", QDate(2026, 3, 10), QDate(2026, 3, 10));
    auto *mode = control<QCheckBox>(p, "KTZRPNCheckDateTimeModeCheckBox");
    auto *labels = control<QCheckBox>(p, "KTZRPNCheckDateTimeValuesCheckBox");
    EXPECT_TRUE(mode->isChecked());
    EXPECT_TRUE(labels->isChecked());
    EXPECT_FALSE(labels->isEnabled());

    mode->click();
    EXPECT_TRUE(labels->isChecked());
    EXPECT_TRUE(labels->isEnabled());
    LineSeries s = p->chart()->series(0);
    ASSERT_EQ(s.count(), 3);
    // Record numbers ascending: number 98 is the newest record (value 3).
    EXPECT_EQ(s.x(0), 98);
    EXPECT_EQ(s.y(0), 3);
    EXPECT_EQ(s.x(2), 100);
    EXPECT_EQ(p->navigation().state().fullView().x, (AxisRange {98, 100}));

    mode->click();
    EXPECT_TRUE(labels->isChecked());
    EXPECT_FALSE(labels->isEnabled());
    EXPECT_DOUBLE_EQ(p->chart()->series(0).x(0), kDay);
}

// The third field of a drive's counter text is read only when a ";" follows it: "3;0;12;" gives
// 12, "4;1;12" gives 0, "5;2;13;" gives 13.
TEST_P(Trends, SwitchCounterItemsReadTheirDrivesCounterText)
{
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.prepare(db.sql("insert into " + quoteIdentifier(names.SwitchRecsArchiveTableName) +
        " (KTZRPNSwitchRecordNumber, KTZRPNSwitchRecordDateTime, KTZRPNSwitchSwNumberStr1) values (?, ?, "
        "?)")));
    const char *texts[] = {"3;0;12;", "4;1;12", "5;2;13;"};
    for (int i = 0; i < 3; ++i) {
        for (const QVariant &v : {QVariant(i + 1), QVariant(kDay + i / 24.0), QVariant(texts[i])})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    TrendPage *p = page(Journal::Switchings);
    setInterval(p, "KTZRPNSwitch", QDate(2026, 3, 10), QDate(2026, 3, 10));
    control<QComboBox>(p, "KTZRPNSwitchDiagramsChooseComboBox")
        ->setCurrentIndex(32 + 50 + 2);  // counter 3, drive 2
    LineSeries s = p->chart()->series(0);
    ASSERT_EQ(s.count(), 3);
    EXPECT_EQ(s.y(0), 12);
    EXPECT_EQ(s.y(1), 0);  // no ";" after it
    EXPECT_EQ(s.y(2), 13);
    EXPECT_EQ(p->chart()->title(), "Число переключений 3 привода 2");
}

// enter switches to the whole table: the pickers show the oldest record's day, kDay − 40 (29
// January), and the newest (10 March), with the end picker disabled.
TEST_P(Trends, EnteringTheSubPageShowsTheWholeTable)
{
    addMeasurements({5, 6});
    addMeasurements({7}, kDay - 40);
    TrendPage *p = page(Journal::Measurements);
    p->enter();
    EXPECT_EQ(control<QComboBox>(p, "KTZRPNDiagramRecordsChoosingComboBox")->currentText(), "За все время");
    EXPECT_EQ(control<QDateEdit>(p, "KTZRPNDateTimePickerStartDiag")->date(), QDate(2026, 1, 29));
    EXPECT_EQ(control<QDateEdit>(p, "KTZRPNDateTimePickerEndDiag")->date(), QDate(2026, 3, 10));
    EXPECT_FALSE(control<QDateEdit>(p, "KTZRPNDateTimePickerEndDiag")->isEnabled());
    EXPECT_EQ(p->recordCount(), 3);
    // The oldest record was stored last: the points still run oldest first.
    LineSeries s = p->chart()->series(0);
    ASSERT_EQ(s.count(), 3);
    // The row inserted last is the oldest, yet it is drawn first: points follow the record time,
    // not the insertion order.
    EXPECT_EQ(QVector<double>({s.y(0), s.y(1), s.y(2)}), QVector<double>({7, 5, 6}));
    EXPECT_DOUBLE_EQ(s.x(0), kDay - 40);
    EXPECT_DOUBLE_EQ(s.x(2), kDay + 1 / 24.0);
    // A named period: the current week of a Wednesday starts on Monday.
    control<QComboBox>(p, "KTZRPNDiagramRecordsChoosingComboBox")->setCurrentIndex(2);
    EXPECT_EQ(control<QDateEdit>(p, "KTZRPNDateTimePickerStartDiag")->date(), QDate(2026, 3, 16));
    EXPECT_EQ(p->recordCount(), 0);
}

// While a batch is active a period change only moves the pickers; the drawn trend stays until
// resetPeriod is called after the batch.
TEST_P(Trends, APeriodChangeDuringABatchSetsThePickersButDrawsNothing)
{
    addMeasurements({5, 6});
    addMeasurements({7}, kDay - 40);
    TrendPage *p = page(Journal::Measurements);
    setInterval(p, "KTZRPN", QDate(2026, 3, 10), QDate(2026, 3, 10));
    ASSERT_EQ(p->recordCount(), 2);

    batch = true;
    control<QComboBox>(p, "KTZRPNDiagramRecordsChoosingComboBox")->setCurrentIndex(6);
    EXPECT_EQ(control<QDateEdit>(p, "KTZRPNDateTimePickerStartDiag")->date(), QDate(2026, 1, 29));
    EXPECT_FALSE(control<QDateEdit>(p, "KTZRPNDateTimePickerStartDiag")->isEnabled());
    EXPECT_EQ(p->recordCount(), 2);  // the trend of the interval stays until the next change
    EXPECT_EQ(p->chart()->series(0).count(), 2);

    // The batch over, applying the period (its combo unchanged) draws the whole table.
    batch = false;
    p->resetPeriod();
    EXPECT_EQ(p->recordCount(), 3);
    EXPECT_EQ(p->chart()->series(0).count(), 3);
}

// Dropping the table makes the next read fail: exactly one error is reported and the count falls
// to zero rather than an empty trend being shown as data.
TEST_P(Trends, ATableThatCannotBeReadIsReportedNotDrawnEmpty)
{
    addMeasurements({20, 40});
    TrendPage *p = page(Journal::Measurements);
    setInterval(p, "KTZRPN", QDate(2026, 3, 10), QDate(2026, 3, 10));
    ASSERT_EQ(p->recordCount(), 2);
    ASSERT_TRUE(db.execute("drop table " + quoteIdentifier(names.RecsArchiveTableName)));
    errors.clear();
    control<QComboBox>(p, "KTZRPNDiagramsChooseComboBox")->setCurrentIndex(1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Ошибка: ")) << errors[0].toStdString();
    EXPECT_EQ(p->recordCount(), 0);
    // The failed read leaves the connection usable: the table made again draws.
    ASSERT_TRUE(ensureDeviceTables(db, names).ok);
    addMeasurements({30});
    control<QComboBox>(p, "KTZRPNDiagramsChooseComboBox")->setCurrentIndex(0);
    EXPECT_EQ(errors.size(), 1) << errors.last().toStdString();
    EXPECT_EQ(p->recordCount(), 1);
}

TEST_P(TrendPictures, ReadoutShowsThePointUnderThePointer)
{
    addMeasurements({20, 40});
    TrendPage *p = page(Journal::Measurements);
    setInterval(p, "KTZRPN", QDate(2026, 3, 10), QDate(2026, 3, 10));
    ChartReadout *readout = p->chart()->findChild<ChartReadout *>();
    ASSERT_NE(readout, nullptr);
    LineChart *chart = p->chart();
    // The pointer is placed at 0.9 of an hour, between the two points; the readout must snap to
    // the nearest, at one hour with value 40.
    const QPoint near(int(chart->pixelFromX(kDay + 0.9 / 24)), int(chart->pixelFromY(30)));
    // The marker is drawn around the point, on the picture the widget shows.
    const QPoint point(int(chart->pixelFromX(kDay + 1 / 24.0)), int(chart->pixelFromY(40)));
    const auto markerDrawn = [&] {
        const QImage picture = chart->grab().toImage();
        // The marker is looked for as strongly blue pixels within 6 pixels of the point on a fresh
        // grab of the chart.
        for (int dx = -6; dx <= 6; ++dx)
            for (int dy = -6; dy <= 6; ++dy)
                if (const QColor c = picture.pixelColor(point + QPoint(dx, dy));
                    c.blue() > 200 && c.red() < 120 && c.green() < 120)
                    return true;
        return false;
    };
    EXPECT_FALSE(markerDrawn());
    readout->showAt(near);
    ASSERT_TRUE(readout->isShown());
    EXPECT_EQ(readout->text(), "10.03.2026 01:00:00\n40");
    EXPECT_TRUE(markerDrawn());
    readout->showAt(QPoint(1, 1));  // outside the plot
    EXPECT_FALSE(readout->isShown());
    EXPECT_FALSE(markerDrawn());
    // Zoomed so that the nearest point lies above the view: nothing to read out.
    chart->setAxisRange(ChartAxis::Left, 10, 30);
    chart->replot();
    readout->showAt(QPoint(int(chart->pixelFromX(kDay + 0.9 / 24)), int(chart->pixelFromY(25))));
    EXPECT_FALSE(readout->isShown());
}

TEST_P(TrendPictures, SavesThePictureAsPngAndSvg)
{
    addMeasurements({20, 40, 30});
    TrendPage *p = page(Journal::Measurements);
    setInterval(p, "KTZRPN", QDate(2026, 3, 10), QDate(2026, 3, 10));
    // The PNG must match the chart's size, the SVG must hold an svg element with a line, and
    // saving into a directory that does not exist must fail.
    ASSERT_TRUE(saveChartPng(p->chart(), path("trend.png")));
    QImage png(path("trend.png"));
    EXPECT_EQ(png.size(), p->chart()->size());
    ASSERT_TRUE(saveChartSvg(p->chart(), path("trend.svg")));
    QFile svg(path("trend.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("polyline") || text.contains("path"));
    EXPECT_FALSE(saveChartPng(p->chart(), path("missing/dir/trend.png")));
}

// Trends runs on both backends; TrendPictures only on the SQLite file, since drawing points
// already read does not depend on the database.
KTZRPN_ON_BOTH_DATABASES(Trends);
INSTANTIATE_TEST_SUITE_P(File, TrendPictures, ::testing::Values(DbBackend::Sqlite), dbBackendName);
