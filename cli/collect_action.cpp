// collect: the fleet's journals, signalization and clocks, once or every --interval seconds,
// until SIGTERM or SIGINT. The work is FleetCollector's; this file reads the words, prints
// the outcomes and handles the signals.
#include "cli/cli_actions.h"
#include "cli/serial_link_open.h"
#include "collect/fleet_collector.h"
#include "common/clock.h"
#include "database/database_connection.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <memory>

#include <unistd.h>

namespace {
constexpr int kMaxInterval = 7 * 86400;
constexpr qint64 kMaxFleetBytes = 1 << 20;

int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(stopPipe[1], &c, 1);
}

// The first SIGTERM or SIGINT lets the current storing batch finish and ends the run after
// it; the handler then resets, so a second one ends the program at once (each batch is one
// transaction, so the database stays whole).
class StopSignals
{
public:
    explicit StopSignals(std::function<void()> onStop)
    {
        if (::pipe(stopPipe) != 0) return;
        notifier_ = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [onStop] {
            char c;
            [[maybe_unused]] const auto n = ::read(stopPipe[0], &c, 1);
            onStop();
        });
        struct sigaction sa { };
        sa.sa_handler = onStopSignal;
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~StopSignals()
    {
        if (!notifier_) return;
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        notifier_.reset();
        ::close(stopPipe[0]);
        ::close(stopPipe[1]);
        stopPipe[0] = stopPipe[1] = -1;
    }

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction oldInt_ {
    }, oldTerm_ {};
};

struct CollectWords {
    QString fleetPath;
    bool once = false;
    int intervalS = 0;
    int jobs = 1;
};

QString parseWords(const QStringList &words, CollectWords *w)
{
    for (int i = 0; i < words.size(); ++i) {
        const QString &a = words[i];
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
        } else if (a == QLatin1String("--jobs")) {
            if (!number(1, 64, &w->jobs)) return QStringLiteral("--jobs is 1..64");
        } else {
            return QStringLiteral("collect: unexpected ") + a;
        }
    }
    if (w->fleetPath.isEmpty()) return QStringLiteral("collect needs --fleet FILE");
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
    if (o.serialNumber) j["serial_number"] = double(*o.serialNumber);
    QJsonObject journals;
    for (const CollectedJournal &k : o.journals) {
        QJsonObject one {{"on_device", k.onDevice}, {"read", k.read}, {"stored", k.stored},
            {"already", k.already}, {"complete", k.complete}};
        if (!k.error.isEmpty()) one["error"] = k.error;
        journals[journalName(k.kind)] = one;
    }
    j["journals"] = journals;
    if (o.signalizationRead) {
        j["alarm"] = o.alarm;
        j["alarms"] = QJsonArray::fromStringList(o.alarms);
        j["warnings"] = QJsonArray::fromStringList(o.warnings);
        j["self_diagnosis_faults"] = QJsonArray::fromStringList(o.selfDiagnosisFaults);
    }
    if (o.clockDriftS) j["clock_drift_s"] = double(*o.clockDriftS);
    if (o.clockDriftS) j["clock_set"] = o.clockSet;
    if (!o.ok) j["where"] = o.failWhere;
    return j;
}

QString outcomeText(const CollectOutcome &o)
{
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
    parts << (o.ok ? QStringLiteral("ok")
                   : QStringLiteral("FAILED at %1 (%2): %3").arg(o.failWhere, o.failKind, o.message));
    return parts.join(QStringLiteral(", "));
}
}  // namespace

int runCollectAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    CollectWords w;
    if (const QString why = parseWords(words, &w); !why.isEmpty()) return out.usage(why);
    QByteArray text;
    QString error;
    if (!readCliInput(w.fleetPath, kMaxFleetBytes, &text, &error))
        return out.fail(CliError::kFile, QStringLiteral("cannot read %1: %2").arg(w.fleetPath, error), 2);
    Fleet fleet;
    if (const QString why = parseFleet(text, &fleet); !why.isEmpty())
        return out.fail(CliError::kFile, w.fleetPath + QStringLiteral(": ") + why, 2);
    {
        // A database that cannot be opened is the run's failure, not every controller's.
        DatabaseConnection db;
        const auto opened = db.openWorking(o.dataDir, o.database);
        if (!opened.ok) return out.fail(CliError::kDatabase, opened.error, 1);
    }

    CollectLinkSettings link;
    link.dataDir = o.dataDir;
    link.database = o.database;
    link.jobs = w.jobs;
    link.timeoutMs = o.timeout;
    link.tries = o.tries;
    link.openSerial = [](const FleetDevice &d, RequestEngine &engine, QString *error) {
        return openCliSerialLink(d.serialPath, d.baud, d.parity, engine, error);
    };
    SystemClock clock;
    FleetCollector collector(fleet, link, clock);
    QEventLoop pause;
    StopSignals stopSignals([&] {
        collector.requestStop();
        pause.quit();
    });

    int cycles = 0, failedLast = 0, collected = 0, failedTotal = 0;
    const auto report = [&](const CollectOutcome &c) {
        if (c.ok)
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
    while (!collector.stopping()) {
        failedLast = collector.runCycle(report);
        ++cycles;
        if (w.once || collector.stopping()) break;
        QTimer::singleShot(w.intervalS * 1000, &pause, &QEventLoop::quit);
        pause.exec();
    }
    const bool stopped = collector.stopping();
    const QJsonObject summary {{"time", isoNow()}, {"summary", true}, {"cycles", cycles},
        {"collected", collected}, {"failed", failedTotal}, {"stopped", stopped}};
    const QString summaryText = QStringLiteral("%1 cycles, %2 collected, %3 failed%4")
                                    .arg(cycles)
                                    .arg(collected)
                                    .arg(failedTotal)
                                    .arg(stopped ? QStringLiteral(", stopped by a signal") : QString());
    if (stopped || failedLast == 0) {
        out.result(summary, summaryText);
        return 0;
    }
    if (!out.json()) out.line(summaryText);
    return out.fail(CliError::kIncomplete,
        QStringLiteral("%1 controllers failed in the last cycle").arg(failedLast), 1, summary);
}
