#pragma once
// What several collectors sharing one server keep in it: where each journal was read up to
// (the marks, written in the transaction of the records they describe), the shared cycle of
// a fleet, and each controller's last reading (who, when, which cycle, with what result, and
// its failures in a row). PostgreSQL only; the tables are made on first use.
#include "schema/journal_schema.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

class DatabaseConnection;

struct ServerMark {
    JournalMark mark;
    qint64 rows = 0;  // the table's row count when it was taken
};

struct ControllerReading {
    QString fleet;
    QString name;
    std::optional<quint32> serialNumber;
    QString collector;
    qint64 cycle = 0;
    QDateTime readAt;
    bool ok = false;
    QString result;        // "ok", or the failure kind and message
    int failures = 0;      // in a row
    qint64 restUntil = 0;  // the last cycle it rests in
};

namespace CollectTables {

// Creates the tables when missing; the server's error, or empty.
QString ensure(DatabaseConnection &db);

std::optional<ServerMark> mark(DatabaseConnection &db, quint32 serial, Journal kind, QString *error);
// Inside the caller's transaction when one is open. Number 0 forgets the journal.
QString setMark(DatabaseConnection &db, quint32 serial, Journal kind, const JournalMark &mark, qint64 rows);

// The fleet's cycle this collector takes part in: the current one while some controller of
// `names` has not been read in it, else the next one (begun now). 0 with *error on failure.
qint64 joinCycle(DatabaseConnection &db, const QString &fleet, const QStringList &names, QString *error);

// The controller's last reading in `fleet` (none yet: std::nullopt).
std::optional<ControllerReading> reading(
    DatabaseConnection &db, const QString &fleet, const QString &name, QString *error);
QString setReading(DatabaseConnection &db, const ControllerReading &r);
// Every controller's last reading, by fleet and name.
QVector<ControllerReading> readings(DatabaseConnection &db, QString *error);

}  // namespace CollectTables
