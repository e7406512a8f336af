#pragma once
// What the database pages show of each journal, read from its description: the captions of
// the condition combos with the columns they stand for, and the grid's own columns (title,
// width, display format). The condition captions are the whitelist of filterable columns.
#include "database/data_set_model.h"
#include "schema/journal_tables.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct FilterField {
    QString caption;
    QString column;
};

// The fields the first condition combo offers, in the grid's order (the second combo has an
// empty item first, then the same). Events: the one field "Код события".
QVector<FilterField> filterFields(Journal table);
QStringList filterCaptions(Journal table);
// The column of a caption, empty when the caption is not one of the journal's.
QString filterColumn(Journal table, const QString &caption);

// Columns of DBGrid8, DBGrid9 and DBGrid1 in the grid's order: dates first, the record
// number not shown; the switchings grid ends with the 150 calculated counters.
QVector<GridColumn> browseGridColumns(Journal table);
// The grid column of the events flag (-1: the journal has none).
int flagGridColumn(Journal table);

// The 150 calculated counter fields of the switchings query, counter number running
// fastest, then drive.
QStringList switchCounterFieldNames();
// The stored counter text of each drive (0..2) that the counters are computed from.
QStringList switchCounterTextColumns();

// The index that lets the events grid read its table in its order without sorting it: the
// events table has no key (measurements and switchings are keyed by their time already).
// "if not exists" and quoted names, so an existing file takes it as it is.
QString browseIndexStatement(Journal table, const QString &tableName);

// The events flag as the grid shows it: 0 "Ушло", 1 "Пришло", anything else "-".
QString eventFlagWord(const QVariant &flag);
