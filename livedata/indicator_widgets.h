#pragma once
// The clickable indicators of the main page: a circle with a brush colour, and a label
// that reports clicks. Both show the hand cursor when the mouse is over them.
#include <QColor>
#include <QLabel>
#include <QWidget>

class IndicatorCircle : public QWidget
{
    Q_OBJECT
public:
    explicit IndicatorCircle(const QColor &brush, QWidget *parent = nullptr);
    void setBrushColour(const QColor &c);
    QColor brushColour() const { return brush_; }
    QSize sizeHint() const override { return QSize(36, 36); }

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    QColor brush_;
};

class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickableLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};
