#pragma once
// Retention: the stored records of one journal older than a date deleted from every device's
// table (or one device's), in short batches, each its own transaction holding the table only
// for its moment, so collectors and windows storing meanwhile wait for one batch at most.
// On a server a table whose controller another master holds (a collector reading it on) is
// left alone and named.
#include "schema/journal_schema.h"

#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class DatabaseConnection;

struct PrunedTable {
    QString table;
    quint32 serialNumber = 0;
    qint64 deleted = 0;
    qint64 kept = 0;  // rows left (-1: not counted, the table was left alone)
    QString heldBy;   // left alone: the master reading the controller
};

struct PruneResult {
    bool ok = true;
    QString error;  // the database's text; the batches before it stay deleted
    QVector<PrunedTable> tables;
    qint64 deleted() const;
};

struct PruneSetup {
    Journal kind = Journal::Measurements;
    double before = 0;  // day count: records with an earlier record time go
    std::optional<quint32> serialNumber;
    int batchSize = 5000;
    // Runs inside each batch's transaction after its rows went (marks of collectors follow the
    // row count); an error it returns undoes the batch and stops.
    std::function<QString(quint32 serial, qint64 deleted)> inBatch;
};

PruneResult pruneJournal(DatabaseConnection &db, const PruneSetup &setup);
