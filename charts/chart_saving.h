#pragma once
// Saving a chart as it is shown: a PNG picture or an SVG drawing, from the chart's context
// menu ("Сохранить как PNG...", "Сохранить как SVG...").
#include <QString>

class Dialogs;
class LineChart;

// Writes the chart at its current size; false when the file cannot be written.
bool saveChartPng(LineChart *chart, const QString &path);
bool saveChartSvg(LineChart *chart, const QString &path);
// The context menu of the chart; the file name is asked through the dialogs seam.
void addChartSaveMenu(LineChart *chart, Dialogs &dialogs);
