#pragma once
// The line chart of the trends and oscillograms on QCustomPlot: line series filled by the
// program or from a data set, point markers and value marks, bottom and left axes that are
// automatic or manual (the automatic range is computed by layoutChart(), after which the
// limits can be read back), X values as plain numbers or as date-times (day counts), the
// conversion of a pointer position to data values, and the mouse events. No built-in zoom
// or panning: the program navigates itself.
#include <qcustomplot.h>

#include <QColor>
#include <QString>
#include <QVector>

class DataSet;
class DayCountTicker;
class ValueMarksLayer;

enum class ChartAxis { Bottom, Left };

class LineSeries
{
public:
    explicit LineSeries(QCPGraph *graph) : graph_(graph) { }

    void clear();
    // Keeps the X values ascending wherever the point goes; the line takes the colour.
    void addPoint(double x, double y, const QColor &color = QColor());
    // Many points at once (sorted by X here).
    void setPoints(const QVector<double> &x, const QVector<double> &y);
    // Points already ascending by X, handed over without a check or a sort.
    void setSortedPoints(const QVector<double> &x, const QVector<double> &y);
    int count() const;
    double x(int i) const;
    double y(int i) const;

    void setTitle(const QString &title);
    QString title() const;
    void setColor(const QColor &color);
    QColor color() const;
    void setLineWidth(int width);
    void setPointsVisible(bool on);  // rectangles at the points
    bool pointsVisible() const;
    void setMarksVisible(bool on);  // the value written at every point
    bool marksVisible() const;
    void setVisible(bool on);

    QCPGraph *graph() const { return graph_; }

private:
    QCPGraph *graph_;
};

class LineChart : public QCustomPlot
{
    Q_OBJECT
public:
    explicit LineChart(QWidget *parent = nullptr);
    ~LineChart() override;

    void setTitle(const QString &text);
    QString title() const;
    void setLegendVisible(bool on);

    LineSeries addSeries(const QString &title = QString(), const QColor &color = Qt::red);
    int seriesCount() const { return graphCount(); }
    LineSeries series(int index) const;
    // The series later calls act on (what "make active" means here).
    void setActiveSeries(int index);
    LineSeries activeSeries() const;

    // Fills a series from two fields of an open data set (null reads as 0); call again
    // after the data set was reopened.
    bool loadSeries(int index, const DataSet &dataSet, const QString &xField, const QString &yField);

    // Axes. setAxisRange switches the axis to manual.
    void setAxisAutomatic(ChartAxis axis, bool on);
    bool axisAutomatic(ChartAxis axis) const;
    void setAxisRange(ChartAxis axis, double min, double max);
    double axisMin(ChartAxis axis) const;
    double axisMax(ChartAxis axis) const;
    void setAxisTitle(ChartAxis axis, const QString &text);
    // Bottom labels as date-times of day counts (pattern empty: chosen by the tick step) or
    // as the plain axis values.
    void setBottomLabelsDateTime(bool on, const QString &pattern = QString());
    bool bottomLabelsDateTime() const { return dateLabels_; }
    void setBottomLabelAngle(double degrees);

    // Computes the range of every automatic axis from the visible series and draws: after
    // it the limits read back are the ones shown.
    void layoutChart();

    // Data values at a pointer position (widget coordinates).
    double xFromPixel(double px) const;
    double yFromPixel(double py) const;
    double pixelFromX(double x) const;
    double pixelFromY(double y) const;

signals:
    void chartMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    void chartMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    void chartMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QCPAxis *axis(ChartAxis a) const { return a == ChartAxis::Bottom ? xAxis : yAxis; }

    QCPTextElement *title_ = nullptr;
    QSharedPointer<DayCountTicker> dateTicker_;
    QSharedPointer<QCPAxisTicker> plainTicker_;
    ValueMarksLayer *marks_ = nullptr;
    bool autoBottom_ = true;
    bool autoLeft_ = true;
    bool dateLabels_ = false;
    int active_ = 0;
};
