/*
 * Implements ChartZoomState as arithmetic on data coordinates. mouseDown keeps the grabbed point,
 * mouseMove pans in drag mode, and mouseUp zooms in or out around the release point; each returns
 * a ViewChange for the caller to apply. Every result is held inside the full view given by
 * setFullView, so that view must be set after each drawing and before the mouse is used.
 */
#include "charts/chart_zoom_state.h"

#include <algorithm>

bool ChartView::contains(const ChartView &inner) const
{
    // Inclusive on all four bounds, so a view equal to this one counts as contained.
    return inner.x.min >= x.min && inner.x.max <= x.max && inner.y.min >= y.min && inner.y.max <= y.max;
}

void ChartZoomState::reset()
{
    mode_ = ZoomMode::None;
    downX_ = downY_ = curX_ = curY_ = 0;
    // The full view stays zero until setFullView.
    full_ = ChartView();
}

void ChartZoomState::mouseDown(double x, double y)
{
    downX_ = x;
    downY_ = y;
}

ViewChange ChartZoomState::mouseMove(double x, double y, bool leftHeld, const ChartView &shown)
{
    ViewChange change;
    if (mode_ != ZoomMode::Drag || !leftHeld) return change;
    curX_ = x;
    curY_ = y;
    // A pointer outside the shown view yields Nothing, so dragging off the plot stops the panning.
    if (x < shown.x.min || x > shown.x.max || y < shown.y.min || y > shown.y.max) return change;
    change.view = shown;
    // Each axis pans only while its shifted range stays inside the full view. The grabbed
    // value (down X/Y) stays as it is: after the shift it lies under the pointer again.
    const double dy = downY_ - curY_;
    // An axis whose shifted range would leave the full view is not moved at all; it is not
    // clamped.
    if (shown.y.min + dy >= full_.y.min && shown.y.max + dy <= full_.y.max) {
        change.view.y = {shown.y.min + dy, shown.y.max + dy};
        change.kind = ViewChange::Apply;
    }
    // Example: shown x is 10..20, full is 0..30, the grab was at 15 and the pointer is now over
    // 13. dx is 2, so x becomes 12..22, where the pointer's pixel maps to 15 again.
    const double dx = downX_ - curX_;
    if (shown.x.min + dx >= full_.x.min && shown.x.max + dx <= full_.x.max) {
        change.view.x = {shown.x.min + dx, shown.x.max + dx};
        change.kind = ViewChange::Apply;
    }
    return change;
}

bool ChartZoomState::zoomIn(double c, const AxisRange &shown, const AxisRange &full, AxisRange &out) const
{
    // Halves the width around c. Example: shown 0..8 with c = 1 gives -1..3, which starts below a
    // full min of 0 and is moved to 0..4.
    const double r = shown.width();
    out = {c - r / 4, c + r / 4};
    // Refused once the full width is more than limit times the new width. Example: with a limit of
    // 600, a full width of 10 and a new width of 0.015, 10 > 9, so nothing changes.
    if (full.width() > limit_ * out.width()) return false;
    if (out.min < full.min) out = {full.min, full.min + r / 2};
    if (out.max > full.max) out = {full.max - r / 2, full.max};
    return true;
}

AxisRange ChartZoomState::zoomOut(double c, const AxisRange &shown, const AxisRange &full)
{
    const double r = shown.width();
    // Widens to 5/3 of the width around c. Example: full 0..100 and shown 40..60 with c = 45 give
    // 28.33..61.67; with c = 5 the min is -11.67, so the range is pinned to 0..33.33. A result
    // wider than the full view ends as the full view exactly.
    AxisRange out {c - 5 * r / 6, c + 5 * r / 6};
    if (out.min < full.min) {
        out.min = full.min;
        out.max = std::min(full.max, full.min + 5 * r / 3);
    }
    if (out.max > full.max) {
        out.max = full.max;
        out.min = std::max(full.min, full.max - 5 * r / 3);
    }
    return out;
}

ViewChange ChartZoomState::mouseUp(double x, double y, const ChartView &shown)
{
    curX_ = x;
    curY_ = y;
    ViewChange change;
    change.view = shown;
    switch (mode_) {
    case ZoomMode::ZoomIn: {
        ChartView v;
        // Both axes must allow the zoom; if either refuses, the result is Nothing and the view
        // stays as it is.
        if (!zoomIn(x, shown.x, full_.x, v.x) || !zoomIn(y, shown.y, full_.y, v.y)) return change;
        change.view = v;
        change.kind = ViewChange::Apply;
        break;
    }
    case ZoomMode::ZoomInHorizontal:
        if (!zoomIn(x, shown.x, full_.x, change.view.x)) return change;
        change.kind = ViewChange::Apply;
        break;
    case ZoomMode::ZoomOut:
        change.view = {zoomOut(x, shown.x, full_.x), zoomOut(y, shown.y, full_.y)};
        // Exact equality: once clamping has pinned every bound to the full view, Redraw asks for a
        // fresh drawing instead.
        change.kind = change.view == full_ ? ViewChange::Redraw : ViewChange::Apply;
        break;
    case ZoomMode::None:
    // Drag pans in mouseMove; these modes return Nothing from a release.
    case ZoomMode::Drag:
    case ZoomMode::ShowAll:
        break;
    }
    return change;
}
