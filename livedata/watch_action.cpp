/*
 * Runs the watch command. Each pass reads the configuration, clock, signalization and main-window
 * blocks in one device operation, and the registered decoders fill a local Poll. The result is
 * printed as one text line or one JSON object. runWatch owns the loop, the interval wait and the
 * stop on SIGINT or SIGTERM. poll does the reads and reports a failure as a kind and a reason.
 * textLine and jsonObject only format what the last poll decoded, through buildMainWindowView and
 * the signalization and self-diagnosis boxes, so values follow the main page's display rules.
 */
#include "livedata/watch_action.h"

#include "common/cli_output.h"

#include "config/config_decoders.h"
#include "devicedata/decoders.h"
#include "frame/device_operation.h"
#include "livedata/live_reads.h"
#include "livedata/main_window_view.h"
#include "livedata/signalization_view.h"
#include "livedata/stop_signals.h"
#include "modbus/command_table.h"
#include "modbus/request_engine.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace {
// Bounds of --interval in seconds: from a tenth of a second up to 86400 s, which is a day.
constexpr double kMinInterval = 0.1;
constexpr double kMaxInterval = 86400;

// The values a text line carries (the discrete signals only go into JSON).
const char *const kLineDriveKeys[] = {"OilTemperature", "DriveTemperature", "RpnNumber", "DriveCurrent",
    "ValMoment", "SwitchTime", "MechResource", "SwFullNumber"};

QString stamp(const QDateTime &t)
{
    return CliOutput::isoTime(t);
}

// Zero-padded, ISO-like text of the device clock with a fixed .000 fraction; a month of 3 gives
// "03".
QString deviceTime(const DeviceTimeData &t)
{
    return QStringLiteral("%1-%2-%3T%4:%5:%6.000")
        .arg(t.Year, 4, 10, QLatin1Char('0'))
        .arg(t.Month, 2, 10, QLatin1Char('0'))
        .arg(t.Day, 2, 10, QLatin1Char('0'))
        .arg(t.Hour, 2, 10, QLatin1Char('0'))
        .arg(t.Minute, 2, 10, QLatin1Char('0'))
        .arg(t.Second, 2, 10, QLatin1Char('0'));
}

QString fieldName(const ShownField &f)
{
    // Drive indices are 0-based but shown 1-based: drive 0 with key OilTemperature gives
    // "drive1.OilTemperature". A negative drive marks a field not tied to a drive, which is named
    // by its key alone.
    return f.drive >= 0 ? QStringLiteral("drive%1.%2").arg(f.drive + 1).arg(f.key) : f.key;
}

// The records the engine's decoders write into on each read, bound to them by the registration in
// runWatch.
struct Poll {
    DeviceDataState data;
    ConfigState config;
};

// Builds space-separated key=value words. Flags come as 0 or 1, then every present field not tied
// to a drive, then per-drive fields only for keys in kLineDriveKeys, and last the quoted alarm,
// warning and fault lists.
QString textLine(const QDateTime &now, Poll &p)
{
    const SignalizationData &s = p.data.Signalization;
    const MainWindowView view = buildMainWindowView(p.data.MainWindow, s, p.config.ControlConfigFromDevice);
    QStringList parts = {stamp(now), QStringLiteral("device=") + deviceTime(p.data.DeviceTime),
        QStringLiteral("alarm=%1").arg(int(s.AlarmActive)),
        QStringLiteral("warning=%1").arg(int(s.WarningActive)),
        QStringLiteral("selfdiag=%1").arg(int(s.SelfDiagnosisFault))};
    for (const ShownField &f : view.fields) {
        if (!f.present) continue;
        if (f.drive >= 0 &&
            std::find_if(std::begin(kLineDriveKeys), std::end(kLineDriveKeys),
                [&f](const char *k) { return f.key == QLatin1String(k); }) == std::end(kLineDriveKeys))
            continue;
        parts << fieldName(f) + QLatin1Char('=') + f.text;
    }
    // The boolean picks which ticked conditions are listed: here true fills the alarm list and
    // false the warning list.
    const QStringList alarms =
        tickedConditions(signalizationBoxes(s, p.config.ControlConfigFromDevice), true);
    const QStringList warnings =
        tickedConditions(signalizationBoxes(s, p.config.ControlConfigFromDevice), false);
    const QStringList faults = tickedConditions(
        selfDiagnosisBoxes(s.SelfDiagnosis1, s.SelfDiagnosis2, p.config.ControlConfigFromDevice), true);
    // An empty list adds no word at all, so a quiet device has no alarms= part. Items are joined
    // with "; " inside quotes, as in alarms="a; b".
    auto list = [&parts](const char *name, const QStringList &items) {
        if (!items.isEmpty())
            parts << QStringLiteral("%1=\"%2\"").arg(QLatin1String(name), items.join(QStringLiteral("; ")));
    };
    list("alarms", alarms);
    list("warnings", warnings);
    list("faults", faults);
    return parts.join(QLatin1Char(' '));
}

// Unlike the text line, this carries every field, the raw signalization words and the per-drive
// tap counts.
QJsonObject jsonObject(const QDateTime &now, Poll &p)
{
    const SignalizationData &s = p.data.Signalization;
    const ControlConfig &c = p.config.ControlConfigFromDevice;
    const MainWindowView view = buildMainWindowView(p.data.MainWindow, s, p.config.ControlConfigFromDevice);
    QJsonObject o;
    o[QStringLiteral("time")] = stamp(now);
    o[QStringLiteral("device_time")] = deviceTime(p.data.DeviceTime);
    o[QStringLiteral("alarm")] = s.AlarmActive;
    o[QStringLiteral("warning")] = s.WarningActive;
    o[QStringLiteral("self_diagnosis")] = s.SelfDiagnosisFault;
    o[QStringLiteral("drives_number")] = c.DrivesNumber;
    QJsonObject words;
    words[QStringLiteral("StatusWord")] = s.StatusWord;
    words[QStringLiteral("SelfDiagnosis1")] = s.SelfDiagnosis1;
    words[QStringLiteral("SelfDiagnosis2")] = s.SelfDiagnosis2;
    words[QStringLiteral("PhaseWarnings")] = s.PhaseWarnings;
    words[QStringLiteral("AlarmWord")] = s.AlarmWord;
    QJsonArray a, b, al;
    // The comma operator appends to all three arrays on each pass, so each holds kDriveCount
    // entries whatever DrivesNumber says.
    for (int d = 0; d < kDriveCount; ++d)
        a << s.DriveWarningsA[d], b << s.DriveWarningsB[d], al << s.DriveAlarms[d];
    words[QStringLiteral("DriveWarningsA")] = a;
    words[QStringLiteral("DriveWarningsB")] = b;
    words[QStringLiteral("DriveAlarms")] = al;
    o[QStringLiteral("signalization")] = words;

    // Absent values are null; a faulty sensor's value is null and named in sensor_faults.
    QJsonObject values;
    QJsonArray drives, sensorFaults;
    // One object per possible drive; only the first filledDrives are emitted below, so fields of
    // later drives are dropped.
    QJsonObject drive[kDriveCount];
    for (const ShownField &f : view.fields) {
        const QJsonValue v = f.present && !f.fault ? QJsonValue(f.value) : QJsonValue();
        if (f.fault) sensorFaults << fieldName(f);
        if (f.drive < 0)
            values[f.key] = v;
        else
            drive[f.drive][f.key] = v;
    }
    for (int d = 0; d < view.filledDrives; ++d) {
        drive[d][QStringLiteral("drive")] = d + 1;
        QJsonArray taps;
        // JSON numbers are doubles, and a 32-bit count fits in one exactly.
        for (uint32_t n : view.grids[d].counts) taps << double(n);
        drive[d][QStringLiteral("SwNumber")] = taps;
        drives << drive[d];
    }
    o[QStringLiteral("values")] = values;
    o[QStringLiteral("drives")] = drives;
    o[QStringLiteral("sensor_faults")] = sensorFaults;
    o[QStringLiteral("alarms")] =
        QJsonArray::fromStringList(tickedConditions(signalizationBoxes(s, c), true));
    o[QStringLiteral("warnings")] =
        QJsonArray::fromStringList(tickedConditions(signalizationBoxes(s, c), false));
    o[QStringLiteral("self_diagnosis_faults")] = QJsonArray::fromStringList(
        tickedConditions(selfDiagnosisBoxes(s.SelfDiagnosis1, s.SelfDiagnosis2, c), true));
    return o;
}

// One poll as the regular poll reads: configuration, clock, signalization, main window.
bool poll(const WatchLink &link, QString *kind, QString *why)
{
    RequestEngine &e = *link.engine;
    // Only a TCP link (host set) is reconnected, once per poll. A failed connect ends this poll as
    // no-connection, and the loop tries again after the next interval.
    if (!link.host.isEmpty() && !e.socketConnected()) {
        e.closeSocket();
        if (!e.connectSocket(link.host, link.port, link.connectTimeoutMs)) {
            *kind = QStringLiteral("no-connection");
            *why = QStringLiteral("no connection to %1:%2").arg(link.host).arg(link.port);
            return false;
        }
    }
    // When the operation does not start, the poll ends as busy without sending any request.
    DeviceOperation op(e, true);
    if (!op.started()) {
        *kind = QStringLiteral("busy");
        *why = QStringLiteral("the link is busy");
        return false;
    }
    // The reads run in short-circuit order, so the first one that fails skips the rest. The
    // failure kind then comes from the engine's last failure.
    const bool ok = op.request(CmdReadControlConfig, link.address) &&
        op.request(CmdReadDeviceTime, link.address) && readSignalizationBlock(op, link.address) &&
        readMainWindowBlocks(op, link.address);
    if (!ok) {
        *kind = requestFailureKind(e.lastFailure());
        *why = e.deviceAnswering() ? QStringLiteral("the reply was rejected")
                                   : QStringLiteral("no reply from the device");
        return false;
    }
    op.finish(QString::fromUtf8(LiveTexts::MainWindowLog), QString());
    return true;
}
}  // namespace

// Options come as name-value pairs and may repeat, with the last one winning; any other word is an
// error. An empty result means success. For example, --interval 0.05 is refused and so is --count
// 0, so polling without a limit comes only from the default.
QString parseWatchArguments(const QStringList &args, WatchOptions *o)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--interval") || a == QLatin1String("--count")) {
            if (i + 1 >= args.size()) return a + QStringLiteral(" needs a value");
            const QString v = args[++i];
            bool ok = false;
            if (a == QLatin1String("--interval")) {
                const double s = v.toDouble(&ok);
                // isfinite rejects infinite and NaN values before the range test.
                if (!ok || !std::isfinite(s) || s < kMinInterval || s > kMaxInterval)
                    return QStringLiteral("--interval is %1..%2 seconds").arg(kMinInterval).arg(kMaxInterval);
                o->intervalSeconds = s;
            } else {
                const int n = v.toInt(&ok);
                if (!ok || n < 1) return QStringLiteral("--count is a whole number of polls, 1 or more");
                o->count = n;
            }
        } else {
            return QStringLiteral("watch takes [--interval S] [--count N], not ") + a;
        }
    }
    return QString();
}

int runWatch(const WatchLink &link, const WatchOptions &options, const CliOutput &out)
{
    RequestEngine &e = *link.engine;
    // Decoded into this loop's own records; the exchange log stays in its file only.
    Poll p;
    // Binds p's records to the engine's decoders, so each reply of a poll is decoded into p, where
    // textLine and jsonObject read it.
    registerDeviceDataDecoders(e.decoders(), p.data, {});
    registerConfigDecoders(e.decoders(), p.config);
    // A text line is read by scripts: "." whatever the locale.
    const QLocale savedLocale;
    // The loop has no return inside it, so the restore after the loop runs on every stop.
    QLocale::setDefault(QLocale::c());

    bool stop = false;
    // Runs on the event loop's thread. It sets stop and breaks the engine's current request or
    // wait, so a stop inside poll or inside the interval wait ends it early.
    StopOnSignals stopper([&e, &stop] {
        stop = true;
        e.requestBreak();
    });
    // Stays 1 until a poll succeeds, so a run with no polls returns 1.
    int status = 1;
    // A count of 0 means no limit; otherwise at most count polls run.
    for (int n = 0; !stop && (options.count == 0 || n < options.count); ++n) {
        if (n > 0) {
            // Drops any leftover break before waiting, so the wait lasts the full interval unless
            // a new stop comes.
            e.clearBreak();
            // The interval is converted to ms and truncated: 2.5 s gives 2500. The predicate ends
            // the wait as soon as stop is set.
            e.waitUntil([&stop] { return stop; }, int(options.intervalSeconds * 1000));
            if (stop) break;
        }
        QString kind, why;
        const bool ok = poll(link, &kind, &why);
        if (stop) break;  // interrupted inside the poll: nothing to report
        const QDateTime now = QDateTime::currentDateTime();
        // Only one of the two forms is built: JSON mode passes an empty text, and text mode passes
        // an empty object.
        if (ok)
            out.result(
                out.json() ? jsonObject(now, p) : QJsonObject(), out.json() ? QString() : textLine(now, p));
        else
            out.fail(kind, why, 1, {{QStringLiteral("time"), stamp(now)}});
        // The status follows the last poll only: a failure followed by a success exits 0.
        status = ok ? 0 : 1;
    }
    QLocale::setDefault(savedLocale);
    return status;
}
