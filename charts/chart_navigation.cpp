/*
 * Ties one line chart's mouse signals and five checkable tool buttons to a ChartZoomState, and
 * applies the view changes it returns to the chart's axes. A button click goes through chooseTool,
 * which sets the mode. A press records the grabbed point, a move with the left button held pans in
 * drag mode, and a release zooms. The press, the release and a drag move first run lostContent,
 * which redraws through the owner when the chart has lost its points. The owner's draw is expected
 * to call reset() and storeFullView(); the full view stored there is what every pan and zoom is
 * held inside.
 */
#include "charts/chart_navigation.h"

#include "charts/line_chart.h"

#include <QButtonGroup>
#include <QToolButton>

#include <cmath>

namespace {

// One tool button: its picture, its object-name suffix, the zoom mode it selects and its tooltip.
struct ToolRow {
    ChartTool tool;
    const char *nameSuffix;
    ZoomMode mode;
    const char *hint;
};

// Rows must stay in ChartTool order, because chooseTool and the button array index by the tool's
// int value. The mode is read from the row because the ZoomMode numbers differ: ZoomOut is 2 there
// and 3 here.
const ToolRow kTools[] = {
    {ChartTool::Drag, "DragSpeedButton", ZoomMode::Drag, "Перемещение"},
    {ChartTool::ZoomIn, "ZoomPlusSpeedButton", ZoomMode::ZoomIn, "Увеличение"},
    {ChartTool::ZoomInHorizontal, "ZoomPlusHorizonSpeedButton", ZoomMode::ZoomInHorizontal,
        "Увеличение по горизонтали"},
    {ChartTool::ZoomOut, "ZoomMinusSpeedButton", ZoomMode::ZoomOut, "Уменьшение"},
    {ChartTool::ShowAll, "ZoomAllSpeedButton", ZoomMode::ShowAll, "Показать все"},
};

// False when any axis bound is NaN or infinite, which lostContent treats as a chart with nothing
// to navigate.
bool finite(const ChartView &v)
{
    return std::isfinite(v.x.min) && std::isfinite(v.x.max) && std::isfinite(v.y.min) &&
        std::isfinite(v.y.max);
}

}  // namespace

ChartNavigation::ChartNavigation(LineChart *chart, const QString &buttonPrefix, double zoomLimit, Owner owner)
    : QObject(chart),
      chart_(chart),
      owner_(std::move(owner)),
      state_(zoomLimit),
      group_(new QButtonGroup(this))
{
    // Non-exclusive at first, so every button can be up until a tool is chosen; chooseTool makes
    // the group exclusive.
    group_->setExclusive(false);
    for (const ToolRow &row : kTools) {
        auto *b = new QToolButton;
        b->setObjectName(buttonPrefix + QLatin1String(row.nameSuffix));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setIcon(chartToolIcon(row.tool));
        b->setToolTip(QString::fromUtf8(row.hint));
        // The group id and the array slot are both the tool's index, from 0 for drag to 4 for show
        // all.
        group_->addButton(b, static_cast<int>(row.tool));
        buttons_[static_cast<int>(row.tool)] = b;
        connect(b, &QToolButton::clicked, this, [this, tool = row.tool] { chooseTool(tool); });
    }
    connect(chart_, &LineChart::chartMouseDown, this,
        [this](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &pos) { mouseDown(pos); });
    connect(chart_, &LineChart::chartMouseMove, this,
        [this](Qt::MouseButtons held, Qt::KeyboardModifiers, const QPoint &pos) { mouseMove(held, pos); });
    connect(chart_, &LineChart::chartMouseUp, this,
        [this](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &pos) { mouseUp(pos); });
}

// The buttons live in the page's layout; they go with it unless never placed.
ChartNavigation::~ChartNavigation()
{
    // A button the page placed has a parent that deletes it. A null QPointer means the page has
    // already deleted it.
    for (QToolButton *b : buttons_)
        if (b && !b->parent()) delete b;
}

QList<QToolButton *> ChartNavigation::buttons() const
{
    QList<QToolButton *> list;
    for (QToolButton *b : buttons_) list.append(b);
    return list;
}

void ChartNavigation::reset()
{
    state_.reset();
    // An exclusive group will not let its checked button be unchecked, so exclusivity is dropped
    // before the buttons are raised.
    group_->setExclusive(false);
    for (QToolButton *b : buttons_)
        if (b) b->setChecked(false);
}

ChartView ChartNavigation::shownView() const
{
    return {{chart_->axisMin(ChartAxis::Bottom), chart_->axisMax(ChartAxis::Bottom)},
        {chart_->axisMin(ChartAxis::Left), chart_->axisMax(ChartAxis::Left)}};
}

void ChartNavigation::storeFullView()
{
    // Fits the automatic axes and replots at once, so the axes read next are those of the finished
    // drawing.
    chart_->layoutChart();
    state_.setFullView(shownView());
}

void ChartNavigation::chooseTool(ChartTool tool)
{
    QToolButton *b = button(tool);
    const ZoomMode mode = kTools[static_cast<int>(tool)].mode;
    // Show all is the redraw itself; the ShowAll mode set below does nothing on a release.
    if (tool == ChartTool::ShowAll) owner_.draw();  // which resets the state and the buttons
    // With nothing drawn, the clicked button, which Qt has just toggled down, is raised again and
    // the owner's message is shown.
    if (!owner_.hasContent()) {
        b->setChecked(false);
        owner_.showNothingMessage();
        return;
    }
    group_->setExclusive(true);
    b->setChecked(true);
    state_.setMode(mode);
}

bool ChartNavigation::lostContent()
{
    const ZoomMode m = state_.mode();
    // With no tool, or with show all, a mouse event never changes the view, so there is nothing to
    // guard.
    if (m == ZoomMode::None || m == ZoomMode::ShowAll) return false;
    if (chart_->seriesCount() > 0 && owner_.hasContent() && finite(shownView())) return false;
    // Reset comes before the drawing, so the tool is dropped and every button raised. Returning
    // true tells the caller to ignore the event.
    reset();
    owner_.draw();
    return true;
}

void ChartNavigation::mouseDown(const QPoint &pos)
{
    if (lostContent()) return;
    state_.mouseDown(chart_->xFromPixel(pos.x()), chart_->yFromPixel(pos.y()));
}

void ChartNavigation::mouseMove(Qt::MouseButtons held, const QPoint &pos)
{
    // The cursor follows the mode on every move, whether or not a button is held.
    switch (state_.mode()) {
    case ZoomMode::ZoomIn:
        chart_->setCursor(zoomInCursor());
        break;
    case ZoomMode::ZoomOut:
        chart_->setCursor(zoomOutCursor());
        break;
    case ZoomMode::ZoomInHorizontal:
        chart_->setCursor(zoomHorizontalCursor());
        break;
    case ZoomMode::Drag:
        chart_->setCursor(Qt::PointingHandCursor);
        break;
    case ZoomMode::None:
    case ZoomMode::ShowAll:
        chart_->unsetCursor();
        return;
    }
    // Only a left-button drag in drag mode pans; every other move ends once the cursor is set.
    if (state_.mode() != ZoomMode::Drag || !(held & Qt::LeftButton) || lostContent()) return;
    apply(state_.mouseMove(chart_->xFromPixel(pos.x()), chart_->yFromPixel(pos.y()), true, shownView()));
}

void ChartNavigation::mouseUp(const QPoint &pos)
{
    if (lostContent()) return;
    // Zoom modes answer with Apply or Redraw; drag and the other modes give Nothing on release.
    apply(state_.mouseUp(chart_->xFromPixel(pos.x()), chart_->yFromPixel(pos.y()), shownView()));
}

void ChartNavigation::apply(const ViewChange &change)
{
    switch (change.kind) {
    case ViewChange::Nothing:
        return;
    case ViewChange::Redraw:
        // Zoomed out to the whole full view: the chart is drawn afresh rather than set to that
        // view.
        owner_.draw();
        return;
    case ViewChange::Apply:
        // setAxisRange also turns the axis's automatic range off, so a later layoutChart keeps
        // this view.
        chart_->setAxisRange(ChartAxis::Bottom, change.view.x.min, change.view.x.max);
        chart_->setAxisRange(ChartAxis::Left, change.view.y.min, change.view.y.max);
        // Queued, so several changes within one pass of the event loop cost a single replot.
        chart_->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
}
