// watch: the live values of one controller (livedata/watch_run.h), one line (or one JSON object)
// per poll, with this program's words and output.
#include "cli/cli_actions.h"
#include "cli/cli_session.h"
#include "config/config_records.h"
#include "devicedata/device_time_text.h"
#include "devicedata/records.h"
#include "devices/device_identity.h"
#include "livedata/main_window_view.h"
#include "livedata/signalization_view.h"
#include "livedata/watch_run.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/request_engine.h"
#include "publish/watch_publisher.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {
// The values a text line carries (the discrete signals only go into JSON).
const char *const kLineDriveKeys[] = {"OilTemperature", "DriveTemperature", "RpnNumber", "DriveCurrent",
    "ValMoment", "SwitchTime", "MechResource", "SwFullNumber"};

QString stamp(const QDateTime &t)
{
    return CliOutput::isoTime(t);
}

// Drive indexes start at 0 and names at 1: drive 0 with key OilTemperature becomes
// "drive1.OilTemperature". Fields not tied to a drive keep their plain key.
QString fieldName(const ShownField &f)
{
    return f.drive >= 0 ? QStringLiteral("drive%1.%2").arg(f.drive + 1).arg(f.key) : f.key;
}

struct Poll {
    DeviceDataState data;
    ConfigState config;
};

// The line holds the computer time, the device time, the three flags, the present fields, and then
// any non-empty condition lists.
QString textLine(const QDateTime &now, const WatchPoll &p)
{
    const SignalizationData &s = p.data->Signalization;
    const MainWindowView view = buildMainWindowView(p.data->MainWindow, s, p.config->ControlConfigFromDevice);
    QStringList parts = {stamp(now), QStringLiteral("device=") + deviceTimeIso(p.data->DeviceTime),
        QStringLiteral("alarm=%1").arg(int(s.AlarmActive)),
        QStringLiteral("warning=%1").arg(int(s.WarningActive)),
        QStringLiteral("selfdiag=%1").arg(int(s.SelfDiagnosisFault))};
    for (const ShownField &f : view.fields) {
        // Absent fields are left out of the text line entirely, whereas in JSON they become null.
        if (!f.present) continue;
        // Every present general field is printed, but a drive field only when its key is in
        // kLineDriveKeys.
        if (f.drive >= 0 &&
            std::find_if(std::begin(kLineDriveKeys), std::end(kLineDriveKeys),
                [&f](const char *k) { return f.key == QLatin1String(k); }) == std::end(kLineDriveKeys))
            continue;
        parts << fieldName(f) + QLatin1Char('=') + f.text;
    }
    const QStringList alarms =
        tickedConditions(signalizationBoxes(s, p.config->ControlConfigFromDevice), true);
    const QStringList warnings =
        tickedConditions(signalizationBoxes(s, p.config->ControlConfigFromDevice), false);
    const QStringList faults = tickedConditions(
        selfDiagnosisBoxes(s.SelfDiagnosis1, s.SelfDiagnosis2, p.config->ControlConfigFromDevice), true);
    // Each list is quoted and its items are joined by "; ", so a script can read the whole list as
    // a single value.
    auto list = [&parts](const char *name, const QStringList &items) {
        if (!items.isEmpty())
            parts << QStringLiteral("%1=\"%2\"").arg(QLatin1String(name), items.join(QStringLiteral("; ")));
    };
    list("alarms", alarms);
    list("warnings", warnings);
    list("faults", faults);
    return parts.join(QLatin1Char(' '));
}

QJsonObject jsonObject(const QDateTime &now, const WatchPoll &p)
{
    const SignalizationData &s = p.data->Signalization;
    const ControlConfig &c = p.config->ControlConfigFromDevice;
    const MainWindowView view = buildMainWindowView(p.data->MainWindow, s, p.config->ControlConfigFromDevice);
    QJsonObject o;
    o[QStringLiteral("time")] = stamp(now);
    o[QStringLiteral("device_time")] = deviceTimeIso(p.data->DeviceTime);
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
    // The raw signalization words are given for all kDriveCount drives, not only for the drives
    // that are filled.
    for (int d = 0; d < kDriveCount; ++d)
        a << s.DriveWarningsA[d], b << s.DriveWarningsB[d], al << s.DriveAlarms[d];
    words[QStringLiteral("DriveWarningsA")] = a;
    words[QStringLiteral("DriveWarningsB")] = b;
    words[QStringLiteral("DriveAlarms")] = al;
    o[QStringLiteral("signalization")] = words;

    // Absent values are null; a faulty sensor's value is null and named in sensor_faults.
    QJsonObject values;
    QJsonArray drives, sensorFaults;
    QJsonObject drive[kDriveCount];
    for (const ShownField &f : view.fields) {
        // A value is null when the field is absent or faulty; a faulty field is also named in
        // sensor_faults.
        const QJsonValue v = f.present && !f.fault ? QJsonValue(f.value) : QJsonValue();
        if (f.fault) sensorFaults << fieldName(f);
        if (f.drive < 0)
            values[f.key] = v;
        else
            drive[f.drive][f.key] = v;
    }
    // Only the first view.filledDrives drive objects go into the output; their drive numbers start
    // at 1.
    for (int d = 0; d < view.filledDrives; ++d) {
        drive[d][QStringLiteral("drive")] = d + 1;
        QJsonArray taps;
        // Each count is converted to double so that 32-bit values above INT_MAX keep their value
        // in JSON.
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

struct WatchWords {
    WatchOptions run;
    QString mqttUrl;  // each poll also to this broker (the password from the environment)
    QString station;  // the topic level above the serial number
};

// The words after "watch"; the reason they are bad, or empty.
QString parseWatchWords(const QStringList &args, WatchWords *words)
{
    WatchOptions *o = &words->run;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Both options need a non-empty value. The MQTT URL is parsed here already, so a bad URL
        // fails before any connection is made.
        if (a == QLatin1String("--mqtt") || a == QLatin1String("--station")) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) return a + QStringLiteral(" needs a value");
            (a == QLatin1String("--mqtt") ? words->mqttUrl : words->station) = args[++i];
            if (a == QLatin1String("--mqtt")) {
                MqttSettings m;
                if (const QString why = parseMqttUrl(words->mqttUrl, &m); !why.isEmpty())
                    return QStringLiteral("--mqtt: ") + why;
            }
        } else if (a == QLatin1String("--interval") || a == QLatin1String("--count")) {
            if (i + 1 >= args.size()) return a + QStringLiteral(" needs a value");
            const QString v = args[++i];
            bool ok = false;
            if (a == QLatin1String("--interval")) {
                const double s = v.toDouble(&ok);
                if (!ok || !std::isfinite(s) || s < kMinWatchInterval || s > kMaxWatchInterval)
                    return QStringLiteral("--interval is %1..%2 seconds")
                        .arg(kMinWatchInterval)
                        .arg(kMaxWatchInterval);
                o->intervalSeconds = s;
            } else {
                const int n = v.toInt(&ok);
                // Zero, negative and non-integer counts are refused.
                if (!ok || n < 1) return QStringLiteral("--count is a whole number of polls, 1 or more");
                o->count = n;
            }
        } else {
            return QStringLiteral(
                       "watch takes [--interval S] [--count N] [--mqtt URL [--station NAME]], not ") +
                a;
        }
    }
    return QString();
}

}  // namespace

int runWatchAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    WatchWords w;
    if (const QString why = parseWatchWords(words, &w); !why.isEmpty()) return out.usage(why);
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    WatchLink link;
    link.engine = &session.engine();
    link.address = o.linkAddress();
    link.host = o.host;
    link.port = o.port;
    link.connectTimeoutMs = o.timeout;
    // A text line is read by scripts: "." whatever the locale.
    const QLocale savedLocale;
    QLocale::setDefault(QLocale::c());
    std::unique_ptr<WatchPublisher> publisher;
    if (!w.mqttUrl.isEmpty()) {
        MqttSettings m;
        // The result is ignored because parseWatchWords has already accepted this URL.
        parseMqttUrl(w.mqttUrl, &m);
        if (!w.station.isEmpty()) m.station = w.station;
        m.caFile = qEnvironmentVariable(kMqttCaFileVariable);
        // A password that cannot be loaded ends the run with a file error and status 2, before
        // anything is sent.
        if (const QString why = loadMqttPassword(&m); !why.isEmpty()) {
            QLocale::setDefault(savedLocale);
            return out.fail(CliError::kFile, why, 2);
        }
        // The topics name the controller by its serial number.
        RequestEngine &e = session.engine();
        // The identity is read before the publisher starts because the topics need the serial
        // number.
        if (!e.sendCommand(CmdReadDeviceIdentity, link.address)) {
            QLocale::setDefault(savedLocale);
            return out.fail(
                requestFailureKind(e.lastFailure()), QStringLiteral("no identity from the device"), 1);
        }
        PublishedDevice d;
        d.serialNumber = quint32(
            decodeDeviceIdentity(e.replyBuffer(), e.useTcp() ? kTcpDataOffset : kRtuDataOffset).serialNumber);
        d.station = m.station;
        // The publisher's device name is host:port for a TCP link and empty for a serial link.
        d.name = link.host.isEmpty() ? QString() : QStringLiteral("%1:%2").arg(link.host).arg(link.port);
        // Publisher messages go to stderr with the program prefix, so stdout keeps one record per
        // poll.
        publisher = std::make_unique<WatchPublisher>(m, d, [&out](const QString &text) {
            std::fprintf(out.errStream(), "ktzrpn-cli: %s\n", qPrintable(text));
        });
        if (const QString why = publisher->start(); !why.isEmpty()) {
            QLocale::setDefault(savedLocale);
            return out.fail(CliError::kFile, why, 2);
        }
    }
    int polls = 0, failed = 0;
    QString lastKind;
    // Called once per poll. A failed poll is printed as a failure stamped with its time, the run
    // goes on, and the last failure kind is kept for the final status.
    const int status = runWatch(link, w.run, [&](const WatchPoll &p) {
        ++polls;
        if (!p.ok) {
            ++failed;
            lastKind = p.kind;
            out.fail(p.kind, p.message, 1, {{QStringLiteral("time"), stamp(p.time)}});
        } else if (out.json()) {
            out.result(jsonObject(p.time, p));
        } else {
            out.result(QJsonObject(), textLine(p.time, p));
        }
        if (!publisher) return;
        if (!p.ok) {
            // On a failed poll the publisher is sent an offline message with the failure kind and
            // text instead of values.
            publisher->publishOffline(p.kind + QStringLiteral(": ") + p.message);
            return;
        }
        LiveReading r;
        r.readAt = p.time;
        r.deviceTime = p.data->DeviceTime;
        r.main = p.data->MainWindow;
        r.signalization = p.data->Signalization;
        r.config = p.config->ControlConfigFromDevice;
        const DeviceTimeData &t = r.deviceTime;
        const QDateTime device(QDate(t.Year, t.Month, t.Day), QTime(t.Hour, t.Minute, t.Second));
        // The drift is the seconds from computer time to device time, positive when the device
        // runs ahead: read at 12:00:00 with the device showing 12:00:05 gives 5. It is set only
        // when the device fields form a valid date.
        if (device.isValid()) r.clockDriftS = p.time.secsTo(device);
        publisher->publishLive(r);
    });
    QLocale::setDefault(savedLocale);
    // Fewer polls than asked for: a signal ended the run.
    const bool stopped = w.run.count == 0 || polls < w.run.count;
    const QJsonObject counts {{QStringLiteral("time"), stamp(QDateTime::currentDateTime())},
        {QStringLiteral("polls"), polls}, {QStringLiteral("failed"), failed},
        {QStringLiteral("stopped"), stopped}};
    const QString text = QStringLiteral("%1 polls, %2 failed%3")
                             .arg(polls)
                             .arg(failed)
                             .arg(stopped ? QStringLiteral(", stopped by a signal") : QString());
    if (status == 0) return out.summary(counts, text);
    // A nonzero status is reported with the last poll's failure kind, or as interrupted when no
    // poll ran at all.
    return out.failedSummary(polls ? lastKind : QString::fromLatin1(CliError::kInterrupted),
        polls ? QStringLiteral("the last poll failed") : QStringLiteral("stopped before the first poll"),
        counts, text);
}
