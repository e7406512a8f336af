/*
 * Builds the three JSON payloads of a controller, each starting with its name, station and serial
 * number. statePayload runs the main page's view builder over a reading and turns the shown fields
 * into values, units, fault names and per-drive tap counts. alarmsPayload turns the signalization
 * and self-diagnosis boxes into condition maps and lists of ticked names. statusPayload reports
 * online or offline with an optional time and reason.
 */
#include "publish/live_payloads.h"

#include "common/cli_output.h"
#include "devicedata/device_time_text.h"
#include "livedata/main_window_view.h"
#include "livedata/signalization_view.h"

#include <QJsonArray>

namespace {

QJsonObject identity(const PublishedDevice &d)
{
    return QJsonObject {{"name", d.name}, {"station", d.station}, {"serial_number", double(d.serialNumber)}};
}

QString valueKey(const ShownField &f)
{
    // Drive fields are numbered from 1: drive 1 with key "Oil" gives "drive2_Oil".
    return f.drive >= 0 ? QStringLiteral("drive%1_%2").arg(f.drive + 1).arg(f.key) : f.key;
}

// Box names without their "CheckBox" ending: the condition's name in the window.
QString conditionName(const BoxState &b)
{
    QString n = b.name;
    // 8 is the length of "CheckBox"; for example, "OilCheckBox" becomes "Oil".
    if (n.endsWith(QLatin1String("CheckBox"))) n.chop(8);
    return n;
}
}  // namespace

QString liveValueUnit(const QString &key)
{
    // The table is built once; an unknown key gives an empty unit.
    static const QHash<QString, QString> units = {{"ShkafTemperature", "°C"}, {"AirTemperature", "°C"},
        {"OilTemperature", "°C"}, {"DriveTemperature", "°C"}, {"PhaseAObmCurrent", "A"},
        {"PhaseBObmCurrent", "A"}, {"PhaseCObmCurrent", "A"}, {"DriveCurrent", "A"},
        {"CommResourcePhaseA", "%"}, {"CommResourcePhaseB", "%"}, {"CommResourcePhaseC", "%"},
        {"MechResource", "%"}, {"ValMoment", "N·m"}, {"SwitchTime", "s"}};
    return units.value(key);
}

QJsonObject statePayload(const PublishedDevice &d, const LiveReading &r)
{
    ControlConfig config = r.config;
    const MainWindowView view = buildMainWindowView(r.main, r.signalization, config);
    QJsonObject o = identity(d);
    o["time"] = CliOutput::isoTime(r.readAt);
    o["device_time"] = deviceTimeIso(r.deviceTime);
    // With no drift known, the member is null rather than absent.
    o["clock_drift_s"] = r.clockDriftS ? QJsonValue(double(*r.clockDriftS)) : QJsonValue();
    o["drives_number"] = view.filledDrives;
    // A value not configured is left out; a faulty sensor's value is null and named.
    QJsonObject values, units;
    QJsonArray faults;
    for (const ShownField &f : view.fields) {
        if (!f.present) continue;
        const QString key = valueKey(f);
        // The unit is looked up by the plain key, so every drive's copy of a value shares one
        // unit.
        values[key] = f.fault ? QJsonValue() : QJsonValue(f.value);
        if (f.fault) faults << key;
        const QString unit = liveValueUnit(f.key);
        if (!unit.isEmpty()) units[key] = unit;
    }
    QJsonArray taps;
    // Only filled drives are listed; each counts array becomes one inner array of tap_switchings.
    for (int drive = 0; drive < view.filledDrives; ++drive) {
        QJsonArray counts;
        for (const uint32_t n : view.grids[drive].counts) counts << double(n);
        taps << counts;
    }
    o["values"] = values;
    o["units"] = units;
    o["sensor_faults"] = faults;
    o["tap_switchings"] = taps;
    return o;
}

QJsonObject alarmsPayload(const PublishedDevice &d, const LiveReading &r)
{
    const SignalizationData &s = r.signalization;
    const QVector<BoxState> boxes = signalizationBoxes(s, r.config);
    const QVector<BoxState> self = selfDiagnosisBoxes(s.SelfDiagnosis1, s.SelfDiagnosis2, r.config);
    QJsonObject o = identity(d);
    o["time"] = CliOutput::isoTime(r.readAt);
    o["alarm"] = s.AlarmActive;
    o["warning"] = s.WarningActive;
    o["self_diagnosis"] = s.SelfDiagnosisFault;
    // Every condition the controller's configuration has, ticked or not.
    QJsonObject conditions, selfDiagnosis;
    // Only enabled boxes appear, so a condition the configuration lacks is absent rather than
    // false.
    for (const BoxState &b : boxes)
        if (b.enabled) conditions[conditionName(b)] = b.checked;
    for (const BoxState &b : self)
        if (b.enabled) selfDiagnosis[conditionName(b)] = b.checked;
    o["conditions"] = conditions;
    o["self_diagnosis_conditions"] = selfDiagnosis;
    o["alarms"] = QJsonArray::fromStringList(tickedConditions(boxes, true));
    o["warnings"] = QJsonArray::fromStringList(tickedConditions(boxes, false));
    o["self_diagnosis_faults"] = QJsonArray::fromStringList(tickedConditions(self, true));
    return o;
}

QJsonObject statusPayload(const PublishedDevice &d, bool online, const QString &reason, const QDateTime &time)
{
    QJsonObject o = identity(d);
    o["status"] = online ? QStringLiteral("online") : QStringLiteral("offline");
    // An invalid time leaves the time member out.
    if (time.isValid()) o["time"] = CliOutput::isoTime(time);
    // The reason is only included when the device is offline.
    if (!online) o["reason"] = reason;
    return o;
}
