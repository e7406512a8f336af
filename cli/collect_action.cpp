// collect: the fleet's journals, signalization and clocks, once or every --interval seconds,
// until SIGTERM or SIGINT. The work is FleetCollector's; this file reads the words, prints
// the outcomes and handles the signals.
#include "cli/cli_actions.h"
#include "cli/serial_link_open.h"
#include "collect/collect_marks.h"
#include "collect/collector_metrics.h"
#include "collect/fleet_collector.h"
#include "collect/fleet_publisher.h"
#include "common/clock.h"
#include "common/signal_stop.h"
#include "database/collect_tables.h"
#include "database/database_connection.h"
#include "database/database_files.h"
#include "database/server_watch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

namespace {
// The longest --interval is seven days, 604800 seconds.
constexpr int kMaxInterval = 7 * 86400;
// Fleet files over 1 MiB (1048576 bytes) are refused by readCliInput.
constexpr qint64 kMaxFleetBytes = 1 << 20;

// The collect action's own words. intervalS stays 0 unless --interval is given, which is how
// parseWords tells --once from --interval.
struct CollectWords {
    QString fleetPath;
    bool once = false;
    int intervalS = 0;
    int jobs = 1;
    QString metricsPath;
    QString collector;  // the name other masters sharing the server see
    bool status = false;
};

QString parseWords(const QStringList &words, CollectWords *w)
{
    for (int i = 0; i < words.size(); ++i) {
        const QString &a = words[i];
        // Reads the value after the option into *v and always steps i past it, even when it is
        // missing. A missing or non-numeric value fails, as in "--jobs x", and so does one out of
        // range, as in "--jobs 65".
        auto number = [&](int lo, int hi, int *v) {
            bool ok = false;
            *v = i + 1 < words.size() ? words[i + 1].toInt(&ok) : 0;
            ++i;
            return ok && *v >= lo && *v <= hi;
        };
        if (a == QLatin1String("--fleet")) {
            if (i + 1 >= words.size() || words[i + 1].isEmpty())
                return QStringLiteral("--fleet needs a file");
            w->fleetPath = words[++i];
        } else if (a == QLatin1String("--once")) {
            w->once = true;
        } else if (a == QLatin1String("--interval")) {
            if (!number(1, kMaxInterval, &w->intervalS))
                return QStringLiteral("--interval is 1..%1 seconds").arg(kMaxInterval);
        } else if (a == QLatin1String("--metrics")) {
            // Unlike --fleet, whose "-" readCliInput reads from standard input, --metrics refuses
            // "-".
            if (i + 1 >= words.size() || words[i + 1].isEmpty() || words[i + 1] == QLatin1String("-"))
                return QStringLiteral("--metrics needs a file");
            w->metricsPath = words[++i];
        } else if (a == QLatin1String("--jobs")) {
            if (!number(1, 64, &w->jobs)) return QStringLiteral("--jobs is 1..64");
        } else if (a == QLatin1String("--collector")) {
            // The name must have non-blank text; its at most 60 characters are counted before
            // trimming.
            if (i + 1 >= words.size() || words[i + 1].trimmed().isEmpty() || words[i + 1].size() > 60)
                return QStringLiteral("--collector needs a name of 1..60 characters");
            w->collector = words[++i];
        } else if (a == QLatin1String("--status")) {
            w->status = true;
        } else {
            return QStringLiteral("collect: unexpected ") + a;
        }
    }
    // --status only reads the shared server, so it rejects the words that drive a collection;
    // --jobs, --metrics and --collector are still accepted there and have no effect.
    if (w->status) {
        if (!w->fleetPath.isEmpty() || w->once || w->intervalS > 0)
            return QStringLiteral("collect --status takes no --fleet, --once or --interval");
        return QString();
    }
    if (w->fleetPath.isEmpty()) return QStringLiteral("collect needs --fleet FILE");
    // Exactly one of --once and --interval is required: both, or neither, fails.
    if (w->once == (w->intervalS > 0)) return QStringLiteral("collect takes one of --once and --interval");
    return QString();
}

QString isoNow()
{
    return CliOutput::isoTime(QDateTime::currentDateTime());
}

// The fields of a controller's line; "ok", "error" and "message" are the output's.
QJsonObject outcomeJson(const CollectOutcome &o)
{
    QJsonObject j {{"time", isoNow()}, {"name", o.name}, {"duration_ms", double(o.durationMs)}};
    // What was not read is null, never left out.
    j["serial_number"] = o.serialNumber ? QJsonValue(double(*o.serialNumber)) : QJsonValue();
    QJsonObject journals;
    for (const CollectedJournal &k : o.journals) {
        QJsonObject one {{"on_device", k.onDevice}, {"read", k.read}, {"stored", k.stored},
            {"already", k.already}, {"complete", k.complete}};
        one["error"] = k.error.isEmpty() ? QJsonValue() : QJsonValue(k.error);
        // Journals are keyed by their name, so two entries of the same kind would leave only the
        // last.
        journals[journalName(k.kind)] = one;
    }
    j["journals"] = journals;
    // Signalization fields are null when it was not read, not empty arrays, so "not read" stays
    // distinct from "none".
    const auto read = [](bool isRead, const QJsonValue &v) { return isRead ? v : QJsonValue(); };
    const bool sig = o.signalizationRead;
    j["alarm"] = read(sig, o.alarm);
    j["alarms"] = read(sig, QJsonArray::fromStringList(o.alarms));
    j["warnings"] = read(sig, QJsonArray::fromStringList(o.warnings));
    j["self_diagnosis_faults"] = read(sig, QJsonArray::fromStringList(o.selfDiagnosisFaults));
    // clock_drift_s and clock_set are both null when no drift was measured; the 0.0 only fills the
    // unused branch.
    j["clock_drift_s"] = read(bool(o.clockDriftS), o.clockDriftS ? double(*o.clockDriftS) : 0.0);
    j["clock_set"] = read(bool(o.clockDriftS), o.clockSet);
    // "where" is set only for a failure, "read_by" only when another collector read the
    // controller.
    j["where"] = read(!o.ok, o.failWhere);
    j["read_by"] = read(!o.readBy.isEmpty(), o.readBy);
    return j;
}

// Which collector read each controller last, when, in which cycle and with what result:
// from the server that the collectors share.
int printStatus(const CliOptions &o, const CliOutput &out)
{
    DatabaseConnection db;
    const auto opened = db.openWorking(o.dataDir, o.database);
    if (!opened.ok) return out.fail(CliError::kDatabase, opened.error, 1);
    // The status lives only in tables shared on a server; with a database that is not shared, the
    // request is a usage error (status 2).
    if (!db.sharesCollection())
        return out.usage(
            QStringLiteral("collect --status: the collectors keep it only on a server (--database)"));
    QString error;
    const QVector<ControllerReading> all = CollectTables::readings(db, &error);
    // The error text is checked, not the list, because an empty list is a valid answer.
    if (!error.isEmpty()) return out.fail(CliError::kDatabase, error, 1);
    for (const ControllerReading &r : all) {
        // Read times are converted to local time for display, in both the JSON and the text.
        QJsonObject j {{"name", r.name}, {"fleet", r.fleet}, {"collector", r.collector},
            {"time", CliOutput::isoTime(r.readAt.toLocalTime())}, {"cycle", double(r.cycle)},
            {"result", r.result}, {"collected", r.ok}};
        j["serial_number"] = r.serialNumber ? QJsonValue(double(*r.serialNumber)) : QJsonValue();
        out.result(j,
            QStringLiteral("%1, serial %2, by %3 at %4, cycle %5: %6")
                .arg(r.name, r.serialNumber ? QString::number(*r.serialNumber) : QStringLiteral("-"),
                    r.collector, CliOutput::isoTime(r.readAt.toLocalTime()))
                .arg(r.cycle)
                .arg(r.result));
    }
    // An empty table is still a success; the note goes to standard error unless quiet.
    if (all.isEmpty()) out.note(QStringLiteral("no collector has read a controller into this database yet"));
    return out.summary({{"controllers", int(all.size())}}, QStringLiteral("%1 controllers").arg(all.size()));
}

QString outcomeText(const CollectOutcome &o)
{
    // A controller that another collector read gets a short line without counts.
    if (!o.readBy.isEmpty()) return o.name + QStringLiteral(", read by ") + o.readBy;
    QStringList parts {o.name};
    if (o.serialNumber) parts << QStringLiteral("serial %1").arg(*o.serialNumber);
    for (const CollectedJournal &k : o.journals)
        parts << QStringLiteral("%1: %2 read, %3 stored, %4 already%5")
                     .arg(journalName(k.kind))
                     .arg(k.read)
                     .arg(k.stored)
                     .arg(k.already)
                     .arg(k.error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(k.error));
    if (o.signalizationRead)
        parts << QStringLiteral("%1 alarms, %2 warnings, %3 self-diagnosis faults")
                     .arg(o.alarms.size())
                     .arg(o.warnings.size())
                     .arg(o.selfDiagnosisFaults.size());
    if (o.clockDriftS)
        parts << QStringLiteral("clock drift %1 s%2")
                     .arg(*o.clockDriftS)
                     .arg(o.clockSet ? QStringLiteral(", set") : QString());
    parts << QStringLiteral("%1 ms").arg(o.durationMs);
    // A failure ends the line with "FAILED at WHERE (KIND): MESSAGE".
    parts << (o.ok ? QStringLiteral("ok")
                   : QStringLiteral("FAILED at %1 (%2): %3").arg(o.failWhere, o.failKind, o.message));
    return parts.join(QStringLiteral(", "));
}
}  // namespace

int runCollectAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    CollectWords w;
    // Bad words end with status 2 through usage.
    if (const QString why = parseWords(words, &w); !why.isEmpty()) return out.usage(why);
    if (w.status) return printStatus(o, out);
    QByteArray text;
    QString error;
    // An unreadable or invalid fleet file, or a data folder the marks cannot use, ends with status
    // 2 before any controller is contacted.
    if (!readCliInput(w.fleetPath, kMaxFleetBytes, &text, &error)) return out.fail(CliError::kFile, error, 2);
    Fleet fleet;
    if (const QString why = parseFleet(text, &fleet); !why.isEmpty())
        return out.fail(CliError::kFile, w.fleetPath + QStringLiteral(": ") + why, 2);
    if (const QString why = CollectMarks::fileProblem(o.dataDir); !why.isEmpty())
        return out.fail(CliError::kFile, why, 2);
    {
        // A database that cannot be opened is the run's failure, not every controller's.
        DatabaseConnection db;
        // db lives only inside this block; it only checks that the working database opens.
        const auto opened = db.openWorking(o.dataDir, o.database);
        if (!opened.ok) return out.fail(CliError::kDatabase, opened.error, 1);
    }

    CollectLinkSettings link;
    link.dataDir = o.dataDir;
    link.database = o.database;
    link.jobs = w.jobs;
    // Without --collector, the id is the host name and process id, e.g. "host1/4242", so it
    // differs between runs.
    link.collectorId = !w.collector.isEmpty()
        ? w.collector
        : QStringLiteral("%1/%2").arg(QHostInfo::localHostName()).arg(QCoreApplication::applicationPid());
    link.timeoutMs = o.timeout;
    link.tries = o.tries;
    // Each fleet device opens its own serial line with its own port settings, through the same
    // helper as the command-line link.
    link.openSerial = [](const FleetDevice &d, RequestEngine &engine, QString *error) {
        return openCliSerialLink(d.serialPath, d.baud, d.parity, engine, error);
    };
    SystemClock clock;
    FleetCollector collector(fleet, link, clock);
    std::unique_ptr<FleetPublisher> publisher;
    // The publisher exists only when the fleet names an MQTT broker; its marks folder and password
    // are checked first, and a problem with either ends with status 2.
    if (fleet.mqtt) {
        if (const QString why = PublishMarks::fileProblem(o.dataDir); !why.isEmpty())
            return out.fail(CliError::kFile, why, 2);
        MqttSettings mqtt = *fleet.mqtt;
        if (const QString why = loadMqttPassword(&mqtt); !why.isEmpty())
            return out.fail(CliError::kFile, why, 2);
        // The broker's troubles are told once on standard error; the collection goes on.
        publisher =
            std::make_unique<FleetPublisher>(mqtt, o.dataDir, o.database, [&out](const QString &text) {
                std::fprintf(out.errStream(), "ktzrpn-cli: %s\n", qPrintable(text));
            });
        // The goodbye on exit is set only for --interval runs; a --once run does not send it.
        publisher->setGoodbyeOnExit(!w.once);
        collector.setPublisher(publisher.get());
    }
    CollectorMetrics metrics;
    // The metrics writer receives the working database's files as protected.
    const ProtectedFiles metricsProtected = workingDatabaseFiles(o.dataDir, o.database);
    QEventLoop pause;
    // The first SIGTERM or SIGINT lets the current storing batch finish and ends the run after
    // it; a server that does not answer then is cut off, and a run that still has not ended
    // is ended. A second signal ends the program at once (each batch is one transaction, so
    // the database stays whole).
    SignalStop stopSignals(
        [&] {
            // The first signal asks the collector to stop and also quits the interval wait, so a
            // run sleeping between cycles ends at once.
            collector.requestStop();
            pause.quit();
        },
        ServerWatch::breakAll,
        [&out] {
            out.fail(CliError::kInterrupted,
                QStringLiteral("stopped by a signal; the database did not finish in time, the batches under "
                               "way are not stored"),
                1);
        },
        1);

    // failedLast counts only the latest cycle and decides the exit status; the other counters span
    // the whole run.
    int cycles = 0, failedLast = 0, collected = 0, failedTotal = 0, readByOthers = 0;
    const auto report = [&](const CollectOutcome &c) {
        // Every outcome feeds the metrics, whether collected, failed or read by another collector.
        metrics.add(c, QDateTime::currentDateTime());
        // Read-by-others is tested before ok, so a controller that another collector read is never
        // counted as collected.
        if (!c.readBy.isEmpty())
            ++readByOthers;
        else if (c.ok)
            ++collected;
        else
            ++failedTotal;
        if (c.ok) {
            out.result(outcomeJson(c), outcomeText(c));
            return;
        }
        // A failed controller is a line like the others, and its reason goes to standard error.
        if (!out.json()) out.line(outcomeText(c));
        out.fail(c.failKind, c.name + QStringLiteral(": ") + c.message, 1, outcomeJson(c));
    };
    QString metricsTrouble;
    while (!collector.stopping()) {
        QElapsedTimer took;
        took.start();
        // The count returned for this cycle is what the final summary reports as failed in the
        // last cycle.
        failedLast = collector.runCycle(report);
        ++cycles;
        if (!w.metricsPath.isEmpty()) {
            metrics.endCycle(took.elapsed(), QDateTime::currentDateTime());
            // A metrics file that cannot be written is told once, not every cycle.
            const QString why = metrics.write(w.metricsPath, metricsProtected);
            // why is empty after a good write, so a file that recovers resets metricsTrouble, and
            // a later failure is told again.
            if (!why.isEmpty() && why != metricsTrouble)
                std::fprintf(out.errStream(), "ktzrpn-cli: the metrics file: %s\n", qPrintable(why));
            metricsTrouble = why;
        }
        // --once runs exactly one cycle; a stop request ends the loop before any wait.
        if (w.once || collector.stopping()) break;
        // The wait starts after a cycle ends, so with --interval 600 cycles start 600000 ms plus
        // the cycle's own duration apart; a signal quits pause earlier.
        QTimer::singleShot(w.intervalS * 1000, &pause, &QEventLoop::quit);
        pause.exec();
    }
    const bool stopped = collector.stopping();
    const QJsonObject summary {{"time", isoNow()}, {"cycles", cycles}, {"collected", collected},
        {"failed", failedTotal}, {"read_by_others", readByOthers}, {"stopped", stopped}};
    const QString summaryText = QStringLiteral("%1 cycles, %2 collected, %3 failed, %4 read by others%5")
                                    .arg(cycles)
                                    .arg(collected)
                                    .arg(failedTotal)
                                    .arg(readByOthers)
                                    .arg(stopped ? QStringLiteral(", stopped by a signal") : QString());
    // A run stopped by a signal, or one whose last cycle had no failures, succeeds even when
    // earlier cycles failed; otherwise the summary is reported as incomplete.
    if (stopped || failedLast == 0) return out.summary(summary, summaryText);
    return out.failedSummary(CliError::kIncomplete,
        QStringLiteral("%1 controllers failed in the last cycle").arg(failedLast), summary, summaryText);
}
