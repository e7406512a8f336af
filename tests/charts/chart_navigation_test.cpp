/*
 * Tests the five tool buttons of ChartNavigation on a LineChart. The fixture gives it three
 * callbacks: whether there are points, a redraw, and a message, and it counts draws and messages.
 * Mouse presses, drags and releases are sent to the chart at data positions. The tests check
 * button names, that tools exclude each other, zooming in and back out to the full view, panning,
 * showing everything, and what happens when there is nothing to navigate or the points disappear
 * while a tool is on.
 */
#include "charts/chart_navigation.h"
#include "charts/line_chart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

namespace {

// A chart of 200 points whose drawing follows the owning pages: reset, fill, lay out, store.
class Navigation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chart.resize(800, 500);
        chart.addSeries("I_1", Qt::red);
        // The callbacks are, in order: the points test (reads hasPoints), the redraw (draw), and
        // the message (counts into messages).
        nav = new ChartNavigation(&chart, "Oscillogram", kOscillogramZoomLimit,
            {[this] { return hasPoints; }, [this] { draw(); }, [this] { ++messages; }});
        // Reparenting puts the buttons into the shown chart widget, so Qt deletes them along with
        // it.
        for (QToolButton *b : nav->buttons()) b->setParent(&chart);
        chart.show();
        // This first draw stores the full view that the tests compare against.
        draw();
    }

    // Mirrors a page's redraw. The zoom state is reset first, then the points are set and the axes
    // recomputed, and the full view is stored only last, once the automatic axes have their final
    // ranges. The points run x 0 to 9.95 in steps of 0.05 and y from -10 to 29. With hasPoints
    // false the series is emptied.
    void draw()
    {
        ++draws;
        nav->reset();
        QVector<double> x, y;
        for (int k = 0; hasPoints && k < 200; ++k) {
            x << k * 0.05;
            y << (k % 40) - 10.0;
        }
        chart.series(0).setPoints(x, y);
        chart.setAxisAutomatic(ChartAxis::Bottom, true);
        chart.setAxisAutomatic(ChartAxis::Left, true);
        nav->storeFullView();
    }

    // Converts a data point to chart pixels, rounded to whole pixels, so positions from it are
    // exact only to a pixel.
    QPoint at(double x, double y) const
    {
        return QPoint(qRound(chart.pixelFromX(x)), qRound(chart.pixelFromY(y)));
    }
    void press(const QPoint &p) { QTest::mousePress(&chart, Qt::LeftButton, {}, p); }
    void release(const QPoint &p) { QTest::mouseRelease(&chart, Qt::LeftButton, {}, p); }
    void click(const QPoint &p)
    {
        press(p);
        release(p);
    }
    // Sends the move by hand with NoButton as the event's button and the left button held in its
    // button state, as a drag produces.
    void dragTo(const QPoint &p)
    {
        QMouseEvent move(QEvent::MouseMove, p, chart.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&chart, &move);
    }
    void choose(ChartTool t) { nav->button(t)->click(); }
    bool down(ChartTool t) const { return nav->button(t)->isChecked(); }

    LineChart chart;
    ChartNavigation *nav = nullptr;
    bool hasPoints = true;
    int draws = 0;
    int messages = 0;
};

}  // namespace

TEST_F(Navigation, ButtonsAreNamedByThePrefixAndStartUp)
{
    const QStringList names {"OscillogramDragSpeedButton", "OscillogramZoomPlusSpeedButton",
        "OscillogramZoomPlusHorizonSpeedButton", "OscillogramZoomMinusSpeedButton",
        "OscillogramZoomAllSpeedButton"};
    QStringList seen;
    for (QToolButton *b : nav->buttons()) {
        seen << b->objectName();
        EXPECT_FALSE(b->isChecked());
    }
    // The names are the prefix given to the constructor followed by each tool's suffix, in button
    // order.
    EXPECT_EQ(seen, names);
    EXPECT_EQ(nav->state().mode(), ZoomMode::None);
}

TEST_F(Navigation, ToolsWithNothingToNavigateShowTheMessageAndStayUp)
{
    hasPoints = false;
    // After this redraw the chart has no points, so each tool only shows the message and its
    // button stays up.
    draw();
    for (ChartTool t : {ChartTool::Drag, ChartTool::ZoomIn, ChartTool::ZoomInHorizontal, ChartTool::ZoomOut,
             ChartTool::ShowAll}) {
        const int before = messages;
        choose(t);
        EXPECT_EQ(messages, before + 1);
        EXPECT_FALSE(down(t));
        EXPECT_EQ(nav->state().mode(), ZoomMode::None);
    }
}

TEST_F(Navigation, ToolsAreExclusiveOnceChosen)
{
    choose(ChartTool::ZoomIn);
    choose(ChartTool::Drag);
    EXPECT_TRUE(down(ChartTool::Drag));
    EXPECT_FALSE(down(ChartTool::ZoomIn));
    choose(ChartTool::Drag);  // a second click keeps it down
    EXPECT_TRUE(down(ChartTool::Drag));
    EXPECT_EQ(nav->state().mode(), ZoomMode::Drag);
}

TEST_F(Navigation, ZoomInThenOutBackToTheFullViewRedrawsAndRaisesTheButtons)
{
    const ChartView full = nav->state().fullView();
    choose(ChartTool::ZoomIn);
    click(at(5, 10));
    const ChartView zoomed = nav->shownView();
    // One zoom-in click halves the width of both axes and stays inside the full view.
    EXPECT_NEAR(zoomed.x.width(), full.x.width() / 2, 1e-9);
    EXPECT_NEAR(zoomed.y.width(), full.y.width() / 2, 1e-9);
    EXPECT_TRUE(full.contains(zoomed));

    choose(ChartTool::ZoomOut);
    const int drawsBefore = draws;
    // Zoom-out clicks continue until the mode drops back to None. Reaching the full view costs
    // exactly one redraw, and the button comes back up.
    for (int k = 0; k < 5 && nav->state().mode() == ZoomMode::ZoomOut; ++k) click(at(5, 10));
    EXPECT_EQ(draws, drawsBefore + 1);
    EXPECT_EQ(nav->state().mode(), ZoomMode::None);
    EXPECT_FALSE(down(ChartTool::ZoomOut));
    EXPECT_EQ(nav->shownView(), full);
}

TEST_F(Navigation, DragPansAndAMouseUpInDragModeChangesNothing)
{
    const ChartView full = nav->state().fullView();
    choose(ChartTool::ZoomInHorizontal);
    click(at(5, 10));
    choose(ChartTool::Drag);
    const ChartView before = nav->shownView();
    press(at(5, 10));
    dragTo(at(4, 10));  // pulled right: the view moves 1 to the right
    const ChartView dragged = nav->shownView();
    // The tolerance absorbs the pixel rounding in at(); the left axis cannot move because it is
    // already at its full range.
    EXPECT_NEAR(dragged.x.min, before.x.min + 1, 0.05);
    EXPECT_EQ(dragged.y, before.y);  // the left axis is at its full view: no room to pan
    EXPECT_TRUE(full.contains(dragged));
    // The release is away from the press point, yet the dragged view stays.
    release(at(1, 0));
    EXPECT_EQ(nav->shownView(), dragged);
}

TEST_F(Navigation, ShowAllRestoresTheFullViewExactly)
{
    const ChartView full = nav->state().fullView();
    choose(ChartTool::ZoomIn);
    click(at(2, 0));
    click(at(3, 5));
    ASSERT_NE(nav->shownView(), full);
    choose(ChartTool::ShowAll);
    EXPECT_EQ(nav->shownView(), full);
    EXPECT_EQ(nav->state().fullView(), full);
    // Unlike zoom-out, ShowAll stays the mode with its button down, and later clicks change
    // nothing.
    EXPECT_EQ(nav->state().mode(), ZoomMode::ShowAll);
    EXPECT_TRUE(down(ChartTool::ShowAll));
    click(at(3, 5));  // mouse actions do nothing now
    EXPECT_EQ(nav->shownView(), full);
}

TEST_F(Navigation, APointLostWhileAToolIsOnRedrawsWithoutAMessage)
{
    choose(ChartTool::ZoomIn);
    // The points disappear after the tool is chosen. The next click then redraws and leaves the
    // tool, with no message, unlike choosing a tool with nothing to navigate.
    hasPoints = false;
    const int drawsBefore = draws;
    click(at(5, 10));
    EXPECT_GT(draws, drawsBefore);
    EXPECT_EQ(nav->state().mode(), ZoomMode::None);
    EXPECT_EQ(messages, 0);
}
