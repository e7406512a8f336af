#pragma once
// The collector's health for monitoring: after each cycle a Prometheus text file (the node
// exporter's textfile collector reads it) with, per controller, the last success, the last
// failure's kind, the records read and stored per journal, the alarm and warning state and
// the clock drift, and per cycle its duration and controller counts. The file is replaced
// whole, so the exporter never reads half of it.
#include "common/atomic_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

struct CollectOutcome;

class CollectorMetrics
{
public:
    // One controller's outcome of the cycle under way.
    void add(const CollectOutcome &o, const QDateTime &when);
    // The cycle ended after `durationMs`.
    void endCycle(qint64 durationMs, const QDateTime &when);
    QByteArray text() const;
    // Writes `path` whole; the reason when it cannot.
    QString write(const QString &path, const ProtectedFiles &protectedFiles) const;

private:
    struct Journal {
        qint64 read = 0, stored = 0;
    };
    struct Controller {
        std::optional<quint32> serial;
        bool up = false;
        std::optional<QDateTime> lastSuccess;
        QString lastFailureKind, lastFailureWhere;
        std::optional<QDateTime> lastFailure;
        QMap<QString, Journal> journals;
        std::optional<bool> alarm, warning, selfDiagnosis;
        std::optional<qint64> clockDriftS;
    };
    QMap<QString, Controller> controllers_;
    int cycles_ = 0;
    int collected_ = 0, failed_ = 0, resting_ = 0;  // the cycle under way
    int lastCollected_ = 0, lastFailed_ = 0, lastResting_ = 0;
    qint64 lastDurationMs_ = 0;
    std::optional<QDateTime> lastEnd_;
};
