/*
 * Turns controller reply blocks into typed records. Each public decoder first checks, through
 * holdsBlock, that the reply holds the register count of its command type. It then reads fields by
 * register index, using shared helpers for drive blocks, tap counters, time stamps and journal
 * headers. A switch record is built from three replies: part 1 holds taps 0 to 46 of drive 0, part
 * 2 holds the rest of drive 0 and all of drive 1, and part 3 holds drive 2.
 * registerDeviceDataDecoders binds each command type to a lambda that writes into one field of
 * DeviceDataState. Those lambdas discard the result, so a short reply leaves the state as it was.
 */
#include "devicedata/decoders.h"

#include "common/datetime_days.h"
#include "devicedata/register_reader.h"
#include "modbus/command_table.h"
#include "modbus/reply_dispatch.h"

// Used both when no lookup is given and when the lookup returns an empty text.
const char *const kUnknownEventText = "Неизвестное событие";

namespace {

// The register count comes from the command table for this type, so the check changes along with
// that table.
bool holdsBlock(const RegisterReader &r, int commandType)
{
    return r.holds(GetCommandRegsNumberFromCommandType(commandType));
}

// Drive block of the main window, 110 registers from register `k`.
void readDrive(const RegisterReader &r, int k, DriveData &d)
{
    // Layout: two temperatures at k and k+1, and the unit number at k+2. Resource is at k+3, then
    // 50 two-register tap counters from k+4 to k+103. The total is at k+104 and k+105, the status
    // bits at k+106, and three scaled values at k+107 to k+109. Window 1 passes k=8, which ends
    // the block at register 117.
    d.OilTemperature = r.temperature(k + 0);
    d.DriveTemperature = r.temperature(k + 1);
    d.RpnNumber = r.word(k + 2);
    d.MechResource = r.scaled(k + 3, 0.01);
    // Each counter takes two registers, so tap 49 is read from k+102 and k+103.
    for (int tap = 0; tap < kTapCount; ++tap) d.SwNumber[tap] = r.u32(k + 4 + 2 * tap);
    d.SwFullNumber = r.u32(k + 104);
    // Twelve state flags come from bits 0 to 11 of this one register.
    const int bits = k + 106;
    d.AutModeDS = r.bit(bits, 0);
    d.HandLocalModeDS = r.bit(bits, 1);
    d.HandDistModeDS = r.bit(bits, 2);
    d.DoorOpenedDS = r.bit(bits, 3);
    d.AddCommandDS = r.bit(bits, 4);
    d.SubCommandDS = r.bit(bits, 5);
    d.SwitchingGoesDS = r.bit(bits, 6);
    d.HandInsertedDS = r.bit(bits, 7);
    d.BlockAddDS = r.bit(bits, 8);
    d.BlockSubDS = r.bit(bits, 9);
    d.ProtectDriveDS = r.bit(bits, 10);
    d.HeatSupplyDS = r.bit(bits, 11);
    d.DriveCurrent = r.scaled(k + 107, 0.1);
    d.ValMoment = r.scaled(k + 108, 0.1);
    d.SwitchTime = r.scaled(k + 109, 0.1);
}

// The text only grows. A caller must clear SwNumberStr before the first tap of a record, or the
// counts of the previous record stay in front.
void appendCount(SwitchDriveData &d, int tap, uint32_t count)
{
    d.SwNumber[tap] = count;
    d.SwNumberStr += QString::number(count);
    d.SwNumberStr += QLatin1Char(';');
}

// Taps from `firstTap` on, read from register k onwards until `endTap`.
void readTapCounts(const RegisterReader &r, int k, SwitchDriveData &d, int firstTap, int endTap)
{
    // The register index counts from firstTap. With firstTap 47 and k 0, tap 47 is read at 0, tap
    // 48 at 2 and tap 49 at 4.
    for (int tap = firstTap; tap < endTap; ++tap) appendCount(d, tap, r.u32(k + 2 * (tap - firstTap)));
}

// Total, current, moment and time of a switch drive, 5 registers from k.
void readSwitchDriveTail(const RegisterReader &r, int k, SwitchDriveData &d)
{
    // The total takes registers k and k+1, so the scaled values start at k+2.
    d.SwFullNumber = r.u32(k);
    d.DriveCurrent = r.scaled(k + 2, 0.1);
    d.ValMoment = r.scaled(k + 3, 0.1);
    d.SwitchTime = r.scaled(k + 4, 0.1);
}

// A whole switch drive (107 registers from k): the layout of parts 2 and 3.
void readSwitchDrive(const RegisterReader &r, int k, SwitchDriveData &d)
{
    // Unit number at k, resource at k+1, counters at k+2 to k+101, and the tail at k+102 to k+106.
    d.RpnNumber = r.word(k);
    d.MechResource = r.scaled(k + 1, 0.01);
    // Cleared here because readTapCounts appends to the text.
    d.SwNumberStr.clear();
    readTapCounts(r, k + 2, d, 0, kTapCount);
    readSwitchDriveTail(r, k + 102, d);
}

// A counter is the block's first register read as a word. A short reply returns false and leaves
// out untouched.
bool readCounter(const QByteArray &reply, int offset, int commandType, int32_t &out)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, commandType)) return false;
    out = r.word(0);
    return true;
}

}  // namespace

double journalStampDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    // Only the all-zero date is the zero of the date-time type; a date with some of its
    // fields zero does not exist.
    if (year == 0 && month == 0 && day == 0) {
        year = 1899;
        month = 12;
        day = 30;
    }
    // 1899-12-30 is the origin of the day count, so an all-zero stamp gives day 0 plus the time of
    // day.
    return DateTimeDays::encode(year, month, day, hour, minute, second, millisecond);
}

namespace {
// Year, month, day, hour, minute and second in six registers from `first`.
template<class Record>
void readStamp(const RegisterReader &r, int first, Record &out)
{
    // Six registers in a row. Device time and oscillogram info start them at 0, and journal
    // headers start them at 2.
    out.Year = r.word(first);
    out.Month = r.word(first + 1);
    out.Day = r.word(first + 2);
    out.Hour = r.word(first + 3);
    out.Minute = r.word(first + 4);
    out.Second = r.word(first + 5);
}

// The first eight registers of every journal record: number, status and the time stamp.
template<class Record>
void readJournalHeader(const RegisterReader &r, Record &out)
{
    // Registers 0 to 7 are the header, so the journal-specific fields start at register 8.
    out.Number = r.word(0);
    out.Status = r.word(1);
    readStamp(r, 2, out);
}
}  // namespace

bool GetModbusDeviceTimeData(const QByteArray &reply, int offset, DeviceTimeData &out)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, CmdReadDeviceTime)) return false;
    readStamp(r, 0, out);
    return true;
}

bool GetModbusSignalizationData(const QByteArray &reply, int offset, SignalizationData &out)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, CmdReadSignalization)) return false;
    // The status bits below come from register 0, which is this same StatusWord.
    out.StatusWord = r.word(0);
    out.SelfDiagnosis1 = r.word(1);
    out.SelfDiagnosis2 = r.word(2);
    out.PhaseWarnings = r.word(3);
    // The warning pairs are interleaved by drive: drive 0 at 4 and 5, drive 1 at 6 and 7, drive 2
    // at 8 and 9. Register 10 holds the alarm word, and the per-drive alarms take 11 to 13.
    for (int d = 0; d < kDriveCount; ++d) {
        out.DriveWarningsA[d] = r.word(4 + 2 * d);
        out.DriveWarningsB[d] = r.word(5 + 2 * d);
        out.DriveAlarms[d] = r.word(11 + d);
    }
    out.AlarmWord = r.word(10);
    out.AlarmActive = r.bit(0, 2);
    out.WarningActive = r.bit(0, 1);
    out.SelfDiagnosisFault = r.bit(0, 0);
    return true;
}

bool GetModbusMainWindow1Data(const QByteArray &reply, int offset, MainWindowData &out)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, CmdReadMainWindow1)) return false;
    out.ShkafTemperature = r.temperature(0);
    out.AirTemperature = r.temperature(1);
    for (int p = 0; p < kPhaseCount; ++p) {
        // The phase currents are raw unsigned words turned into float without scaling, unlike the
        // resources read next.
        out.ObmCurrent[p] = float(r.u16(2 + p));
        out.CommResource[p] = r.scaled(5 + p, 0.01);
    }
    // Each window fills only its own part of MainWindowData. Drive 0 follows the eight general
    // registers here, while windows 2 and 3 start their drives at register 0.
    readDrive(r, 8, out.Drives[0]);
    return true;
}

bool GetModbusMainWindow2Data(const QByteArray &reply, int offset, MainWindowData &out)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, CmdReadMainWindow2)) return false;
    readDrive(r, 0, out.Drives[1]);
    return true;
}

bool GetModbusMainWindow3Data(const QByteArray &reply, int offset, MainWindowData &out)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, CmdReadMainWindow3)) return false;
    readDrive(r, 0, out.Drives[2]);
    return true;
}

bool GetModbusArchiveRecordsNumberData(const QByteArray &reply, int offset, int32_t &out)
{
    return readCounter(reply, offset, CmdReadArchiveRecordsNumber, out);
}

bool GetModbusEventRecordsNumberData(const QByteArray &reply, int offset, int32_t &out)
{
    return readCounter(reply, offset, CmdReadEventRecordsNumber, out);
}

bool GetModbusSwitchRecordsNumberData(const QByteArray &reply, int offset, int32_t &out)
{
    return readCounter(reply, offset, CmdReadSwitchRecordsNumber, out);
}

bool GetModbusOscillogramsNumberData(const QByteArray &reply, int offset, int32_t &out)
{
    int32_t count = 0;
    if (!readCounter(reply, offset, CmdReadOscillogramsNumber, count)) return false;
    // The reported count is capped, so a device that reports 80 oscillograms gives 65.
    out = qMin(count, int32_t(kMaxOscillogramsNumber));
    return true;
}

bool GetModbusArchiveRecordData(const QByteArray &reply, int offset, ArchiveRecord &out)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, CmdReadArchiveRecord)) return false;
    readJournalHeader(r, out);
    out.BlockTemperature = r.temperature(8);
    out.AirTemperature = r.temperature(9);
    // Oil and cabinet temperatures alternate per drive: oil at 13, 15 and 17, cabinet at 14, 16
    // and 18. Currents take 10 to 12.
    for (int i = 0; i < 3; ++i) {
        out.ObmCurrent[i] = r.word(10 + i);
        out.OilTemperature[i] = r.temperature(13 + 2 * i);
        out.ShkafTemperature[i] = r.temperature(14 + 2 * i);
    }
    // Archive records carry no milliseconds, so 0 is passed.
    out.DateTime = journalStampDateTime(out.Year, out.Month, out.Day, out.Hour, out.Minute, out.Second, 0);
    return true;
}

bool GetModbusEventRecordData(
    const QByteArray &reply, int offset, EventRecord &out, const EventTextLookup &lookup)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, CmdReadEventRecord)) return false;
    readJournalHeader(r, out);
    out.Millisecond = r.word(8);
    out.Flag = r.word(9);
    out.Code = r.word(10);
    out.DateTime =
        journalStampDateTime(out.Year, out.Month, out.Day, out.Hour, out.Minute, out.Second, out.Millisecond);
    // An empty lookup function and an empty result both end with the unknown-event text.
    out.CodeText = lookup ? lookup(out.Code) : QString();
    if (out.CodeText.isEmpty()) out.CodeText = QString::fromUtf8(kUnknownEventText);
    return true;
}

bool GetModbusSwitchRecordData1(const QByteArray &reply, int offset, SwitchRecord &out)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, CmdReadSwitchRecord1)) return false;
    readJournalHeader(r, out);
    out.Millisecond = r.word(8);
    // Part 1 layout: milliseconds at 8, temperatures at 9 and 10, currents at 11 to 13, and oil
    // and cabinet temperatures alternating from 14 to 19. Commutation resource takes 20 to 22, and
    // drive 0 starts at 23.
    out.BlockTemperature = r.temperature(9);
    out.AirTemperature = r.temperature(10);
    for (int i = 0; i < 3; ++i) {
        out.ObmCurrent[i] = r.word(11 + i);
        out.OilTemperature[i] = r.temperature(14 + 2 * i);
        out.ShkafTemperature[i] = r.temperature(15 + 2 * i);
        out.CommResource[i] = r.scaled(20 + i, 0.01);
    }
    SwitchDriveData &d = out.Drives[0];
    d.RpnNumber = r.word(23);
    d.MechResource = r.scaled(24, 0.01);
    // Part 1 starts the counter text anew; part 2 appends to it without clearing, so the parts
    // must come in order.
    d.SwNumberStr.clear();
    readTapCounts(r, 25, d, 0, 47);  // taps 1..47; part 2 carries the rest
    // Only part 1 sets the stamp and DateTime; parts 2 and 3 do not touch them.
    out.DateTime =
        journalStampDateTime(out.Year, out.Month, out.Day, out.Hour, out.Minute, out.Second, out.Millisecond);
    return true;
}

bool GetModbusSwitchRecordData2(const QByteArray &reply, int offset, SwitchRecord &out)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, CmdReadSwitchRecord2)) return false;
    // The three remaining counters take registers 0 to 5, which is why drive 0's tail starts at 6.
    readTapCounts(r, 0, out.Drives[0], 47, kTapCount);
    readSwitchDriveTail(r, 6, out.Drives[0]);
    // Drive 1 is a whole 107-register drive block, registers 11 to 117.
    readSwitchDrive(r, 11, out.Drives[1]);
    return true;
}

bool GetModbusSwitchRecordData3(const QByteArray &reply, int offset, SwitchRecord &out)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, CmdReadSwitchRecord3)) return false;
    readSwitchDrive(r, 0, out.Drives[2]);
    return true;
}

bool GetModbusOscillogramDateTimeData(const QByteArray &reply, int offset, OscillogramInfo &out)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, CmdReadOscillogramDateTime)) return false;
    readStamp(r, 0, out);
    // Oscillogram info has milliseconds, kind and drive number right after the six stamp
    // registers, at 6 to 8.
    out.Millisecond = r.word(6);
    out.Kind = r.word(7);
    out.DriveNumber = r.word(8);
    return true;
}

bool GetModbusOscillogramData(const QByteArray &reply, int offset, OscillogramPacket &out)
{
    const RegisterReader r(reply, offset);
    if (!holdsBlock(r, CmdReadOscillogramData)) return false;
    // One register per sample, 100 samples from register 0.
    for (int i = 0; i < kOscillogramPacketSamples; ++i) out.Samples[i] = r.scaled(i, 0.1);
    return true;
}

void registerDeviceDataDecoders(DecoderTable &table, DeviceDataState &state, EventTextLookup lookup)
{
    // Each lambda captures this pointer, so a lambda called after the state is gone would write
    // into freed memory.
    DeviceDataState *s = &state;
    table.set(CmdReadMainWindow1,
        [s](const QByteArray &b, int o) { GetModbusMainWindow1Data(b, o, s->MainWindow); });
    table.set(CmdReadMainWindow2,
        [s](const QByteArray &b, int o) { GetModbusMainWindow2Data(b, o, s->MainWindow); });
    table.set(CmdReadMainWindow3,
        [s](const QByteArray &b, int o) { GetModbusMainWindow3Data(b, o, s->MainWindow); });
    table.set(CmdReadSignalization,
        [s](const QByteArray &b, int o) { GetModbusSignalizationData(b, o, s->Signalization); });
    table.set(
        CmdReadDeviceTime, [s](const QByteArray &b, int o) { GetModbusDeviceTimeData(b, o, s->DeviceTime); });
    table.set(CmdReadArchiveRecordsNumber, [s](const QByteArray &b, int o) {
        GetModbusArchiveRecordsNumberData(b, o, s->ArchiveRecordsNumber);
    });
    table.set(CmdReadEventRecordsNumber,
        [s](const QByteArray &b, int o) { GetModbusEventRecordsNumberData(b, o, s->EventRecordsNumber); });
    table.set(CmdReadSwitchRecordsNumber,
        [s](const QByteArray &b, int o) { GetModbusSwitchRecordsNumberData(b, o, s->SwitchRecordsNumber); });
    table.set(CmdReadOscillogramsNumber,
        [s](const QByteArray &b, int o) { GetModbusOscillogramsNumberData(b, o, s->OscillogramsNumber); });
    table.set(CmdReadArchiveRecord,
        [s](const QByteArray &b, int o) { GetModbusArchiveRecordData(b, o, s->CurrentArchiveRecord); });
    // The lookup is moved into the event decoder alone; no other command type uses it.
    table.set(CmdReadEventRecord, [s, lookup = std::move(lookup)](const QByteArray &b, int o) {
        GetModbusEventRecordData(b, o, s->CurrentEventRecord, lookup);
    });
    // All three parts write into the same CurrentSwitchRecord. A record is whole only after parts
    // 1, 2 and 3 have arrived in that order.
    table.set(CmdReadSwitchRecord1,
        [s](const QByteArray &b, int o) { GetModbusSwitchRecordData1(b, o, s->CurrentSwitchRecord); });
    table.set(CmdReadSwitchRecord2,
        [s](const QByteArray &b, int o) { GetModbusSwitchRecordData2(b, o, s->CurrentSwitchRecord); });
    table.set(CmdReadSwitchRecord3,
        [s](const QByteArray &b, int o) { GetModbusSwitchRecordData3(b, o, s->CurrentSwitchRecord); });
    table.set(CmdReadOscillogramDateTime, [s](const QByteArray &b, int o) {
        GetModbusOscillogramDateTimeData(b, o, s->CurrentOscillogramInfo);
    });
    table.set(CmdReadOscillogramData,
        [s](const QByteArray &b, int o) { GetModbusOscillogramData(b, o, s->CurrentOscillogramPacket); });
}
