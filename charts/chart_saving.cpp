/*
 * Saves a LineChart as it is shown. PNG goes through QCustomPlot's savePng at the widget's size;
 * SVG is made by painting the chart into a QSvgGenerator through a QCPPainter. addChartSaveMenu
 * wires both to a right-click menu that asks for a file name and reports a failed save.
 */
#include "charts/chart_saving.h"

#include "charts/line_chart.h"
#include "common/dialogs.h"

#include <QMenu>
#include <QSvgGenerator>

bool saveChartPng(LineChart *chart, const QString &path)
{
    return chart->savePng(path, chart->width(), chart->height());
}

bool saveChartSvg(LineChart *chart, const QString &path)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(chart->size());
    // The view box equals the size, so one SVG unit is one widget pixel.
    svg.setViewBox(QRect(QPoint(0, 0), chart->size()));
    svg.setTitle(chart->title());
    QCPPainter painter;
    // A generator that cannot open its file fails here.
    if (!painter.begin(&svg)) return false;
    chart->toPainter(&painter, chart->width(), chart->height());
    return painter.end();
}

void addChartSaveMenu(LineChart *chart, Dialogs &dialogs)
{
    // Without the custom policy the widget never emits customContextMenuRequested.
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        chart, &QWidget::customContextMenuRequested, chart, [chart, &dialogs](const QPoint &pos) {
            QMenu menu(chart);
            QAction *png = menu.addAction(QStringLiteral("Сохранить как PNG..."));
            menu.addAction(QStringLiteral("Сохранить как SVG..."));
            QAction *chosen = menu.exec(chart->mapToGlobal(pos));
            // Null when the menu is dismissed without a choice.
            if (!chosen) return;
            // The only other action is SVG, so any choice other than PNG means SVG.
            const bool asPng = chosen == png;
            const QString path = dialogs.saveFileName(QStringLiteral("Сохранить диаграмму"), QString(),
                asPng ? QStringLiteral("Рисунок PNG (*.png)") : QStringLiteral("Рисунок SVG (*.svg)"));
            // An empty name ends here, with no save and no error.
            if (path.isEmpty()) return;
            if (!(asPng ? saveChartPng(chart, path) : saveChartSvg(chart, path)))
                dialogs.error(QStringLiteral("Ошибка"), QStringLiteral("Не удалось сохранить файл ") + path);
        });
}
