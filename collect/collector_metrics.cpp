/*
 * Builds the collector's monitoring text from per-controller state gathered by add and per-cycle
 * totals rolled over by endCycle. add merges each outcome into the controller's entry by name,
 * keeping earlier values where the outcome leaves a field empty. endCycle moves the running
 * outcome counts into the last-cycle fields and zeroes them. text writes one metric family after
 * another: each Family emits its HELP and TYPE lines, then one sample line per controller. write
 * stores the result whole through writeWholeFile.
 */
#include "collect/collector_metrics.h"

#include "collect/fleet_collector.h"

namespace {

// A label value as the text format wants it: backslash, quote and line feed escaped.
QString labelValue(const QString &v)
{
    QString out;
    // Example: a name a"b becomes a\"b, and a real line feed becomes a backslash followed by n.
    for (const QChar c : v) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            out += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString seconds(const QDateTime &t)
{
    // Milliseconds since the epoch as seconds with three decimals, e.g. 1500 ms gives "1.500".
    return QString::number(double(t.toMSecsSinceEpoch()) / 1000.0, 'f', 3);
}

// Holds a reference to the output, so a Family is used only while `out` lives. Its header lines
// are written on construction, so families appear in the order they are created.
class Family
{
public:
    Family(QString &out, const char *name, const char *type, const char *help) : out_(out), name_(name)
    {
        out_ += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                    .arg(name_, QLatin1String(help), QLatin1String(type));
    }
    void sample(const QString &labels, const QString &value)
    {
        // An empty label set writes the bare name, as in "name 7"; otherwise the sample reads
        // name{controller="a"} 7.
        out_ += name_ + (labels.isEmpty() ? QString() : QLatin1Char('{') + labels + QLatin1Char('}')) +
            QLatin1Char(' ') + value + QLatin1Char('\n');
    }

private:
    QString &out_;
    QString name_;
};
}  // namespace

void CollectorMetrics::add(const CollectOutcome &o, const QDateTime &when)
{
    // operator[] creates the entry on a controller's first outcome, so every controller ever
    // reported stays in the output.
    Controller &c = controllers_[o.name];
    // An outcome without a serial keeps the serial learnt before.
    if (o.serialNumber) c.serial = o.serialNumber;
    // Only the latest outcome counts. A controller found read by another collector comes with ok
    // set, so it shows as up.
    c.up = o.ok;
    if (o.ok) {
        c.lastSuccess = when;
        ++collected_;
    } else {
        c.lastFailure = when;
        c.lastFailureKind = o.failKind;
        c.lastFailureWhere = o.failWhere;
        // A skipped outcome is a controller left resting after repeated failures. It is counted
        // apart from real failures.
        ++(o.skipped ? resting_ : failed_);
    }
    for (const CollectedJournal &j : o.journals) {
        // Read and stored totals add up across cycles per journal name, which is why they are
        // exported as counters.
        Journal &k = c.journals[journalName(j.kind)];
        k.read += j.read;
        k.stored += j.stored;
    }
    // The states change only when the signalization was read, so a failed reading keeps the last
    // known state.
    if (o.signalizationRead) {
        c.alarm = o.alarm || !o.alarms.isEmpty();
        c.warning = !o.warnings.isEmpty();
        c.selfDiagnosis = !o.selfDiagnosisFaults.isEmpty();
    }
    // Only an outcome that measured the drift replaces it; a drift of 0 still counts as measured.
    if (o.clockDriftS) c.clockDriftS = o.clockDriftS;
}

void CollectorMetrics::endCycle(qint64 durationMs, const QDateTime &when)
{
    ++cycles_;
    lastDurationMs_ = durationMs;
    lastEnd_ = when;
    // text reports these last-cycle counts, while the running ones restart at zero for the next
    // cycle.
    lastCollected_ = collected_;
    lastFailed_ = failed_;
    lastResting_ = resting_;
    collected_ = failed_ = resting_ = 0;
}

QByteArray CollectorMetrics::text() const
{
    QString out;
    // Every sample of a controller starts with these labels. serial_number is added once known,
    // e.g. controller="a",serial_number="1234".
    auto who = [](const QString &name, const Controller &c) {
        QString l = QStringLiteral("controller=\"%1\"").arg(labelValue(name));
        if (c.serial) l += QStringLiteral(",serial_number=\"%1\"").arg(*c.serial);
        return l;
    };
    {
        Family f(out, "ktzrpn_collect_controller_up", "gauge",
            "1 when the controller was collected in the last cycle.");
        for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
            f.sample(who(it.key(), *it), it->up ? QStringLiteral("1") : QStringLiteral("0"));
    }
    {
        Family f(out, "ktzrpn_collect_controller_last_success_timestamp_seconds", "gauge",
            "When the controller was last collected in whole.");
        // Controllers never collected, or never failed, are left out of these families rather than
        // given zero.
        for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
            if (it->lastSuccess) f.sample(who(it.key(), *it), seconds(*it->lastSuccess));
    }
    {
        Family f(out, "ktzrpn_collect_controller_last_failure_timestamp_seconds", "gauge",
            "When the controller last failed; its kind and where it failed as labels.");
        for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
            if (it->lastFailure)
                f.sample(who(it.key(), *it) +
                        QStringLiteral(",kind=\"%1\",where=\"%2\"")
                            .arg(labelValue(it->lastFailureKind), labelValue(it->lastFailureWhere)),
                    seconds(*it->lastFailure));
    }
    // Pointers to members let one loop write both counter families. The help text is chosen by
    // comparing the member.
    const std::pair<const char *, qint64 Journal::*> counts[] = {
        {"ktzrpn_collect_records_read_total", &Journal::read},
        {"ktzrpn_collect_records_stored_total", &Journal::stored}};
    for (const auto &[name, member] : counts) {
        Family f(out, name, "counter",
            member == &Journal::read
                ? "Journal records read from the controller since the collector started."
                : "Journal records stored into the database since the collector started.");
        for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
            for (auto j = it->journals.begin(); j != it->journals.end(); ++j)
                f.sample(who(it.key(), *it) + QStringLiteral(",journal=\"%1\"").arg(j.key()),
                    QString::number(*j.*member));
    }
    // Each state family samples only controllers whose signalization has been read at least once;
    // from then on it writes 1 or 0.
    const std::pair<const char *, std::optional<bool> Controller::*> states[] = {
        {"ktzrpn_collect_alarm", &Controller::alarm}, {"ktzrpn_collect_warning", &Controller::warning},
        {"ktzrpn_collect_self_diagnosis_fault", &Controller::selfDiagnosis}};
    for (const auto &[name, member] : states) {
        Family f(out, name, "gauge", "1 when the controller's last signalization read showed it.");
        for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
            if ((*it).*member)
                f.sample(who(it.key(), *it), *((*it).*member) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    {
        Family f(out, "ktzrpn_collect_clock_drift_seconds", "gauge",
            "The controller's clock minus this computer's.");
        for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
            if (it->clockDriftS) f.sample(who(it.key(), *it), QString::number(*it->clockDriftS));
    }
    // The cycle families appear only after the first endCycle, which is where lastEnd_ is set.
    if (lastEnd_) {
        Family(out, "ktzrpn_collect_cycles_total", "counter", "Collection cycles ended.")
            .sample(QString(), QString::number(cycles_));
        Family(out, "ktzrpn_collect_cycle_duration_seconds", "gauge", "How long the last cycle took.")
            .sample(QString(), QString::number(double(lastDurationMs_) / 1000.0, 'f', 3));
        Family(out, "ktzrpn_collect_cycle_end_timestamp_seconds", "gauge", "When the last cycle ended.")
            .sample(QString(), seconds(*lastEnd_));
        // One family with three samples labelled by outcome, taken from the counts endCycle saved.
        Family f(
            out, "ktzrpn_collect_cycle_controllers", "gauge", "Controllers of the last cycle by outcome.");
        f.sample(QStringLiteral("outcome=\"collected\""), QString::number(lastCollected_));
        f.sample(QStringLiteral("outcome=\"failed\""), QString::number(lastFailed_));
        f.sample(QStringLiteral("outcome=\"resting\""), QString::number(lastResting_));
    }
    return out.toUtf8();
}

QString CollectorMetrics::write(const QString &path, const ProtectedFiles &protectedFiles) const
{
    // The whole text is written in one call. An empty string means success; otherwise the
    // failure's text is returned.
    const FileWriteFailure f = writeWholeFile(path, text(), protectedFiles);
    return f.kind == FileWriteFailure::None ? QString() : f.text();
}
