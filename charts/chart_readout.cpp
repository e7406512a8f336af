#include "charts/chart_readout.h"

#include "charts/line_chart.h"

#include <QEvent>
#include <QLocale>

#include <cmath>

namespace {

constexpr double kLabelOffset = 8;  // pixels between the marker and its label

}  // namespace

ChartReadout::ChartReadout(LineChart *chart, XText xText)
    : QObject(chart),
      chart_(chart),
      xText_(std::move(xText)),
      tracer_(new QCPItemTracer(chart)),
      label_(new QCPItemText(chart))
{
    tracer_->setStyle(QCPItemTracer::tsCircle);
    tracer_->setSize(8);
    tracer_->setPen(QPen(Qt::blue));
    tracer_->setInterpolating(false);
    label_->position->setParentAnchor(tracer_->position);
    label_->position->setType(QCPItemPosition::ptAbsolute);
    label_->setPadding(QMargins(4, 2, 4, 2));
    label_->setBrush(QColor(255, 255, 225));
    label_->setPen(QPen(Qt::gray));
    label_->setClipToAxisRect(false);
    // On the buffered top layer: following the pointer redraws the marker and label alone,
    // not a series of a million points.
    for (QCPLayerable *item : {static_cast<QCPLayerable *>(tracer_), static_cast<QCPLayerable *>(label_)})
        item->setLayer(QStringLiteral("overlay"));
    tracer_->setVisible(false);
    label_->setVisible(false);
    // The layer has its own picture only once the chart was drawn.
    connect(chart_, &QCustomPlot::afterReplot, this, [this] { drawn_ = true; });
    connect(chart_, &LineChart::chartMouseMove, this,
        [this](Qt::MouseButtons held, Qt::KeyboardModifiers, const QPoint &pos) {
            if (held == Qt::NoButton) showAt(pos);
        });
}

void ChartReadout::setEnabled(bool on)
{
    enabled_ = on;
    if (!on) hide();
}

bool ChartReadout::isShown() const
{
    return label_->visible();
}
QString ChartReadout::text() const
{
    return label_->text();
}

void ChartReadout::hide()
{
    if (!tracer_->visible()) return;
    tracer_->setVisible(false);
    label_->setVisible(false);
    redraw();
}

void ChartReadout::showAt(const QPoint &pos)
{
    if (!enabled_ || chart_->seriesCount() == 0 || chart_->graph(0)->dataCount() == 0 ||
        !chart_->axisRect()->rect().contains(pos)) {
        hide();
        return;
    }
    QCPGraph *graph = chart_->graph(0);
    // The nearest point by X among the points in view.
    const double x = chart_->xFromPixel(pos.x());
    auto it = graph->data()->findBegin(x, false);
    auto best = it;
    if (it != graph->data()->constBegin()) {
        auto before = it - 1;
        if (it == graph->data()->constEnd() || std::abs(before->key - x) < std::abs(it->key - x))
            best = before;
    }
    if (best == graph->data()->constEnd()) --best;
    // A point outside the view (a zoom cuts the line off at the top or bottom) is not shown.
    if (!chart_->xAxis->range().contains(best->key) || !chart_->yAxis->range().contains(best->value)) {
        hide();
        return;
    }
    // The label stays on the side of the point where it has room.
    const bool leftOfPoint = chart_->pixelFromX(best->key) > chart_->axisRect()->center().x();
    label_->setPositionAlignment((leftOfPoint ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom);
    label_->position->setCoords(leftOfPoint ? -kLabelOffset : kLabelOffset, -kLabelOffset);
    tracer_->setGraph(graph);
    tracer_->setGraphKey(best->key);
    label_->setText(xText_(best->key) + QStringLiteral("\n") + QLocale().toString(best->value, 'g', 10));
    tracer_->setVisible(true);
    label_->setVisible(true);
    redraw();
}

void ChartReadout::redraw()
{
    if (drawn_)
        tracer_->layer()->replot();
    else
        chart_->replot(QCustomPlot::rpQueuedReplot);
}
