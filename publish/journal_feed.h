#pragma once
// The journal rows stored after a given running number, as the messages the broker gets one
// by one: each event with its code and the text of the event-code table, each switching
// with its stored values. The running number is the table's own, so "published up to N"
// survives restarts of the collector and of the broker.
#include "publish/live_payloads.h"
#include "schema/journal_schema.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVector>

class DatabaseConnection;

struct FeedRow {
    qint64 number = 0;
    QJsonObject payload;
};

// Up to `limit` rows numbered above `after`, oldest first; false with `error` when the table
// cannot be read. `codes` gives an event code's text (the stored one when it has none).
bool readRowsAfter(DatabaseConnection &db, Journal kind, const QString &table, qint64 after, int limit,
    const PublishedDevice &device, const QHash<int, QString> &codes, QVector<FeedRow> *rows, QString *error);
// The table's highest running number (0 when empty), or -1 when it cannot be read.
qint64 highestRowNumber(DatabaseConnection &db, Journal kind, const QString &table);
