#include "charts/chart_zoom_state.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const ChartView kFull {{0, 100}, {-10, 10}};

ChartZoomState stateIn(ZoomMode mode, double limit = kTrendZoomLimit)
{
    ChartZoomState s(limit);
    s.setFullView(kFull);
    s.setMode(mode);
    return s;
}

}  // namespace

TEST(ChartZoomState, ZoomInNearTheLeftEdgeStartsAtTheFullMinimumWithHalfTheWidth)
{
    for (ZoomMode mode : {ZoomMode::ZoomIn, ZoomMode::ZoomInHorizontal}) {
        ChartZoomState s = stateIn(mode);
        s.mouseDown(3, 9);
        const ViewChange c = s.mouseUp(3, 9, kFull);
        ASSERT_EQ(c.kind, ViewChange::Apply);
        EXPECT_EQ(c.view.x, (AxisRange {0, 50}));
        // Both-axis zoom also meets the top edge; the horizontal one leaves the left axis.
        EXPECT_EQ(c.view.y, (mode == ZoomMode::ZoomIn ? AxisRange {0, 10} : kFull.y));
    }
}

TEST(ChartZoomState, RepeatedZoomInStopsAtTheLimitFactor)
{
    for (double limit : {kTrendZoomLimit, kOscillogramZoomLimit}) {
        ChartZoomState s = stateIn(ZoomMode::ZoomInHorizontal, limit);
        ChartView shown = kFull;
        int steps = 0;
        for (;; ++steps) {
            const ViewChange c = s.mouseUp(37.5, 0, shown);
            if (c.kind == ViewChange::Nothing) break;
            ASSERT_EQ(c.kind, ViewChange::Apply);
            shown = c.view;
            ASSERT_LT(steps, 100);
        }
        // The last view is within the limit; half of it would not be.
        EXPECT_LE(kFull.x.width(), limit * shown.x.width());
        EXPECT_GT(kFull.x.width(), limit * shown.x.width() / 2);
        EXPECT_TRUE(kFull.contains(shown));
    }
}

TEST(ChartZoomState, ZoomOutClampsAndRedrawsWhenItReachesTheFullView)
{
    ChartZoomState s = stateIn(ZoomMode::ZoomOut);
    // A view at the left edge grows to 5/3 of its width from the full minimum.
    ViewChange c = s.mouseUp(5, 0, {{0, 30}, {-3, 3}});
    ASSERT_EQ(c.kind, ViewChange::Apply);
    EXPECT_EQ(c.view.x, (AxisRange {0, 50}));
    EXPECT_EQ(c.view.y, (AxisRange {-5, 5}));
    // At the right edge it stays at the full maximum.
    c = s.mouseUp(95, 0, {{70, 100}, {-3, 3}});
    EXPECT_EQ(c.view.x, (AxisRange {50, 100}));
    // Wide enough on both axes: back to the full view by a new drawing.
    c = s.mouseUp(50, 0, {{20, 80}, {-6, 6}});
    EXPECT_EQ(c.kind, ViewChange::Redraw);
    EXPECT_EQ(c.view, kFull);
}

TEST(ChartZoomState, DragPansEachAxisOnlyInsideTheFullView)
{
    ChartZoomState s = stateIn(ZoomMode::Drag);
    const ChartView shown {{0, 50}, {-5, 5}};
    s.mouseDown(25, 0);
    // Pulled right and down: the bottom axis would go below 0, the left one may move.
    ViewChange c = s.mouseMove(35, -2, true, shown);
    ASSERT_EQ(c.kind, ViewChange::Apply);
    EXPECT_EQ(c.view.x, shown.x);
    EXPECT_EQ(c.view.y, (AxisRange {-3, 7}));
    EXPECT_EQ(s.downY(), 0);  // the grabbed value stays under the pointer
    // Pulled left: the bottom axis pans.
    c = s.mouseMove(15, 0, true, shown);
    EXPECT_EQ(c.view.x, (AxisRange {10, 60}));
    EXPECT_EQ(c.view.y, shown.y);
    // No pan without the left button, outside the view, or in another mode.
    EXPECT_EQ(s.mouseMove(15, 0, false, shown).kind, ViewChange::Nothing);
    EXPECT_EQ(s.mouseMove(60, 0, true, shown).kind, ViewChange::Nothing);
    EXPECT_EQ(s.mouseUp(15, 0, shown).kind, ViewChange::Nothing);
    s.setMode(ZoomMode::ShowAll);
    EXPECT_EQ(s.mouseMove(15, 0, true, shown).kind, ViewChange::Nothing);
}

TEST(ChartZoomState, ResetZeroesEveryField)
{
    ChartZoomState s = stateIn(ZoomMode::Drag);
    s.mouseDown(1, 2);
    s.mouseMove(3, 4, true, kFull);
    s.reset();
    EXPECT_EQ(s.mode(), ZoomMode::None);
    EXPECT_EQ(s.fullView(), ChartView());
    EXPECT_EQ(s.downX() + s.downY() + s.currentX() + s.currentY(), 0);
}

// Any sequence of zooms and drags at any pointer position keeps the view inside the full
// view, on data that sits far from zero as date-times do.
TEST(ChartZoomState, NoSequenceOfZoomsAndDragsLeavesTheFullView)
{
    const ChartView full {{46000.25, 46030.75}, {-3.5, 81.25}};
    std::mt19937 rng(2026);
    // Zooming out a little more often than in, so the view also comes back to the full one.
    const ZoomMode modes[] = {ZoomMode::ZoomIn, ZoomMode::ZoomInHorizontal, ZoomMode::ZoomOut,
        ZoomMode::ZoomOut, ZoomMode::ZoomOut, ZoomMode::Drag};
    ChartZoomState s(kTrendZoomLimit);
    s.setFullView(full);
    ChartView shown = full;
    int redraws = 0;
    for (int step = 0; step < 20000; ++step) {
        s.setMode(modes[rng() % 6]);
        std::uniform_real_distribution<double> px(shown.x.min, shown.x.max), py(shown.y.min, shown.y.max);
        // The pointer may also be a little outside the view (on an axis).
        const double x = px(rng) + (rng() % 10 == 0 ? shown.x.width() : 0);
        const double y = py(rng);
        s.mouseDown(x, y);
        ViewChange c;
        if (s.mode() == ZoomMode::Drag) {
            for (int k = 0; k < 3; ++k) {
                c = s.mouseMove(px(rng), py(rng), true, shown);
                if (c.kind == ViewChange::Apply) shown = c.view;
                ASSERT_TRUE(full.contains(shown)) << step;
            }
            c = s.mouseUp(x, y, shown);
            EXPECT_EQ(c.kind, ViewChange::Nothing);
        } else {
            c = s.mouseUp(x, y, shown);
        }
        if (c.kind == ViewChange::Redraw) {
            ++redraws;
            EXPECT_EQ(c.view, full);
        }
        if (c.kind != ViewChange::Nothing) shown = c.view;
        ASSERT_TRUE(full.contains(shown)) << step;
        ASSERT_GT(shown.x.width(), 0);
        ASSERT_GT(shown.y.width(), 0);
    }
    EXPECT_GT(redraws, 100);
}
