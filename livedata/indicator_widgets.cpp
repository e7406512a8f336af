/*
 * Two small clickable widgets: a 36-pixel circle painted in a settable colour, which emits pressed
 * on any mouse press, and a label that emits clicked only when a release lands inside it.
 */
#include "livedata/indicator_widgets.h"

#include <QMouseEvent>
#include <QPainter>

IndicatorCircle::IndicatorCircle(const QColor &brush, QWidget *parent) : QWidget(parent), brush_(brush)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(36, 36);
}

void IndicatorCircle::setBrushColour(const QColor &c)
{
    // Repaints only when the colour actually changes.
    if (brush_ == c) return;
    brush_ = c;
    update();
}

void IndicatorCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(brush_);
    // The 1-pixel inset keeps the 1-pixel outline inside the widget, so it is not clipped.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void IndicatorCircle::mousePressEvent(QMouseEvent *)
{
    emit pressed();
}

ClickableLabel::ClickableLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    // A release outside the label does not click, as with a button.
    if (rect().contains(e->position().toPoint())) emit clicked();
}
