#pragma once
// The mouse navigation of one line chart with its five tool buttons (drag, zoom in,
// horizontal zoom in, zoom out, show all); one instance per chart, trends and oscillograms
// alike. The arithmetic is ChartZoomState's; this class moves it between the buttons, the
// mouse and the chart's axes.
//
// Usage (an oscillogram chart):
//     nav_ = std::make_unique<ChartNavigation>(chart, "Oscillogram", kOscillogramZoomLimit, ChartNavigation::Owner {
//         [this] { return !dateTimeEdit->text().isEmpty(); },          // something to navigate?
//         [this] { KTZRPNShowDiagramButtonClick(); },                    // draw the chart again
//         [this] { wb.showMessage("Ошибка", "Осциллограмма не загружена!", DialogIcon::Error); }});
//     for (QToolButton *b : nav_->buttons()) toolRow->addWidget(b);      // "OscillogramDragSpeedButton", ...
//     // the drawing itself:
//     nav_->reset();                                  // ResetOscillogramButtons
//     ... fill the series, set the axes ...
//     nav_->storeFullView();                          // lays the chart out and keeps its axes
// The mouse handlers are connected to the chart's signals here.
#include "charts/chart_cursors.h"
#include "charts/chart_zoom_state.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QToolButton>

#include <array>
#include <functional>

class LineChart;
class QButtonGroup;

class ChartNavigation : public QObject
{
    Q_OBJECT
public:
    // What the owning page supplies.
    struct Owner {
        std::function<bool()> hasContent;  // is there something to navigate
        std::function<void()> draw;        // the chart's drawing (it calls reset() and storeFullView())
        std::function<void()> showNothingMessage;  // the chart's box when there is nothing
    };

    // The buttons are named prefix + "DragSpeedButton", "ZoomPlusSpeedButton",
    // "ZoomPlusHorizonSpeedButton", "ZoomMinusSpeedButton", "ZoomAllSpeedButton".
    ChartNavigation(LineChart *chart, const QString &buttonPrefix, double zoomLimit, Owner owner);
    ~ChartNavigation() override;

    // In the order drag, zoom in, horizontal zoom in, zoom out, show all; not yet parented.
    QList<QToolButton *> buttons() const;
    QToolButton *button(ChartTool tool) const { return buttons_[static_cast<int>(tool)]; }

    // Zero the state and raise every button (they may all be up until a tool is chosen).
    void reset();
    // The end of every drawing: lays the chart out and keeps what it shows as the full view.
    void storeFullView();
    // A tool button's click.
    void chooseTool(ChartTool tool);

    const ChartZoomState &state() const { return state_; }
    ChartView shownView() const;

private:
    void mouseDown(const QPoint &pos);
    void mouseMove(Qt::MouseButtons buttons, const QPoint &pos);
    void mouseUp(const QPoint &pos);
    // The mouse handlers' guard: a chart that lost its points while a tool was on is drawn again.
    bool lostContent();
    void apply(const ViewChange &change);

    LineChart *chart_;
    Owner owner_;
    ChartZoomState state_;
    QButtonGroup *group_;
    // Guarded: the page may delete the buttons before the navigation.
    std::array<QPointer<QToolButton>, 5> buttons_ {};
};
