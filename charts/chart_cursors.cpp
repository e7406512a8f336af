/*
 * Paints the chart tools' cursors and button icons in code. The zoom tools get a 32-pixel
 * magnifier with a plus, a minus or a two-headed arrow, Drag gets four arrows, and the rest get a
 * framed curve. The cursors put their hotspot at the lens centre, and chartCursorByName maps three
 * cursor names to them.
 */
#include "charts/chart_cursors.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 32;
// The lens centre; the cursors truncate it to the hotspot (12, 12).
const QPointF kLens(12.5, 12.5);
constexpr double kLensRadius = 9.0;

// half is the sign's half-width; a tool without a case draws an empty lens.
void drawSign(QPainter &p, ChartTool tool, const QPointF &c, double half)
{
    switch (tool) {
    case ChartTool::ZoomIn:
        p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - half), QPointF(c.x(), c.y() + half));
        break;
    case ChartTool::ZoomOut:
        p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
        break;
    case ChartTool::ZoomInHorizontal: {
        // Arrowheads are half as long as half: 2.5 pixels for the 5 that magnifier passes.
        const double a = half * 0.5;
        p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
        p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() - half + a, c.y() - a));
        p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() - half + a, c.y() + a));
        p.drawLine(QPointF(c.x() + half, c.y()), QPointF(c.x() + half - a, c.y() - a));
        p.drawLine(QPointF(c.x() + half, c.y()), QPointF(c.x() + half - a, c.y() + a));
        break;
    }
    default:
        break;
    }
}

QPixmap magnifier(ChartTool tool)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Handle: a white rim under a black bar, visible on dark and light charts.
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(29, 29));
    p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(29, 29));
    p.setPen(QPen(Qt::black, 2));
    // A mostly opaque white fill keeps the sign readable over chart lines.
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(kLens, kLensRadius, kLensRadius);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    drawSign(p, tool, kLens, 5);
    return pm;
}

}  // namespace

QPixmap chartCursorPixmap(ChartTool tool)
{
    return magnifier(tool);
}

QCursor zoomInCursor()
{
    return QCursor(magnifier(ChartTool::ZoomIn), int(kLens.x()), int(kLens.y()));
}

QCursor zoomOutCursor()
{
    return QCursor(magnifier(ChartTool::ZoomOut), int(kLens.x()), int(kLens.y()));
}

QCursor zoomHorizontalCursor()
{
    return QCursor(magnifier(ChartTool::ZoomInHorizontal), int(kLens.x()), int(kLens.y()));
}

QCursor chartCursorByName(const QString &name)
{
    if (name == QLatin1String("MYCURSORPLUS")) return zoomInCursor();
    if (name == QLatin1String("MYCURSORMINUS")) return zoomOutCursor();
    if (name == QLatin1String("MYCURSORPLUSHORIZON")) return zoomHorizontalCursor();
    // Any other name falls back to the arrow cursor.
    return QCursor(Qt::ArrowCursor);
}

QIcon chartToolIcon(ChartTool tool)
{
    if (tool == ChartTool::ZoomIn || tool == ChartTool::ZoomOut || tool == ChartTool::ZoomInHorizontal)
        return QIcon(magnifier(tool));
    // Tools other than the three zooms share this pixmap; Drag gets the arrows and every other
    // tool the framed curve.
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (tool == ChartTool::Drag) {
        // Four arrows from the centre: move the view.
        const QPointF c(16, 16);
        const QPointF ends[] = {{16, 3}, {16, 29}, {3, 16}, {29, 16}};
        for (const QPointF &e : ends) {
            p.drawLine(c, e);
            // Each end lies 13 pixels from the centre, so d is a unit direction and n is
            // perpendicular to it; for the end (16, 3) the head lines run to (20, 7) and (12, 7).
            const QPointF d = (e - c) / 13.0;
            const QPointF n(-d.y(), d.x());
            p.drawLine(e, e - d * 4 + n * 4);
            p.drawLine(e, e - d * 4 - n * 4);
        }
    } else {
        // Show all: a frame with a curve inside.
        p.drawRect(QRectF(4, 6, 24, 20));
        QPainterPath curve;
        curve.moveTo(6, 22);
        curve.cubicTo(12, 4, 18, 30, 26, 10);
        p.setPen(QPen(Qt::red, 2));
        p.drawPath(curve);
    }
    return QIcon(pm);
}
