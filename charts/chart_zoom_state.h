#pragma once
// The zoom and drag navigation of every line chart (trends and oscillograms), as plain
// arithmetic: the tool mode, the points of the last mouse-down and move, the full view of
// the last drawing, and what a mouse move or release does to the view. It never touches a
// chart; ChartNavigation (charts/chart_navigation.h) is the widget glue around it.
//
// Usage (the glue does this for you):
//     ChartZoomState zoom(kTrendZoomLimit);
//     // after every drawing of the chart:
//     zoom.reset();
//     zoom.setFullView(shownView);
//     zoom.setMode(ZoomMode::ZoomIn);               // a tool button
//     zoom.mouseDown(x, y);                          // data coordinates of the pointer
//     ViewChange c = zoom.mouseUp(x, y, shownView);
//     if (c.kind == ViewChange::Apply) apply(c.view);
//     else if (c.kind == ViewChange::Redraw) drawAgain();   // back to the full view
// Zoom and drag never leave the full view; zooming in stops once the full width or height
// exceeds the limit factor times the new one.
#include <cstdint>

// Trends span years of records to the second; oscillograms 10 s of 2000 samples.
constexpr double kTrendZoomLimit = 6300000.0;
constexpr double kOscillogramZoomLimit = 600.0;

// The stored values of the mode (they match the tool buttons).
enum class ZoomMode : std::int32_t {
    None = 0,
    ZoomIn = 1,
    ZoomOut = 2,
    Drag = 3,
    ShowAll = 4,
    ZoomInHorizontal = 5
};

struct AxisRange {
    double min = 0;
    double max = 0;
    double width() const { return max - min; }
    bool operator==(const AxisRange &o) const { return min == o.min && max == o.max; }
    bool operator!=(const AxisRange &o) const { return !(*this == o); }
};

// What a chart shows: bottom axis x, left axis y.
struct ChartView {
    AxisRange x;
    AxisRange y;
    bool operator==(const ChartView &o) const { return x == o.x && y == o.y; }
    bool operator!=(const ChartView &o) const { return !(*this == o); }
    bool contains(const ChartView &inner) const;
};

struct ViewChange {
    enum Kind { Nothing, Apply, Redraw };
    Kind kind = Nothing;
    ChartView view;  // for Apply
};

class ChartZoomState
{
public:
    explicit ChartZoomState(double zoomLimit) : limit_(zoomLimit) { }

    // Every field back to zero (mode none, no full view).
    void reset();
    void setFullView(const ChartView &view) { full_ = view; }
    const ChartView &fullView() const { return full_; }
    double zoomLimit() const { return limit_; }

    ZoomMode mode() const { return mode_; }
    void setMode(ZoomMode mode) { mode_ = mode; }

    double downX() const { return downX_; }
    double downY() const { return downY_; }
    double currentX() const { return curX_; }
    double currentY() const { return curY_; }

    void mouseDown(double x, double y);
    // The drag: with the left button held in drag mode, pans each axis on its own so that
    // the grabbed point stays under the pointer, as far as the full view allows.
    ViewChange mouseMove(double x, double y, bool leftHeld, const ChartView &shown);
    // The zooms, centred on the pointer.
    ViewChange mouseUp(double x, double y, const ChartView &shown);

private:
    bool zoomIn(double c, const AxisRange &shown, const AxisRange &full, AxisRange &out) const;
    static AxisRange zoomOut(double c, const AxisRange &shown, const AxisRange &full);

    double limit_;
    ZoomMode mode_ = ZoomMode::None;
    double downX_ = 0, downY_ = 0;
    double curX_ = 0, curY_ = 0;
    ChartView full_;
};
