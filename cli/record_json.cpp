/*
 * Turns records decoded from device replies into JSON objects, keyed by the record members' names.
 * Journal records go through their journal description: a header of number, status and time stamp,
 * then the fields the record's reads carry, placed as plain members, array items or members of a
 * drive. Per-drive switch counters are added as well. Drives always appear as an array of objects,
 * each with its Drive number. decodedReplyJson is the entry for a raw reply. It picks the decoder
 * by command type and wraps the fields with command_type, identifier and record, or returns an
 * empty object when the command is not handled or decoding fails.
 */
#include "cli/record_json.h"

#include "common/datetime_days.h"
#include "config/config_decoders.h"
#include "config/config_json.h"
#include "config/number_text.h"
#include "schema/journal_schema.h"
#include "modbus/command_table.h"

#include <QJsonArray>

namespace {
// Drives are an array everywhere, each entry with its number (1..3) as in the texts.
void addDrive(QJsonObject &fields, int number, QJsonObject drive)
{
    // QJsonObject::value returns a copy, so the array is read, appended to and written back. Each
    // call adds one entry after those already there.
    drive.insert(QStringLiteral("Drive"), number);
    QJsonArray drives = fields.value(QStringLiteral("Drives")).toArray();
    drives.append(drive);
    fields.insert(QStringLiteral("Drives"), drives);
}

QJsonValue scaled(float v, int decimals)
{
    return roundedValue(double(v), decimals);
}

// Covers the half-open range from..to. Values are widened to qint64 so that unsigned 32-bit
// members keep their value.
template<class T>
QJsonArray ints(const T *values, int from, int to)
{
    QJsonArray a;
    for (int i = from; i < to; ++i) a.append(qint64(values[i]));
    return a;
}

QJsonArray reals(const float *values, int count, int decimals)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i) a.append(scaled(values[i], decimals));
    return a;
}

// Holds the six stamp members. Records that have a Millisecond add it themselves.
template<class R>
void addStamp(QJsonObject &o, const R &r)
{
    o.insert(QStringLiteral("Year"), r.Year);
    o.insert(QStringLiteral("Month"), r.Month);
    o.insert(QStringLiteral("Day"), r.Day);
    o.insert(QStringLiteral("Hour"), r.Hour);
    o.insert(QStringLiteral("Minute"), r.Minute);
    o.insert(QStringLiteral("Second"), r.Second);
}

// The record's own number, status and time stamp: not stored as they come.
template<class R>
void addJournalHeader(QJsonObject &o, const R &r)
{
    o.insert(QStringLiteral("Number"), r.Number);
    o.insert(QStringLiteral("Status"), r.Status);
    addStamp(o, r);
}

// A field with decimals of 0 or more is rounded, whatever its column type. A DateTime field holds
// a day count and becomes text. Memo, VarChar120 and any other type fall through to the string
// form.
QJsonValue journalValue(const JournalField &f, const QVariant &v)
{
    if (f.decimals >= 0) return roundedValue(v.toDouble(), f.decimals);
    switch (f.type) {
    case ColumnType::Int:
        return qint64(v.toLongLong());
    case ColumnType::DateTime:
        // ISO 8601 with milliseconds, as every time of ktzrpn-cli's output.
        return DateTimeDays::format(v.toDouble(), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case ColumnType::Float:
        return v.toDouble();
    case ColumnType::Memo:
    case ColumnType::VarChar120:
        break;
    }
    return v.toString();
}

// The record's members that the journal's record reads `reads` carry (bit n: read n), walked
// from the journal's description; `data` holds the record alone.
void addJournalFields(QJsonObject &o, Journal journal, const DeviceDataState &data, unsigned reads)
{
    const JournalDescription &j = journalDescription(journal);
    QJsonObject drives[kDriveCount];
    for (const JournalField &f : j.fields) {
        if (f.jsonKey.isEmpty() || !f.value || !(f.reads & reads)) continue;
        const QJsonValue v = journalValue(f, f.value(data, 0, f.index));
        switch (f.jsonPlace) {
        case JsonPlace::Member:
            o.insert(f.jsonKey, v);
            break;
        case JsonPlace::Item: {
            QJsonArray a = o.value(f.jsonKey).toArray();
            while (a.size() <= f.index) a.append(QJsonValue());
            a[f.index] = v;
            o.insert(f.jsonKey, a);
            break;
        }
        case JsonPlace::DriveMember:
            drives[f.index].insert(f.jsonKey, v);
            break;
        }
    }
    // Counter k of drive d is kept only if its read's bit is in reads. FirstTap is the 1-based tap
    // of the first kept counter. For example, if counters 0 to 4 belong to an absent read and k =
    // 5 is the first kept, FirstTap is 6 and the array starts there.
    const SwitchCounterColumns &c = j.counters;
    for (int d = 0; d < kDriveCount; ++d) {
        QJsonArray counts;
        int first = -1;
        for (int k = 0; k < c.perDrive; ++k) {
            if (!(reads & (1u << c.read(d, k)))) continue;
            if (first < 0) first = k;
            counts.append(qint64(c.value(data, 0, d, k)));
        }
        if (first >= 0) {
            drives[d].insert(QStringLiteral("FirstTap"), first + 1);
            drives[d].insert(c.jsonKey, counts);
        }
    }
    QJsonArray driveArray;
    // Drives with nothing in them are left out, so the array may be shorter than kDriveCount; the
    // Drive member says which drive each entry is.
    for (int d = 0; d < kDriveCount; ++d) {
        if (drives[d].isEmpty()) continue;
        drives[d].insert(QStringLiteral("Drive"), d + 1);
        driveArray.append(drives[d]);
    }
    if (!driveArray.isEmpty()) o.insert(QStringLiteral("Drives"), driveArray);
}

// Holds the members of the main window that no drive owns. It is shared by the full record and by
// the first main-window reply.
QJsonObject mainWindowHeaderJson(const MainWindowData &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("ShkafTemperature"), r.ShkafTemperature);
    o.insert(QStringLiteral("AirTemperature"), r.AirTemperature);
    o.insert(QStringLiteral("ObmCurrent"), reals(r.ObmCurrent, kPhaseCount, 0));
    o.insert(QStringLiteral("CommResource"), reals(r.CommResource, kPhaseCount, 2));
    return o;
}

// Builds an object with a single member, named after the counter the reply carries.
QJsonObject counterJson(const char *name, int32_t value)
{
    QJsonObject o;
    o.insert(QLatin1String(name), value);
    return o;
}

}  // namespace

QJsonObject deviceTimeDataJson(const DeviceTimeData &r)
{
    QJsonObject o;
    addStamp(o, r);
    return o;
}

QJsonObject signalizationDataJson(const SignalizationData &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("StatusWord"), r.StatusWord);
    o.insert(QStringLiteral("SelfDiagnosis1"), r.SelfDiagnosis1);
    o.insert(QStringLiteral("SelfDiagnosis2"), r.SelfDiagnosis2);
    o.insert(QStringLiteral("PhaseWarnings"), r.PhaseWarnings);
    o.insert(QStringLiteral("DriveWarningsA"), ints(r.DriveWarningsA, 0, kDriveCount));
    o.insert(QStringLiteral("DriveWarningsB"), ints(r.DriveWarningsB, 0, kDriveCount));
    o.insert(QStringLiteral("AlarmWord"), r.AlarmWord);
    o.insert(QStringLiteral("DriveAlarms"), ints(r.DriveAlarms, 0, kDriveCount));
    o.insert(QStringLiteral("AlarmActive"), r.AlarmActive);
    o.insert(QStringLiteral("WarningActive"), r.WarningActive);
    o.insert(QStringLiteral("SelfDiagnosisFault"), r.SelfDiagnosisFault);
    return o;
}

QJsonObject driveDataJson(const DriveData &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("OilTemperature"), r.OilTemperature);
    o.insert(QStringLiteral("DriveTemperature"), r.DriveTemperature);
    o.insert(QStringLiteral("RpnNumber"), r.RpnNumber);
    o.insert(QStringLiteral("MechResource"), scaled(r.MechResource, 2));
    o.insert(QStringLiteral("SwNumber"), ints(r.SwNumber, 0, kTapCount));
    o.insert(QStringLiteral("SwFullNumber"), qint64(r.SwFullNumber));
    o.insert(QStringLiteral("AutModeDS"), r.AutModeDS);
    o.insert(QStringLiteral("HandLocalModeDS"), r.HandLocalModeDS);
    o.insert(QStringLiteral("HandDistModeDS"), r.HandDistModeDS);
    o.insert(QStringLiteral("DoorOpenedDS"), r.DoorOpenedDS);
    o.insert(QStringLiteral("AddCommandDS"), r.AddCommandDS);
    o.insert(QStringLiteral("SubCommandDS"), r.SubCommandDS);
    o.insert(QStringLiteral("SwitchingGoesDS"), r.SwitchingGoesDS);
    o.insert(QStringLiteral("HandInsertedDS"), r.HandInsertedDS);
    o.insert(QStringLiteral("BlockAddDS"), r.BlockAddDS);
    o.insert(QStringLiteral("BlockSubDS"), r.BlockSubDS);
    o.insert(QStringLiteral("ProtectDriveDS"), r.ProtectDriveDS);
    o.insert(QStringLiteral("HeatSupplyDS"), r.HeatSupplyDS);
    o.insert(QStringLiteral("DriveCurrent"), scaled(r.DriveCurrent, 1));
    o.insert(QStringLiteral("ValMoment"), scaled(r.ValMoment, 1));
    o.insert(QStringLiteral("SwitchTime"), scaled(r.SwitchTime, 1));
    return o;
}

// Drive index d is written as Drive d + 1.
QJsonObject mainWindowDataJson(const MainWindowData &r)
{
    QJsonObject o = mainWindowHeaderJson(r);
    for (int d = 0; d < kDriveCount; ++d) addDrive(o, d + 1, driveDataJson(r.Drives[d]));
    return o;
}

QJsonObject archiveRecordJson(const ArchiveRecord &r)
{
    QJsonObject o;
    addJournalHeader(o, r);
    // A one-record state with reads = 1: measurement and event records come from a single read.
    DeviceDataState one;
    one.ArchiveRecords = {r};
    addJournalFields(o, Journal::Measurements, one, 1);
    return o;
}

QJsonObject eventRecordJson(const EventRecord &r)
{
    QJsonObject o;
    addJournalHeader(o, r);
    o.insert(QStringLiteral("Millisecond"), r.Millisecond);
    DeviceDataState one;
    one.EventRecords = {r};
    addJournalFields(o, Journal::Events, one, 1);
    return o;
}

QJsonObject switchRecordJson(const SwitchRecord &r, unsigned reads)
{
    QJsonObject o;
    // Only read 0 (bit 0) carries the header and Millisecond. A record from another read holds
    // only that read's fields and counters.
    if (reads & 1) {
        addJournalHeader(o, r);
        o.insert(QStringLiteral("Millisecond"), r.Millisecond);
    }
    DeviceDataState one;
    one.SwitchRecords = {r};
    addJournalFields(o, Journal::Switchings, one, reads);
    return o;
}

QJsonObject oscillogramInfoJson(const OscillogramInfo &r)
{
    QJsonObject o;
    addStamp(o, r);
    o.insert(QStringLiteral("Millisecond"), r.Millisecond);
    o.insert(QStringLiteral("Kind"), r.Kind);
    o.insert(QStringLiteral("DriveNumber"), r.DriveNumber);
    return o;
}

QJsonObject oscillogramPacketJson(const OscillogramPacket &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("Samples"), reals(r.Samples, kOscillogramPacketSamples, 1));
    return o;
}

// Returns an empty object for an unhandled command type or a reply that does not decode.
// dataOffset is where the reply's data starts within reply.
QJsonObject decodedReplyJson(
    int commandType, const QByteArray &reply, int dataOffset, const EventTextLookup &lookup)
{
    const QByteArray &b = reply;
    const int o = dataOffset;
    QString record;
    QJsonObject fields;
    bool ok = false;
    switch (commandType) {
    case CmdReadMainWindow1: {
        MainWindowData r;
        // Reply 1 carries the header and drive 1. Replies 2 and 3 carry only Drives[1] or
        // Drives[2], which appear as Drive 2 or Drive 3.
        if ((ok = GetModbusMainWindow1Data(b, o, r))) {
            fields = mainWindowHeaderJson(r);
            addDrive(fields, 1, driveDataJson(r.Drives[0]));
        }
        record = QStringLiteral("MainWindowData");
        break;
    }
    case CmdReadMainWindow2:
    case CmdReadMainWindow3: {
        MainWindowData r;
        const int d = commandType == CmdReadMainWindow2 ? 1 : 2;
        ok = d == 1 ? GetModbusMainWindow2Data(b, o, r) : GetModbusMainWindow3Data(b, o, r);
        if (ok) addDrive(fields, d + 1, driveDataJson(r.Drives[d]));
        record = QStringLiteral("MainWindowData");
        break;
    }
    case CmdReadSignalization: {
        SignalizationData r;
        if ((ok = GetModbusSignalizationData(b, o, r))) fields = signalizationDataJson(r);
        record = QStringLiteral("SignalizationData");
        break;
    }
    case CmdReadDeviceTime: {
        DeviceTimeData r;
        if ((ok = GetModbusDeviceTimeData(b, o, r))) fields = deviceTimeDataJson(r);
        record = QStringLiteral("DeviceTimeData");
        break;
    }
    case CmdReadArchiveRecordsNumber:
    case CmdReadEventRecordsNumber:
    case CmdReadSwitchRecordsNumber:
    case CmdReadOscillogramsNumber: {
        // The counter object is built even when decoding fails; the ok check below discards it.
        int32_t n = 0;
        const char *name = "";
        if (commandType == CmdReadArchiveRecordsNumber) {
            ok = GetModbusArchiveRecordsNumberData(b, o, n);
            name = "ArchiveRecordsNumber";
        } else if (commandType == CmdReadEventRecordsNumber) {
            ok = GetModbusEventRecordsNumberData(b, o, n);
            name = "EventRecordsNumber";
        } else if (commandType == CmdReadSwitchRecordsNumber) {
            ok = GetModbusSwitchRecordsNumberData(b, o, n);
            name = "SwitchRecordsNumber";
        } else {
            ok = GetModbusOscillogramsNumberData(b, o, n);
            name = "OscillogramsNumber";
        }
        fields = counterJson(name, n);
        record = QLatin1String(name);
        break;
    }
    case CmdReadArchiveRecord: {
        ArchiveRecord r;
        if ((ok = GetModbusArchiveRecordData(b, o, r))) fields = archiveRecordJson(r);
        record = QStringLiteral("ArchiveRecord");
        break;
    }
    case CmdReadEventRecord: {
        EventRecord r;
        if ((ok = GetModbusEventRecordData(b, o, r, lookup))) fields = eventRecordJson(r);
        record = QStringLiteral("EventRecord");
        break;
    }
    case CmdReadSwitchRecord1:
    case CmdReadSwitchRecord2:
    case CmdReadSwitchRecord3: {
        SwitchRecord r;
        // The read number is the command's position in the Switchings journal's recordCommands,
        // and it chooses both the decoder and the single bit passed on. For example, position 2
        // gives reads 4: the fields of read 2 only, with no header.
        const int read = journalDescription(Journal::Switchings).recordCommands.indexOf(commandType);
        ok = read == 0  ? GetModbusSwitchRecordData1(b, o, r)
            : read == 1 ? GetModbusSwitchRecordData2(b, o, r)
                        : GetModbusSwitchRecordData3(b, o, r);
        if (ok) fields = switchRecordJson(r, 1u << read);
        record = QStringLiteral("SwitchRecord");
        break;
    }
    case CmdReadOscillogramDateTime: {
        OscillogramInfo r;
        if ((ok = GetModbusOscillogramDateTimeData(b, o, r))) fields = oscillogramInfoJson(r);
        record = QStringLiteral("OscillogramInfo");
        break;
    }
    case CmdReadOscillogramData: {
        OscillogramPacket r;
        if ((ok = GetModbusOscillogramData(b, o, r))) fields = oscillogramPacketJson(r);
        record = QStringLiteral("OscillogramPacket");
        break;
    }
    // Both replies fill DeviceConfig. The device configuration leaves out
    // DeviceProgramVersionName, and the firmware configuration carries only that member, so the
    // two never overlap.
    case CmdReadDeviceConfig:
    case CmdReadFirmwareConfig: {
        DeviceConfig r;
        if (commandType == CmdReadDeviceConfig) {
            if ((ok = GetModbusDeviceConfigData(b, o, r))) {
                fields = deviceConfigJson(r);
                fields.remove(QStringLiteral("DeviceProgramVersionName"));
            }
        } else if ((ok = GetModbusFirmwareConfigData(b, o, r))) {
            fields.insert(QStringLiteral("DeviceProgramVersionName"), r.DeviceProgramVersionName);
        }
        record = QStringLiteral("DeviceConfig");
        break;
    }
    case CmdReadControlConfig: {
        ControlConfig r;
        if ((ok = GetModbusControlConfigData(b, o, r))) fields = controlConfigJson(r);
        record = QStringLiteral("ControlConfig");
        break;
    }
    case CmdReadCoeffsConfig: {
        ControlConfig r;
        // The reply decodes into a whole ControlConfig, but only the six coefficient members are
        // kept.
        if ((ok = GetModbusCoeffsConfigData(b, o, r))) {
            const QJsonObject all = controlConfigJson(r);
            for (const char *name :
                {"CoefAPhaseA", "CoefBPhaseA", "CoefAPhaseB", "CoefBPhaseB", "CoefAPhaseC", "CoefBPhaseC"})
                fields.insert(QLatin1String(name), all.value(QLatin1String(name)));
        }
        record = QStringLiteral("ControlConfig");
        break;
    }
    default:
        return QJsonObject();
    }
    if (!ok) return QJsonObject();
    const CommandRow *row = findCommandRow(commandType);
    QJsonObject out;
    out.insert(QStringLiteral("command_type"), commandType);
    // A command with no command row gets an empty identifier.
    out.insert(QStringLiteral("identifier"), QLatin1String(row ? row->identifier : ""));
    out.insert(QStringLiteral("record"), record);
    out.insert(QStringLiteral("fields"), fields);
    return out;
}
