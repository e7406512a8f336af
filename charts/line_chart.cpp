/*
 * Builds LineChart on QCustomPlot with a title row above the plot, a legend, a value-marks layer
 * and two bottom-axis tickers, one plain and one for dates. LineSeries is a light handle over one
 * QCPGraph pointer, so every copy acts on the same graph. Date X values are day counts:
 * DayCountTicker converts ranges to seconds for QCustomPlot's date ticker and converts the ticks
 * back to days. layoutChart fits the axes left automatic to the visible data, while setAxisRange
 * makes an axis manual. Mouse events skip QCustomPlot's handling and are re-emitted as
 * chartMouseDown, chartMouseMove and chartMouseUp.
 */
#include "charts/line_chart.h"

#include "common/datetime_days.h"
#include "database/data_set.h"

#include <QLocale>

#include <algorithm>
#include <numeric>

namespace {

// A dynamic Qt property on each QCPGraph: setMarksVisible writes it and ValueMarksLayer reads it
// while drawing.
const char *kMarksProperty = "ktzrpnValueMarks";
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a day count
constexpr double kSecondsPerDay = 86400.0;
constexpr int kMaxMarksPerSeries = 2000;  // more labels than this are unreadable anyway

// Example: day 25570.5 is 1.5 days after the epoch, which is 129600 seconds.
double toSeconds(double days)
{
    return (days - kUnixEpochDays) * kSecondsPerDay;
}
double toDays(double seconds)
{
    return seconds / kSecondsPerDay + kUnixEpochDays;
}

}  // namespace

// QCustomPlot's date ticker counts seconds since 1970; our X values are day counts. The
// conversion is pure arithmetic in UTC, so the labels show the stored fields unchanged.
class DayCountTicker : public QCPAxisTickerDateTime
{
public:
    DayCountTicker() { setDateTimeSpec(Qt::UTC); }
    void setPattern(const QString &pattern) { fixedPattern_ = pattern; }

protected:
    double getTickStep(const QCPRange &range) override
    {
        // The base ticker picks a step in seconds over the range converted to seconds. The label
        // pattern follows from that step and the span in days, and the step is returned in days,
        // the axis's own unit.
        lastStepSeconds_ =
            QCPAxisTickerDateTime::getTickStep(QCPRange(toSeconds(range.lower), toSeconds(range.upper)));
        setDateTimeFormat(patternFor(lastStepSeconds_, range.size()));
        return lastStepSeconds_ / kSecondsPerDay;
    }
    int getSubTickCount(double tickStep) override
    {
        // Sub-ticks are counted on the step in seconds, as the base ticker expects.
        return QCPAxisTickerDateTime::getSubTickCount(tickStep * kSecondsPerDay);
    }
    // From the day count as the grids show it, rounded to the millisecond: through seconds a
    // tick at 00:30 could come out as 00:29:59.999 and read "0:29".
    QString getTickLabel(double tick, const QLocale &, QChar, int) override
    {
        return DateTimeDays::format(tick, dateTimeFormat());
    }
    QVector<double> createTickVector(double tickStep, const QCPRange &range) override
    {
        // Ticks are placed in seconds, so they fall on round times, and are then moved back to day
        // counts to match the axis coordinates.
        QVector<double> ticks = QCPAxisTickerDateTime::createTickVector(
            tickStep * kSecondsPerDay, QCPRange(toSeconds(range.lower), toSeconds(range.upper)));
        for (double &t : ticks) t = toDays(t);
        return ticks;
    }

private:
    // A pattern of times alone ("h:mm") names no day: over a view of several days it gets
    // the date, and ticks of whole days (all at midnight) show the date only.
    QString patternFor(double stepSeconds, double spanDays) const
    {
        // With no fixed pattern, the step alone chooses the format.
        if (fixedPattern_.isEmpty()) return autoPattern(stepSeconds);
        // Any d, M or y letter in the pattern counts as a date.
        if (hasDate(fixedPattern_)) return fixedPattern_;
        if (stepSeconds >= kSecondsPerDay) return QStringLiteral("dd.MM.yyyy");
        // Example: the pattern "h:mm" with a step of 3600 s over 3 days gives "dd.MM.yyyy h:mm";
        // over half a day it stays "h:mm".
        if (spanDays > 1) return QStringLiteral("dd.MM.yyyy ") + fixedPattern_;
        return fixedPattern_;
    }
    static bool hasDate(const QString &pattern)
    {
        return pattern.contains('d') || pattern.contains('M') || pattern.contains('y');
    }
    static QString autoPattern(double stepSeconds)
    {
        // Milliseconds under a one-second step, seconds under a minute, the date with minutes
        // under a day, and the date alone from a day up.
        if (stepSeconds < 1) return QStringLiteral("hh:mm:ss.zzz");
        if (stepSeconds < 60) return QStringLiteral("hh:mm:ss");
        if (stepSeconds < kSecondsPerDay) return QStringLiteral("dd.MM.yyyy hh:mm");
        return QStringLiteral("dd.MM.yyyy");
    }

    QString fixedPattern_;
    double lastStepSeconds_ = 0;
};

// The value written beside every point of the series whose marks are on (only the points
// in view, at most kMaxMarksPerSeries of them).
class ValueMarksLayer : public QCPLayerable
{
public:
    // Drawn on the overlay layer, the same layer the readout uses.
    explicit ValueMarksLayer(QCustomPlot *plot) : QCPLayerable(plot) { setLayer(QStringLiteral("overlay")); }

protected:
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override
    {
        applyAntialiasingHint(painter, true, QCP::aeOther);
    }
    // Labels are cut at the axis rectangle, so none are drawn over the axes or margins.
    QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }
    void draw(QCPPainter *painter) override
    {
        const QLocale locale;
        for (int g = 0; g < mParentPlot->graphCount(); ++g) {
            QCPGraph *graph = mParentPlot->graph(g);
            if (!graph->visible() || !graph->property(kMarksProperty).toBool()) continue;
            const QCPRange keys = graph->keyAxis()->range();
            // With expandedRange false, findBegin and findEnd give the points whose keys lie in
            // the visible X range.
            auto begin = graph->data()->findBegin(keys.lower, false);
            auto end = graph->data()->findEnd(keys.upper, false);
            // A series with more points in view than the cap gets no labels at all, not just its
            // first ones.
            if (end - begin > kMaxMarksPerSeries) continue;
            painter->setPen(graph->pen().color());
            for (auto it = begin; it != end; ++it) {
                const QPointF p = graph->coordsToPixels(it->key, it->value);
                const QString text = locale.toString(it->value, 'g', 10);
                // Each value is centred in a 100 x 14 px box whose top is 18 px above the point,
                // in the series colour.
                painter->drawText(QRectF(p.x() - 50, p.y() - 18, 100, 14), Qt::AlignCenter, text);
            }
        }
    }
};

// ---- LineSeries ----

void LineSeries::clear()
{
    graph_->data()->clear();
}

void LineSeries::addPoint(double x, double y, const QColor &color)
{
    // An invalid colour keeps the series colour; a valid one recolours the whole series, not just
    // this point.
    if (color.isValid()) setColor(color);
    graph_->addData(x, y);
}

void LineSeries::setPoints(const QVector<double> &x, const QVector<double> &y)
{
    // Extra values in the longer vector are dropped.
    const int n = std::min(x.size(), y.size());
    const bool sorted = std::is_sorted(x.begin(), x.begin() + n);
    // The sorted flag lets QCustomPlot skip its own sort when X already ascends.
    graph_->setData(x.mid(0, n), y.mid(0, n), sorted);
}

void LineSeries::setSortedPoints(const QVector<double> &x, const QVector<double> &y)
{
    // The caller must pass X in ascending order and vectors of equal length; nothing here checks
    // either.
    graph_->setData(x, y, true);
}

int LineSeries::count() const
{
    return graph_->dataCount();
}
double LineSeries::x(int i) const
{
    return graph_->dataMainKey(i);
}
double LineSeries::y(int i) const
{
    return graph_->dataMainValue(i);
}

void LineSeries::setTitle(const QString &title)
{
    graph_->setName(title);
}
QString LineSeries::title() const
{
    return graph_->name();
}

void LineSeries::setColor(const QColor &color)
{
    // Keeps the pen's width; the point markers take the same colour for outline and fill.
    QPen pen = graph_->pen();
    pen.setColor(color);
    graph_->setPen(pen);
    QCPScatterStyle s = graph_->scatterStyle();
    s.setPen(QPen(color));
    s.setBrush(color);
    graph_->setScatterStyle(s);
}

QColor LineSeries::color() const
{
    return graph_->pen().color();
}

void LineSeries::setLineWidth(int width)
{
    QPen pen = graph_->pen();
    pen.setWidth(width);
    graph_->setPen(pen);
}

void LineSeries::setPointsVisible(bool on)
{
    // Squares of 5 px in the current colour, so this must follow setColor. Switching off replaces
    // the style with none.
    QCPScatterStyle s(on ? QCPScatterStyle::ssSquare : QCPScatterStyle::ssNone, color(), color(), 5);
    graph_->setScatterStyle(s);
}

bool LineSeries::pointsVisible() const
{
    return graph_->scatterStyle().shape() != QCPScatterStyle::ssNone;
}

void LineSeries::setMarksVisible(bool on)
{
    // Read by ValueMarksLayer on its next draw; nothing is replotted here.
    graph_->setProperty(kMarksProperty, on);
}
bool LineSeries::marksVisible() const
{
    return graph_->property(kMarksProperty).toBool();
}
void LineSeries::setVisible(bool on)
{
    graph_->setVisible(on);
}

// ---- LineChart ----

LineChart::LineChart(QWidget *parent)
    : QCustomPlot(parent), dateTicker_(new DayCountTicker), plainTicker_(new QCPAxisTicker)
{
    // No built-in drag, zoom or selection; ChartNavigation moves the axes.
    setInteractions(QCP::Interactions());  // the program does its own zoom and panning
    setBackground(Qt::white);
    // A new top row in the layout holds the title above the axis rectangle.
    plotLayout()->insertRow(0);
    title_ = new QCPTextElement(this, QString(), QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    title_->setTextColor(Qt::black);
    plotLayout()->addElement(0, 0, title_);
    legend->setVisible(true);
    xAxis->setTicker(plainTicker_);
    marks_ = new ValueMarksLayer(this);
    setNoAntialiasingOnDrag(true);
}

LineChart::~LineChart() = default;

void LineChart::setTitle(const QString &text)
{
    title_->setText(text);
}
QString LineChart::title() const
{
    return title_->text();
}
void LineChart::setLegendVisible(bool on)
{
    legend->setVisible(on);
}

LineSeries LineChart::addSeries(const QString &title, const QColor &color)
{
    QCPGraph *g = addGraph(xAxis, yAxis);
    LineSeries s(g);
    s.setTitle(title);
    s.setColor(color);
    // Comes after setColor, so the marker style, here none, uses the new colour.
    s.setPointsVisible(false);
    s.setMarksVisible(false);
    return s;
}

LineSeries LineChart::series(int index) const
{
    return LineSeries(graph(index));
}

void LineChart::setActiveSeries(int index)
{
    // An out-of-range index leaves the active series as it was.
    if (index >= 0 && index < graphCount()) active_ = index;
}

LineSeries LineChart::activeSeries() const
{
    return LineSeries(graph(active_));
}

bool LineChart::loadSeries(int index, const DataSet &dataSet, const QString &xField, const QString &yField)
{
    // A bad index returns before anything is cleared; every later failure leaves the series empty.
    if (index < 0 || index >= graphCount()) return false;
    LineSeries s = series(index);
    s.clear();
    if (!dataSet.isOpen() || dataSet.fieldIndex(xField) < 0 || dataSet.fieldIndex(yField) < 0) return false;
    const QVector<QVector<double>> xy = dataSet.columnsAsDoubles({xField, yField});
    const QVector<double> &x = xy[0];
    const QVector<double> &y = xy[1];
    // Ascending X is passed as it is, descending X is reversed, and anything else is left for
    // QCustomPlot to sort. A constant X is sorted both ways and takes the first branch.
    if (std::is_sorted(x.begin(), x.end())) {
        s.setPoints(x, y);
    } else if (std::is_sorted(x.rbegin(), x.rend())) {  // the journals come newest first
        s.setPoints(QVector<double>(x.rbegin(), x.rend()), QVector<double>(y.rbegin(), y.rend()));
    } else {
        s.setPoints(x, y);  // sorted by QCustomPlot
    }
    return true;
}

void LineChart::setAxisAutomatic(ChartAxis a, bool on)
{
    (a == ChartAxis::Bottom ? autoBottom_ : autoLeft_) = on;
}

bool LineChart::axisAutomatic(ChartAxis a) const
{
    return a == ChartAxis::Bottom ? autoBottom_ : autoLeft_;
}

void LineChart::setAxisRange(ChartAxis a, double min, double max)
{
    setAxisAutomatic(a, false);
    // With the axis no longer automatic, layoutChart leaves this range in place.
    axis(a)->setRange(min, max);
}

double LineChart::axisMin(ChartAxis a) const
{
    return axis(a)->range().lower;
}
double LineChart::axisMax(ChartAxis a) const
{
    return axis(a)->range().upper;
}
void LineChart::setAxisTitle(ChartAxis a, const QString &text)
{
    axis(a)->setLabel(text);
}

void LineChart::setBottomLabelsDateTime(bool on, const QString &pattern)
{
    dateLabels_ = on;
    // The pattern is kept even when date labels are switched off, ready for a later switch back
    // on.
    dateTicker_->setPattern(pattern);
    if (on)
        xAxis->setTicker(dateTicker_);
    else
        xAxis->setTicker(plainTicker_);
}

void LineChart::setBottomLabelAngle(double degrees)
{
    xAxis->setTickLabelRotation(degrees);
}

void LineChart::layoutChart()
{
    for (ChartAxis a : {ChartAxis::Bottom, ChartAxis::Left}) {
        if (!axisAutomatic(a)) continue;
        // For each automatic axis this builds the union of the key or value ranges of the visible,
        // non-empty graphs.
        bool any = false;
        QCPRange total;
        for (int g = 0; g < graphCount(); ++g) {
            QCPGraph *graph = this->graph(g);
            if (!graph->visible() || graph->dataCount() == 0) continue;
            bool found = false;
            const QCPRange r =
                a == ChartAxis::Bottom ? graph->getKeyRange(found) : graph->getValueRange(found);
            if (!found) continue;
            if (!any)
                total = r;
            else
                total.expand(r);
            any = true;
        }
        // No data gives 0..1, and a single value v gives v-1..v+1 (all values 5 give 4..6), so the
        // axis never has zero width.
        if (!any)
            total = QCPRange(0, 1);
        else if (total.lower == total.upper)  // one value: a range around it
            total = QCPRange(total.lower - 1, total.upper + 1);
        axis(a)->setRange(total);
    }
    // Immediate, so the axis rectangle and pixel mappings are current when storeFullView reads the
    // axes right after.
    replot(QCustomPlot::rpImmediateRefresh);
}

double LineChart::xFromPixel(double px) const
{
    // Converts widget pixels to axis coordinates; pixelFromX goes the other way.
    return xAxis->pixelToCoord(px);
}
double LineChart::yFromPixel(double py) const
{
    return yAxis->pixelToCoord(py);
}
double LineChart::pixelFromX(double x) const
{
    return xAxis->coordToPixel(x);
}
double LineChart::pixelFromY(double y) const
{
    return yAxis->coordToPixel(y);
}

// QCustomPlot's own mouse handling hit-tests every plottable under the pointer, which for a
// line walks the whole series: as long as a redraw on a trend of a million points. The
// chart has no built-in interactions, so its handling is left out and the events go to
// whoever navigates.
void LineChart::mousePressEvent(QMouseEvent *event)
{
    // Calls QWidget's handler, not QCustomPlot's, so there is no hit test over the series.
    QWidget::mousePressEvent(event);
    emit chartMouseDown(event->button(), event->modifiers(), event->pos());
}

void LineChart::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    // Moves report every held button, while press and release report only the button that changed.
    emit chartMouseMove(event->buttons(), event->modifiers(), event->pos());
}

void LineChart::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    emit chartMouseUp(event->button(), event->modifiers(), event->pos());
}

// Double clicks and the wheel emit nothing and reach only QWidget's default handling.
void LineChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
}

void LineChart::wheelEvent(QWheelEvent *event)
{
    QWidget::wheelEvent(event);
}
