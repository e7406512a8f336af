#pragma once
// The points of one trend, read straight from the journal's table: one forward-only pass
// over the three numeric columns it needs (X, Y, record time) between two record times,
// into plain vectors ordered by X. A trend of a million records is read in one pass, never
// row by row through a data set's pages.
#include "browsing/trend_items.h"

#include <QString>
#include <QVector>

class DatabaseConnection;

struct TrendPoints {
    QVector<double> x;     // ascending
    QVector<double> y;     // null and text that is no number read as 0
    QVector<double> time;  // the record time of each point (the same as x on the time scale)

    int count() const { return x.size(); }
};

struct TrendQuery {
    Journal journal = Journal::Measurements;
    QString table;  // the device's table of the journal
    TrendItem item;
    bool timeScale = true;  // X the record times, else the record numbers
    double time0 = 0;       // record times from time0 to time1, both included
    double time1 = 0;
};

// False (points empty, error set) when the table cannot be read.
bool readTrendPoints(DatabaseConnection &db, const TrendQuery &query, TrendPoints &points, QString &error);

// The oldest and newest record time of a table; false when it has none or cannot be read.
bool trendTimeSpan(
    DatabaseConnection &db, Journal journal, const QString &table, double &oldest, double &newest);
