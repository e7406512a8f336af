#pragma once
// The quantities a journal's trend offers, read from the journal schema, and the rules that
// shape a trend from its values: the item list of the quantity combo, the series title, and
// the left axis.
#include "charts/chart_zoom_state.h"
#include "schema/journal_schema.h"

#include <QString>
#include <QVector>

struct TrendItem {
    QString text;    // the combo item and the chart title
    QString column;  // the stored column, or the calculated counter field
    QString suffix;  // the unit appended to the series title (may be empty)
    // A switch counter is read from its drive's counter text: counter 1..50 of drive 0..2.
    int counter = 0;
    int drive = 0;
    QString textColumn = QString();  // the drive's counter text

    QString seriesTitle() const { return text + suffix; }
};

// Measurements: the eleven measured quantities; switchings: those, the wear, tap, count,
// motor, torque and duration items per drive, then the 150 counters.
const QVector<TrendItem> &trendItems(Journal journal);

// The left axis of a drawn trend: no points [-10, 10], one value v [v - 10, v + 10], else
// the values' range widened by 5 % on each side.
AxisRange trendLeftRange(const QVector<double> &values);
