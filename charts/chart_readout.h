#pragma once
// A readout of the point under the pointer: a marker on the nearest point of the chart's
// first series and a label with its X (as the page formats it) and its value. It follows
// mouse moves that no navigation tool is using.
#include <QObject>
#include <QString>

#include <functional>

class LineChart;
class QCPItemText;
class QCPItemTracer;
class QPoint;

class ChartReadout : public QObject
{
    Q_OBJECT
public:
    using XText = std::function<QString(double x)>;
    ChartReadout(LineChart *chart, XText xText);

    void setEnabled(bool on);
    bool isShown() const;
    QString text() const;
    // The nearest point to a pointer position (widget coordinates); hidden without points.
    void showAt(const QPoint &pos);
    void hide();

private:
    void redraw();

    LineChart *chart_;
    XText xText_;
    QCPItemTracer *tracer_;
    QCPItemText *label_;
    bool enabled_ = true;
    bool drawn_ = false;
};
