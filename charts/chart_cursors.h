#pragma once
// The pictures of the chart tools: the three zoom cursors (resources "MYCURSORPLUS",
// "MYCURSORMINUS", "MYCURSORPLUSHORIZON" of the original) and the tool-button icons,
// drawn in code.
#include <QCursor>
#include <QIcon>
#include <QPixmap>

enum class ChartTool { Drag, ZoomIn, ZoomInHorizontal, ZoomOut, ShowAll };

// The magnifier with "+", "-" or "<->"; 32 x 32, hot spot at the lens centre.
QPixmap chartCursorPixmap(ChartTool tool);
QCursor zoomInCursor();
QCursor zoomOutCursor();
QCursor zoomHorizontalCursor();
// By the resource name of the cursor; the arrow for an unknown name.
QCursor chartCursorByName(const QString &resourceName);

QIcon chartToolIcon(ChartTool tool);
