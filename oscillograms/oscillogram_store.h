#pragma once
// The device's oscillograms table: whether a date-time is stored, storing one oscillogram
// (numbered after the greatest stored number), and reading the stored ones newest first.
#include "oscillograms/oscillogram.h"

#include <QString>
#include <QVector>

class DatabaseConnection;

struct StoredOscillogram {
    qint64 number = 0;
    int kind = 0;
    int drive = 0;
    double dateTime = 0;
    QVector<double> samples;  // empty unless asked for
};

struct OscillogramStoreResult {
    bool ok = false;
    bool stored = false;  // false with ok: that date-time was stored before
    qint64 number = 0;
    QString error;
};

// A row with exactly this date-time; false with `error` set when the table cannot be read.
bool isOscillogramStored(
    DatabaseConnection &db, const QString &table, double dateTime, QString *error = nullptr);
// Appends the oscillogram unless its date-time is stored; in one transaction.
OscillogramStoreResult storeOscillogram(DatabaseConnection &db, const QString &table, const Oscillogram &osc);
// The rows in the table's default order (newest first), with their samples when asked.
QVector<StoredOscillogram> storedOscillograms(
    DatabaseConnection &db, const QString &table, bool withSamples, QString *error = nullptr);
