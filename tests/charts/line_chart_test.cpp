/*
 * Tests LineChart and its series. Points are kept in ascending x. Automatic axes fit the data
 * after layout, and a manual range turns the automatic one off. Pixel and data values convert both
 * ways, and date-time tick labels depend on the span shown. The chart's mouse signals carry
 * button, modifiers and position. Titles, marks, points and the active series are checked, as are
 * the zoom cursors and tool icons, and loading a series from an open DataSet.
 */
#include "charts/chart_cursors.h"
#include "charts/line_chart.h"
#include "common/datetime_days.h"
#include "database/data_set.h"
#include "tests/database/db_fixture.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// Each test gets an 800 by 500 chart, shown, with one red series.
class Chart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chart.resize(800, 500);
        chart.show();
        series = chart.addSeries("I_1", Qt::red);
    }

    LineChart chart;
    // Starts as an empty handle; SetUp replaces it with the handle of the chart's first series.
    LineSeries series {nullptr};
};

}  // namespace

TEST_F(Chart, PointsStayAscendingAndKeepTheirValues)
{
    // Points go in as x 3, 1, 2 and read back as 1, 2, 3 with each y still beside its own x.
    series.addPoint(3, 30, Qt::red);
    series.addPoint(1, 10, Qt::red);
    series.addPoint(2, 20, Qt::red);
    ASSERT_EQ(series.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(series.x(i), i + 1);
        EXPECT_EQ(series.y(i), (i + 1) * 10);
    }
    EXPECT_EQ(series.color(), QColor(Qt::red));
    series.clear();
    EXPECT_EQ(series.count(), 0);
}

TEST_F(Chart, AutomaticAxesAreReadableAfterLayout)
{
    QVector<double> x, y;
    // 2000 points with x from 0 to 9.995 and y from -20 to 79. The automatic axes are expected to
    // end exactly at these extremes, with no margin added.
    for (int k = 0; k < 2000; ++k) {
        x << k * 0.005;
        y << (k % 100) - 20.0;
    }
    series.setPoints(x, y);
    chart.setAxisAutomatic(ChartAxis::Bottom, true);
    chart.setAxisAutomatic(ChartAxis::Left, true);
    chart.layoutChart();
    EXPECT_DOUBLE_EQ(chart.axisMin(ChartAxis::Bottom), 0.0);
    EXPECT_DOUBLE_EQ(chart.axisMax(ChartAxis::Bottom), 9.995);
    EXPECT_DOUBLE_EQ(chart.axisMin(ChartAxis::Left), -20.0);
    EXPECT_DOUBLE_EQ(chart.axisMax(ChartAxis::Left), 79.0);

    // Manual range: what is set is what is read, layout leaves it alone.
    chart.setAxisRange(ChartAxis::Left, -2, 2);
    // Setting a range switches the axis to manual, so the layout that follows keeps -2 and 2.
    EXPECT_FALSE(chart.axisAutomatic(ChartAxis::Left));
    chart.layoutChart();
    EXPECT_EQ(chart.axisMin(ChartAxis::Left), -2);
    EXPECT_EQ(chart.axisMax(ChartAxis::Left), 2);
}

TEST_F(Chart, SinglePointAndEmptySeriesGetADefinedRange)
{
    // With no points the bottom axis still gets a range of nonzero width.
    chart.layoutChart();
    EXPECT_LT(chart.axisMin(ChartAxis::Bottom), chart.axisMax(ChartAxis::Bottom));
    // A single point gets a range on each axis that contains it strictly inside.
    series.addPoint(45000.5, 7);
    chart.layoutChart();
    EXPECT_LT(chart.axisMin(ChartAxis::Bottom), 45000.5);
    EXPECT_GT(chart.axisMax(ChartAxis::Bottom), 45000.5);
    EXPECT_LT(chart.axisMin(ChartAxis::Left), 7);
    EXPECT_GT(chart.axisMax(ChartAxis::Left), 7);
}

TEST_F(Chart, PixelsAndDataValuesConvertBothWays)
{
    chart.setAxisRange(ChartAxis::Bottom, 100, 200);
    chart.setAxisRange(ChartAxis::Left, -50, 50);
    chart.layoutChart();
    // Round trips through pixels return the value within 1e-9, and screen y runs against the data.
    for (double x : {100.0, 137.5, 200.0}) EXPECT_NEAR(chart.xFromPixel(chart.pixelFromX(x)), x, 1e-9);
    for (double y : {-50.0, 0.0, 12.25}) EXPECT_NEAR(chart.yFromPixel(chart.pixelFromY(y)), y, 1e-9);
    EXPECT_LT(chart.pixelFromX(100), chart.pixelFromX(200));
    EXPECT_GT(chart.pixelFromY(-50), chart.pixelFromY(50));  // screen Y grows downwards
}

TEST_F(Chart, DateTimeLabelsShowTheStoredFields)
{
    // The test relies on this day being a daylight-saving change in Europe.
    const double t0 = DateTimeDays::encode(2011, 3, 27, 0, 0, 0, 0);  // a daylight-saving day in Europe
    series.setPoints({t0, t0 + 1}, {1, 2});
    chart.setBottomLabelsDateTime(true, "dd.MM.yyyy hh:mm");
    chart.setBottomLabelAngle(90);
    chart.setAxisAutomatic(ChartAxis::Bottom, true);
    chart.layoutChart();
    const QVector<double> ticks = chart.xAxis->tickVector();
    const QVector<QString> labels = chart.xAxis->tickVectorLabels();
    ASSERT_FALSE(ticks.isEmpty());
    // Each label must equal DateTimeDays::format of its tick value, so labels follow the stored
    // day count directly.
    for (int i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(labels[i], DateTimeDays::format(ticks[i], "dd.MM.yyyy hh:mm"));
    EXPECT_TRUE(labels.contains("27.03.2011 00:00") || labels.contains("27.03.2011 12:00"));
    EXPECT_EQ(chart.xAxis->tickLabelRotation(), 90);

    // With date-time labels off, the first label must not look like a date and time, having both
    // '.' and ':'.
    chart.setBottomLabelsDateTime(false);
    chart.layoutChart();
    EXPECT_FALSE(chart.xAxis->tickVectorLabels().first().contains('.') &&
        chart.xAxis->tickVectorLabels().first().contains(':'));
}

// Every label names its day once the view covers several days: ticks of whole days show the
// date, shorter ticks over more than a day the date and time; within a day the given pattern.
TEST_F(Chart, TickLabelsCarryTheDateOverSeveralDays)
{
    // For a span in days and a given pattern, expected is the format every tick label must match.
    // Within a day the pattern is used, or "dd.MM.yyyy hh:mm" when it is empty. Over about three
    // days the date is put in front of the pattern, and from a week on only the date is shown.
    struct Case {
        const char *span;
        double days;
        const char *pattern;
        const char *expected;
    };
    const Case cases[] = {
        {"hour", 1.0 / 24, "h:mm", "h:mm"},
        {"hour", 1.0 / 24, "", "dd.MM.yyyy hh:mm"},
        {"day", 23.5 / 24, "h:mm", "h:mm"},
        {"day", 23.5 / 24, "", "dd.MM.yyyy hh:mm"},
        {"three days", 2.9, "h:mm", "dd.MM.yyyy h:mm"},
        {"week", 6.9, "h:mm", "dd.MM.yyyy"},
        {"week", 6.9, "", "dd.MM.yyyy"},
        {"month", 30.9, "h:mm", "dd.MM.yyyy"},
        {"month", 30.9, "", "dd.MM.yyyy"},
        {"two years", 730, "h:mm", "dd.MM.yyyy"},
        {"two years", 730, "", "dd.MM.yyyy"},
    };
    // The data starts ten minutes after midnight; the second point is at t0 plus the case's span.
    const double t0 = DateTimeDays::encode(2025, 1, 1, 0, 10, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.span) + " '" + c.pattern + "'");
        series.setPoints({t0, t0 + c.days}, {1, 2});
        chart.setBottomLabelsDateTime(true, c.pattern);
        chart.setAxisAutomatic(ChartAxis::Bottom, true);
        chart.layoutChart();
        const QVector<double> ticks = chart.xAxis->tickVector();
        const QVector<QString> labels = chart.xAxis->tickVectorLabels();
        ASSERT_GE(ticks.size(), 2);
        for (int i = 0; i < ticks.size(); ++i)
            EXPECT_EQ(labels[i], DateTimeDays::format(ticks[i], c.expected)) << labels[i].toStdString();
        // Building a set from the labels shows no two ticks share a label.
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size()) << "no two ticks alike";
    }
}

TEST_F(Chart, MouseEventsCarryButtonModifiersAndPosition)
{
    // In each signal's arguments, index 0 is the button or buttons, 1 the modifiers, and 2 the
    // position in the chart.
    QSignalSpy down(&chart, &LineChart::chartMouseDown);
    QSignalSpy move(&chart, &LineChart::chartMouseMove);
    QSignalSpy up(&chart, &LineChart::chartMouseUp);
    QTest::mousePress(&chart, Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 120));
    // The move is built by hand so that it carries the held left button in its button state.
    QMouseEvent moveEvent(QEvent::MouseMove, QPointF(150, 130), chart.mapToGlobal(QPointF(150, 130)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &moveEvent);
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, QPoint(150, 130));
    ASSERT_EQ(down.size(), 1);
    EXPECT_EQ(down[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(down[0][1].value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
    EXPECT_EQ(down[0][2].toPoint(), QPoint(100, 120));
    ASSERT_GE(move.size(), 1);
    EXPECT_TRUE(move.last()[0].value<Qt::MouseButtons>() & Qt::LeftButton);
    ASSERT_EQ(up.size(), 1);
    EXPECT_EQ(up[0][2].toPoint(), QPoint(150, 130));
}

TEST_F(Chart, TitlesMarksPointsAndActiveSeries)
{
    chart.setTitle("Температура блока КТЗ-РПН");
    EXPECT_EQ(chart.title(), "Температура блока КТЗ-РПН");
    series.setTitle("Температура блока КТЗ-РПН, °С");
    EXPECT_EQ(chart.activeSeries().title(), "Температура блока КТЗ-РПН, °С");
    series.setPointsVisible(true);
    series.setMarksVisible(true);
    EXPECT_TRUE(series.pointsVisible());
    EXPECT_TRUE(series.marksVisible());
    series.setPoints({1, 2, 3}, {5, 6, 7});
    chart.layoutChart();
    const QImage withMarks = chart.toPixmap(400, 300).toImage();
    series.setMarksVisible(false);
    const QImage withoutMarks = chart.toPixmap(400, 300).toImage();
    EXPECT_NE(withMarks, withoutMarks);  // the values are written at the points
    series.setPointsVisible(false);
    EXPECT_FALSE(series.pointsVisible());
    EXPECT_NE(chart.toPixmap(400, 300).toImage(), withoutMarks);  // the squares are gone
    // Adding a series and selecting index 1 makes it active; an index past the last series leaves
    // the choice unchanged.
    chart.addSeries("second", Qt::blue);
    chart.setActiveSeries(1);
    EXPECT_EQ(chart.activeSeries().title(), "second");
    chart.setActiveSeries(5);  // no such series: unchanged
    EXPECT_EQ(chart.activeSeries().title(), "second");
}

TEST_F(Chart, CursorsAreDistinctPictures)
{
    const QImage plus = zoomInCursor().pixmap().toImage();
    const QImage minus = zoomOutCursor().pixmap().toImage();
    const QImage horizontal = zoomHorizontalCursor().pixmap().toImage();
    // The zoom cursors are 32 by 32 pictures that differ from each other. chartCursorByName
    // returns the zoom-out picture for "MYCURSORMINUS" and an arrow for any other name.
    EXPECT_EQ(plus.size(), QSize(32, 32));
    EXPECT_NE(plus, minus);
    EXPECT_NE(plus, horizontal);
    EXPECT_NE(minus, horizontal);
    EXPECT_EQ(chartCursorByName("MYCURSORMINUS").pixmap().toImage(), minus);
    EXPECT_EQ(chartCursorByName("other").shape(), Qt::ArrowCursor);
    EXPECT_FALSE(chartToolIcon(ChartTool::Drag).isNull());
    EXPECT_FALSE(chartToolIcon(ChartTool::ShowAll).isNull());
}

class ChartFromDataSet : public DbFixture
{ };

TEST_F(ChartFromDataSet, SeriesTakesTwoFieldsNewestFirstRowsAscending)
{
    // The rows go in with ascending times; the query then returns them newest first.
    ASSERT_TRUE(db.execute("create table m (KTZRPNRecordNumber INT, KTZRPNRecordDateTime DATETIME, T INT)"));
    ASSERT_TRUE(db.execute("insert into m values (1, 45000.25, 5), (2, 45000.5, null), (3, 45000.75, -3)"));
    DataSet ds(db);
    ds.setStatement("select * from m order by KTZRPNRecordDateTime desc");
    ASSERT_TRUE(ds.open());
    LineChart chart;
    chart.addSeries();
    ASSERT_TRUE(chart.loadSeries(0, ds, "KTZRPNRecordDateTime", "T"));
    // s is taken before the reloads below and still shows their results, so a series handle reads
    // the chart's current points.
    const LineSeries s = chart.series(0);
    ASSERT_EQ(s.count(), 3);
    // Rows read newest first still give points in ascending x.
    EXPECT_EQ(s.x(0), 45000.25);
    EXPECT_EQ(s.y(0), 5);
    EXPECT_EQ(s.y(1), 0);  // null reads as 0
    EXPECT_EQ(s.x(2), 45000.75);
    // Loading again with the record number as x replaces the points.
    ASSERT_TRUE(chart.loadSeries(0, ds, "KTZRPNRecordNumber", "T"));
    EXPECT_EQ(s.x(0), 1);
    EXPECT_FALSE(chart.loadSeries(0, ds, "NoSuchField", "T"));
    ds.close();
    // A closed data set makes loading fail, and the series is left empty.
    EXPECT_FALSE(chart.loadSeries(0, ds, "KTZRPNRecordNumber", "T"));
    EXPECT_EQ(s.count(), 0);
}
