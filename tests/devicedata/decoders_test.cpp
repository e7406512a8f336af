// Decoders of the data and journal blocks on synthetic replies, on both links' offsets.
#include "devicedata/decoders.h"
#include "modbus/command_table.h"
#include "modbus/reply_dispatch.h"
#include "tests/devicedata/reply_builder.h"

#include <gtest/gtest.h>

#include <QDate>

namespace {

// Fixture parameterised by the byte offset at which the register data begins in a reply. Every
// test builds replies and decodes them at that same offset.
class Decoders : public ::testing::TestWithParam<int>
{
protected:
    // The offset under test. ReplyBuilder fills the header bytes before it with 0xA5, so a decoder
    // that reads from the wrong offset picks up nonzero values rather than zeros.
    int offset() const { return GetParam(); }
    ReplyBuilder reply(int commandType) const
    {
        // The buffer holds exactly the register count the command table gives for this command
        // type. A decoder that reads past its block would therefore run off the end of the reply.
        return ReplyBuilder(offset(), GetCommandRegsNumberFromCommandType(commandType));
    }
};

// Each test runs twice, once with data at byte 3 and once at byte 9.
INSTANTIATE_TEST_SUITE_P(SerialAndTcp, Decoders, ::testing::Values(3, 9));

// The decoded temperature is the raw word minus 32768. For example, 32748 gives -20, 32868 gives
// 100, and the ends 0 and 65535 give -32768 and 32767.
TEST_P(Decoders, TemperaturesAreOffsetCoded)
{
    const struct {
        uint16_t raw;
        int32_t celsius;
    } cases[] = {{0, -32768}, {32748, -20}, {32768, 0}, {32868, 100}, {65535, 32767}};
    for (const auto &c : cases) {
        ArchiveRecord a;
        // In the archive record, registers 8, 9, 13 and 18 carry the block, air, first oil and
        // third cabinet temperatures, as the checks below read them back.
        auto r = reply(CmdReadArchiveRecord).set(8, c.raw).set(9, c.raw).set(13, c.raw).set(18, c.raw);
        ASSERT_TRUE(GetModbusArchiveRecordData(r.bytes(), offset(), a));
        EXPECT_EQ(a.BlockTemperature, c.celsius) << c.raw;
        EXPECT_EQ(a.AirTemperature, c.celsius) << c.raw;
        EXPECT_EQ(a.OilTemperature[0], c.celsius) << c.raw;
        EXPECT_EQ(a.ShkafTemperature[2], c.celsius) << c.raw;

        MainWindowData m;
        // In main window block 1, register 0 is the cabinet temperature, and registers 8 and 9 are
        // drive 1's oil and drive temperatures.
        auto w = reply(CmdReadMainWindow1).set(0, c.raw).set(8, c.raw).set(9, c.raw);
        ASSERT_TRUE(GetModbusMainWindow1Data(w.bytes(), offset(), m));
        EXPECT_EQ(m.ShkafTemperature, c.celsius);
        EXPECT_EQ(m.Drives[0].OilTemperature, c.celsius);
        EXPECT_EQ(m.Drives[0].DriveTemperature, c.celsius);
    }
}

TEST_P(Decoders, MainWindowHeaderAndFirstDrive)
{
    auto r = reply(CmdReadMainWindow1);
    // Register 1 = 32761 decodes to -7 °C. Registers 2 to 4 become currents unscaled, up to 65535.
    // Register 5 = 5000 reads as 50.0 and register 7 = 1 reads as 0.01, so the resources are in
    // hundredths.
    r.set(1, 32768 - 7).set(2, 1234).set(3, 0).set(4, 65535).set(5, 5000).set(7, 1);
    const int b = 8;  // drive 1 starts at register 4008
    // Within the drive, b+2 is the regulator number and b+3 = 9999 gives 99.99 in hundredths. The
    // 50 tap counts take two registers each, from b+4 to b+103. 0x00010002 reads as 65538, so the
    // high word comes first.
    r.set(b + 2, 17).set(b + 3, 9999).set32(b + 4, 0x00010002).set32(b + 102, 0xFFFFFFFF);
    // b+104 holds the 32-bit full count. b+107 to b+109 are tenths: 57 gives 5.7 and 123 gives
    // 12.3. 65535 gives 6553.5, which shows the word is unsigned.
    r.set32(b + 104, 123456789).set(b + 107, 57).set(b + 108, 123).set(b + 109, 65535);
    MainWindowData m;
    ASSERT_TRUE(GetModbusMainWindow1Data(r.bytes(), offset(), m));
    EXPECT_EQ(m.AirTemperature, -7);
    EXPECT_EQ(m.ObmCurrent[0], 1234.0f);
    EXPECT_EQ(m.ObmCurrent[1], 0.0f);
    EXPECT_EQ(m.ObmCurrent[2], 65535.0f);
    EXPECT_FLOAT_EQ(m.CommResource[0], 50.0f);
    EXPECT_FLOAT_EQ(m.CommResource[2], 0.01f);
    const DriveData &d = m.Drives[0];
    EXPECT_EQ(d.RpnNumber, 17);
    EXPECT_FLOAT_EQ(d.MechResource, 99.99f);
    EXPECT_EQ(d.SwNumber[0], 65538u);
    EXPECT_EQ(d.SwNumber[49], 4294967295u);
    EXPECT_EQ(d.SwFullNumber, 123456789u);
    EXPECT_FLOAT_EQ(d.DriveCurrent, 5.7f);
    EXPECT_FLOAT_EQ(d.ValMoment, 12.3f);
    EXPECT_FLOAT_EQ(d.SwitchTime, 6553.5f);
    // The other drives are not in this block.
    EXPECT_EQ(m.Drives[1].RpnNumber, 0);
}

TEST_P(Decoders, DriveSignalBitsEachMapToTheirField)
{
    // The fields in bit order, from bit 0 (automatic mode) to bit 11 (heat supply), so fields[bit]
    // is the one that bit must set.
    bool DriveData::*const fields[] = {&DriveData::AutModeDS, &DriveData::HandLocalModeDS,
        &DriveData::HandDistModeDS, &DriveData::DoorOpenedDS, &DriveData::AddCommandDS,
        &DriveData::SubCommandDS, &DriveData::SwitchingGoesDS, &DriveData::HandInsertedDS,
        &DriveData::BlockAddDS, &DriveData::BlockSubDS, &DriveData::ProtectDriveDS, &DriveData::HeatSupplyDS};
    // Register 106 of the drive 2 and drive 3 blocks carries the twelve signal bits. Drive 2's
    // word also has bits 12 to 15 set, and these must map to no field.
    for (int bit = 0; bit < 12; ++bit) {
        // Drives 2 and 3 come in blocks of their own, laid out as drive 1.
        auto r2 = reply(CmdReadMainWindow2).set(106, uint16_t(1u << bit | 0xF000));
        auto r3 = reply(CmdReadMainWindow3).set(106, uint16_t(1u << bit));
        MainWindowData m;
        ASSERT_TRUE(GetModbusMainWindow2Data(r2.bytes(), offset(), m));
        ASSERT_TRUE(GetModbusMainWindow3Data(r3.bytes(), offset(), m));
        for (int other = 0; other < 12; ++other) {
            // Exactly one field per drive is true: the one for the bit that is set.
            EXPECT_EQ(m.Drives[1].*fields[other], other == bit) << bit << " " << other;
            EXPECT_EQ(m.Drives[2].*fields[other], other == bit) << bit << " " << other;
        }
        // The main window 1 block is never decoded here, so drive 1 keeps its default false in
        // every field.
        EXPECT_FALSE(m.Drives[0].*fields[bit]);
    }
}

TEST_P(Decoders, SignalizationWordsAndStatusBits)
{
    const struct {
        uint16_t status;
        bool alarm, warning, fault;
    } cases[] = {{0, false, false, false}, {1, false, false, true}, {2, false, true, false},
        {4, true, false, false}, {0xFFF8, false, false, false}, {7, true, true, true}};
    for (const auto &c : cases) {
        auto r = reply(CmdReadSignalization).set(0, c.status);
        // Registers 1 to 13 get 101 to 113, so each value checked below names its register. The
        // drive warnings alternate A and B per drive over registers 4 to 9, and the drive alarms
        // start at register 11.
        for (int k = 1; k < 14; ++k) r.set(k, uint16_t(100 + k));
        SignalizationData s;
        ASSERT_TRUE(GetModbusSignalizationData(r.bytes(), offset(), s));
        EXPECT_EQ(s.AlarmActive, c.alarm) << c.status;
        EXPECT_EQ(s.WarningActive, c.warning) << c.status;
        EXPECT_EQ(s.SelfDiagnosisFault, c.fault) << c.status;
        EXPECT_EQ(s.StatusWord, c.status);
        EXPECT_EQ(s.SelfDiagnosis1, 101);
        EXPECT_EQ(s.SelfDiagnosis2, 102);
        EXPECT_EQ(s.PhaseWarnings, 103);
        EXPECT_EQ(s.DriveWarningsA[0], 104);
        EXPECT_EQ(s.DriveWarningsB[0], 105);
        EXPECT_EQ(s.DriveWarningsA[1], 106);
        EXPECT_EQ(s.DriveWarningsB[1], 107);
        EXPECT_EQ(s.DriveWarningsA[2], 108);
        EXPECT_EQ(s.DriveWarningsB[2], 109);
        EXPECT_EQ(s.AlarmWord, 110);
        EXPECT_EQ(s.DriveAlarms[0], 111);
        EXPECT_EQ(s.DriveAlarms[2], 113);
    }
}

TEST_P(Decoders, JournalCountersAndTheOscillogramLimit)
{
    const struct {
        uint16_t raw;
        int32_t oscillograms;
    } cases[] = {{0, 0}, {1, 1}, {64, 64}, {65, 65}, {66, 65}, {100, 65}, {65535, 65}};
    for (const auto &c : cases) {
        // Starting from -1 shows whether the decoder wrote the output at all.
        int32_t archive = -1, events = -1, switches = -1, osc = -1;
        EXPECT_TRUE(GetModbusArchiveRecordsNumberData(
            reply(CmdReadArchiveRecordsNumber).set(0, c.raw).bytes(), offset(), archive));
        EXPECT_TRUE(GetModbusEventRecordsNumberData(
            reply(CmdReadEventRecordsNumber).set(0, c.raw).bytes(), offset(), events));
        EXPECT_TRUE(GetModbusSwitchRecordsNumberData(
            reply(CmdReadSwitchRecordsNumber).set(0, c.raw).bytes(), offset(), switches));
        EXPECT_TRUE(GetModbusOscillogramsNumberData(
            reply(CmdReadOscillogramsNumber).set(0, c.raw).set(1, 7).bytes(), offset(), osc));
        EXPECT_EQ(archive, c.raw);
        EXPECT_EQ(events, c.raw);
        EXPECT_EQ(switches, c.raw);
        EXPECT_EQ(osc, c.oscillograms);
    }
}

TEST_P(Decoders, DeviceTimeAndOscillogramInfo)
{
    auto t = reply(CmdReadDeviceTime);
    // Registers 0 to 5 get 2016, 1616, 1216, 816, 416 and 16. The year, month and second come
    // straight from registers 0, 1 and 5, and a month of 1616 is not range-checked.
    for (int k = 0; k < 6; ++k) t.set(k, uint16_t(2016 - k * 400));
    DeviceTimeData time;
    ASSERT_TRUE(GetModbusDeviceTimeData(t.bytes(), offset(), time));
    EXPECT_EQ(time.Year, 2016);
    EXPECT_EQ(time.Month, 1616);
    EXPECT_EQ(time.Second, 16);

    auto o = reply(CmdReadOscillogramDateTime);
    // Registers 0 to 8 hold 1 to 9: the year in register 0, milliseconds in 6, kind in 7 and drive
    // number in 8.
    for (int k = 0; k < 9; ++k) o.set(k, uint16_t(k + 1));
    OscillogramInfo info;
    ASSERT_TRUE(GetModbusOscillogramDateTimeData(o.bytes(), offset(), info));
    EXPECT_EQ(info.Year, 1);
    EXPECT_EQ(info.Millisecond, 7);
    EXPECT_EQ(info.Kind, 8);
    EXPECT_EQ(info.DriveNumber, 9);

    auto p = reply(CmdReadOscillogramData);
    // Samples are tenths of the raw word. 655 gives 65.5, and 99 × 655 = 64845 gives 6484.5, which
    // still fits in a register.
    for (int k = 0; k < 100; ++k) p.set(k, uint16_t(k * 655));
    OscillogramPacket packet;
    ASSERT_TRUE(GetModbusOscillogramData(p.bytes(), offset(), packet));
    EXPECT_FLOAT_EQ(packet.Samples[0], 0.0f);
    EXPECT_FLOAT_EQ(packet.Samples[1], 65.5f);
    EXPECT_FLOAT_EQ(packet.Samples[99], 6484.5f);
}

// One journal stamp, split into its register fields, with the day count the decoders must produce
// from it.
struct StampCase {
    int year, month, day, hour, minute, second, ms;
    double expected;  // days since 30.12.1899
};

// A valid stamp becomes whole days plus the fraction of the day. For example, 18:00 adds 0.75, and
// 09:05:41.250 adds 32741.25 / 86400. Any out-of-range field, impossible day or partly zero date
// gives 0.0.
TEST_P(Decoders, JournalDateTimes)
{
    // 7 March 2016 is day 42436 of the date-time type.
    const StampCase cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0.0},   // all zero: the zero of the type
        {0, 0, 0, 12, 0, 0, 0, 0.5},  // the zero date keeps its time
        {2016, 3, 7, 0, 0, 0, 0, 42436.0},
        {2016, 3, 7, 18, 0, 0, 0, 42436.75},
        {2016, 3, 7, 9, 5, 41, 250, 42436.0 + (9 * 3600 + 5 * 60 + 41.25) / 86400.0},
        {1899, 12, 31, 6, 0, 0, 0, 1.25},
        {2016, 13, 7, 0, 0, 0, 0, 0.0},   // month 13
        {2016, 3, 7, 10, 75, 0, 0, 0.0},  // minute 75
        {2016, 2, 30, 0, 0, 0, 0, 0.0},   // no such day
        {2016, 3, 7, 24, 0, 0, 0, 0.0},
        {2016, 3, 7, 0, 0, 60, 0, 0.0},
        {2016, 3, 7, 0, 0, 0, 1000, 0.0},
        {0, 3, 7, 10, 0, 0, 0, 0.0},  // a date only partly zero does not exist
        {2016, 0, 7, 10, 0, 0, 0, 0.0},
        {2016, 3, 0, 10, 0, 0, 0, 0.0},
        {0, 0, 7, 10, 0, 0, 0, 0.0},
    };
    for (const StampCase &c : cases) {
        auto e = reply(CmdReadEventRecord);
        e.set(2, uint16_t(c.year)).set(3, uint16_t(c.month)).set(4, uint16_t(c.day));
        e.set(5, uint16_t(c.hour))
            .set(6, uint16_t(c.minute))
            .set(7, uint16_t(c.second))
            .set(8, uint16_t(c.ms));
        EventRecord ev;
        // Starting from -99 shows that the 0.0 results were written by the decoder and not left
        // over.
        ev.DateTime = -99;
        // In the event record, registers 2 to 8 hold year, month, day, hour, minute, second and
        // milliseconds. An empty lookup is passed because no code text is needed here.
        ASSERT_TRUE(GetModbusEventRecordData(e.bytes(), offset(), ev, {}));
        EXPECT_DOUBLE_EQ(ev.DateTime, c.expected) << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                                  << ":" << c.minute << ":" << c.second;

        // The measurement record has no milliseconds.
        if (c.ms != 0) continue;
        // The archive record uses registers 2 to 7 for the same fields, without milliseconds.
        auto a = reply(CmdReadArchiveRecord);
        a.set(2, uint16_t(c.year)).set(3, uint16_t(c.month)).set(4, uint16_t(c.day));
        a.set(5, uint16_t(c.hour)).set(6, uint16_t(c.minute)).set(7, uint16_t(c.second));
        ArchiveRecord ar;
        ASSERT_TRUE(GetModbusArchiveRecordData(a.bytes(), offset(), ar));
        EXPECT_DOUBLE_EQ(ar.DateTime, c.expected);

        // A switch part 1 reply of 119 registers, the size SwitchParts also uses, with its stamp
        // in registers 2 to 7.
        auto s = ReplyBuilder(offset(), 119);
        s.set(2, uint16_t(c.year)).set(3, uint16_t(c.month)).set(4, uint16_t(c.day));
        s.set(5, uint16_t(c.hour)).set(6, uint16_t(c.minute)).set(7, uint16_t(c.second));
        SwitchRecord sr;
        ASSERT_TRUE(GetModbusSwitchRecordData1(s.bytes(), offset(), sr));
        EXPECT_DOUBLE_EQ(sr.DateTime, c.expected);
    }
}

TEST_P(Decoders, EventRecordFieldsAndCodeText)
{
    auto r = reply(CmdReadEventRecord);
    // Register 0 is the record number, 1 the status, 9 the flag and 10 the event code passed to
    // the lookup.
    r.set(0, 42).set(1, 2).set(9, 1).set(10, 17);
    const auto lookup = [](int code) {
        // Only code 17 has a text. Any other code gets an empty string.
        return code == 17 ? QStringLiteral("Открыта дверь шкафа привода 1") : QString();
    };
    EventRecord e;
    ASSERT_TRUE(GetModbusEventRecordData(r.bytes(), offset(), e, lookup));
    EXPECT_EQ(e.Number, 42);
    EXPECT_EQ(e.Status, 2);
    EXPECT_EQ(e.Flag, 1);
    EXPECT_EQ(e.Code, 17);
    EXPECT_EQ(e.CodeText, QStringLiteral("Открыта дверь шкафа привода 1"));

    r.set(10, 18);  // no row for this code
    // An empty string from the lookup counts as no row, so the fixed unknown-event text takes its
    // place.
    ASSERT_TRUE(GetModbusEventRecordData(r.bytes(), offset(), e, lookup));
    EXPECT_EQ(e.CodeText, QStringLiteral("Неизвестное событие"));
    r.set(10, 17);  // no code table at all
    ASSERT_TRUE(GetModbusEventRecordData(r.bytes(), offset(), e, {}));
    EXPECT_EQ(e.CodeText, QStringLiteral("Неизвестное событие"));
}

// A switch record whose counts are tap + 1000 * drive, spread over the three parts.
struct SwitchParts {
    // The three parts of one switch record are 119, 118 and 107 registers long.
    ReplyBuilder p1, p2, p3;
    // base scales every tap count. 0 makes them all zero, and 4000000 pushes them beyond the
    // signed 32-bit range.
    explicit SwitchParts(int offset, uint32_t base = 1) : p1(offset, 119), p2(offset, 118), p3(offset, 107)
    {
        // Part 1 holds the record number in register 0. It holds block temperature 21 in register
        // 9, offset-coded. Register 22 = 4321 gives the third resource, 43.21.
        p1.set(0, 7).set(9, 32768 + 21).set(22, 4321);
        // Drive 1's regulator number and mechanical resource (1234 gives 12.34) sit just before
        // its tap counts.
        p1.set(23, 5).set(24, 1234);
        // Drive 1's first 47 counts fill registers 25 to 118, the end of part 1.
        for (int t = 0; t < 47; ++t) p1.set32(25 + 2 * t, count(0, t, base));
        // Its last three counts, for taps 47 to 49, open part 2 at registers 0 to 5.
        for (int t = 47; t < 50; ++t) p2.set32(2 * (t - 47), count(0, t, base));
        // Drive 1's full count is in registers 6–7. Its tenths follow: 11, 22 and 33 give 1.1, 2.2
        // and 3.3.
        p2.set32(6, 999999).set(8, 11).set(9, 22).set(10, 33);
        // Drive 2 begins at register 11 with regulator 6 and resource 100, which gives 1.0.
        p2.set(11, 6).set(12, 100);
        // Drive 2's 50 counts fill registers 13 to 112 of part 2.
        for (int t = 0; t < 50; ++t) p2.set32(13 + 2 * t, count(1, t, base));
        // Then come drive 2's full count and tenths. 66 gives a switch time of 6.6.
        p2.set32(113, 70000).set(115, 44).set(116, 55).set(117, 66);
        // Part 3 holds drive 3 alone: regulator 3 and resource 250.
        p3.set(0, 3).set(1, 250);
        for (int t = 0; t < 50; ++t) p3.set32(2 + 2 * t, count(2, t, base));
        // Drive 3's full count and tenths end part 3: 77, 88 and 99 give 7.7, 8.8 and 9.9.
        p3.set32(102, 80000).set(104, 77).set(105, 88).set(106, 99);
    }
    static uint32_t count(int drive, int tap, uint32_t base)
    {
        // Counts are tap + 1 + 1000 × drive, times base. Drive 2, tap 0, base 1 gives 1001. With
        // base 4000000, drive 2, tap 0 gives 4004000000 in uint32 arithmetic, so the text must
        // print it unsigned.
        return base == 0 ? 0 : base * (uint32_t(tap) + 1 + 1000u * uint32_t(drive));
    }
    static QString text(int drive, uint32_t base)
    {
        QString s;
        // The expected text is every count followed by a semicolon, the last one included.
        for (int t = 0; t < 50; ++t) s += QString::number(count(drive, t, base)) + QLatin1Char(';');
        return s;
    }
};

TEST_P(Decoders, SwitchRecordAcrossThreeParts)
{
    for (uint32_t base : {1u, 0u, 4000000u}) {
        SwitchParts parts(offset(), base);
        SwitchRecord s;
        // A previous record's text must not carry over.
        for (SwitchDriveData &d : s.Drives) d.SwNumberStr = QStringLiteral("1;2;");
        // The parts are decoded in order on one record, since drive 1's counts straddle parts 1
        // and 2.
        ASSERT_TRUE(GetModbusSwitchRecordData1(parts.p1.bytes(), offset(), s));
        ASSERT_TRUE(GetModbusSwitchRecordData2(parts.p2.bytes(), offset(), s));
        ASSERT_TRUE(GetModbusSwitchRecordData3(parts.p3.bytes(), offset(), s));
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(s.Drives[d].SwNumberStr, SwitchParts::text(d, base)) << d;
            // Exactly 50 separators: none are left over from the preset "1;2;" text.
            EXPECT_EQ(s.Drives[d].SwNumberStr.count(QLatin1Char(';')), 50);
            for (int t = 0; t < 50; ++t) EXPECT_EQ(s.Drives[d].SwNumber[t], SwitchParts::count(d, t, base));
        }
        if (base == 0) {
            // With every count zero, the text is "0;" fifty times and not empty.
            EXPECT_EQ(s.Drives[0].SwNumberStr, QStringLiteral("0;").repeated(50));
        }
        EXPECT_EQ(s.Number, 7);
        EXPECT_EQ(s.BlockTemperature, 21);
        EXPECT_FLOAT_EQ(s.CommResource[2], 43.21f);
        EXPECT_EQ(s.Drives[0].RpnNumber, 5);
        EXPECT_FLOAT_EQ(s.Drives[0].MechResource, 12.34f);
        EXPECT_EQ(s.Drives[0].SwFullNumber, 999999u);
        EXPECT_FLOAT_EQ(s.Drives[0].DriveCurrent, 1.1f);
        EXPECT_FLOAT_EQ(s.Drives[0].ValMoment, 2.2f);
        EXPECT_FLOAT_EQ(s.Drives[0].SwitchTime, 3.3f);
        EXPECT_EQ(s.Drives[1].RpnNumber, 6);
        EXPECT_FLOAT_EQ(s.Drives[1].MechResource, 1.0f);
        EXPECT_EQ(s.Drives[1].SwFullNumber, 70000u);
        EXPECT_FLOAT_EQ(s.Drives[1].SwitchTime, 6.6f);
        EXPECT_EQ(s.Drives[2].RpnNumber, 3);
        EXPECT_EQ(s.Drives[2].SwFullNumber, 80000u);
        EXPECT_FLOAT_EQ(s.Drives[2].DriveCurrent, 7.7f);
        EXPECT_FLOAT_EQ(s.Drives[2].SwitchTime, 9.9f);
    }
}

TEST_P(Decoders, ShortRepliesLeaveTheRecordAlone)
{
    const int types[] = {CmdReadMainWindow1, CmdReadMainWindow2, CmdReadMainWindow3, CmdReadSignalization,
        CmdReadDeviceTime, CmdReadArchiveRecord, CmdReadEventRecord, CmdReadSwitchRecord1,
        CmdReadSwitchRecord2, CmdReadSwitchRecord3, CmdReadOscillogramDateTime, CmdReadOscillogramData,
        CmdReadArchiveRecordsNumber, CmdReadEventRecordsNumber, CmdReadSwitchRecordsNumber,
        CmdReadOscillogramsNumber};
    // registerDeviceDataDecoders binds a decoder for each read command to fields of this state.
    // Calling a decoder from the table writes straight into it.
    DeviceDataState state;
    DecoderTable table;
    registerDeviceDataDecoders(table, state, {});
    // 77 marks each field a decoder would overwrite, so a change made by any short reply shows up
    // below.
    state.MainWindow.Drives[0].RpnNumber = 77;
    state.MainWindow.Drives[1].RpnNumber = 77;
    state.MainWindow.Drives[2].RpnNumber = 77;
    state.Signalization.StatusWord = 77;
    state.DeviceTime.Year = 77;
    state.CurrentArchiveRecord.Number = 77;
    state.CurrentEventRecord.Number = 77;
    state.CurrentSwitchRecord.Number = 77;
    state.CurrentSwitchRecord.Drives[1].RpnNumber = 77;
    state.CurrentSwitchRecord.Drives[2].RpnNumber = 77;
    state.CurrentOscillogramInfo.Year = 77;
    state.CurrentOscillogramPacket.Samples[0] = 77;
    state.ArchiveRecordsNumber = state.EventRecordsNumber = state.SwitchRecordsNumber = 77;
    state.OscillogramsNumber = 77;
    for (int type : types) {
        // find gives nullptr for a type with no decoder. Every read type listed here must have
        // one.
        const RegisterDecoder *decoder = table.find(type);
        ASSERT_NE(decoder, nullptr) << type;
        (*decoder)(reply(type).truncated(), offset());
    }
    EXPECT_EQ(state.MainWindow.Drives[0].RpnNumber, 77);
    EXPECT_EQ(state.MainWindow.Drives[1].RpnNumber, 77);
    EXPECT_EQ(state.MainWindow.Drives[2].RpnNumber, 77);
    EXPECT_EQ(state.Signalization.StatusWord, 77);
    EXPECT_EQ(state.DeviceTime.Year, 77);
    EXPECT_EQ(state.CurrentArchiveRecord.Number, 77);
    EXPECT_EQ(state.CurrentEventRecord.Number, 77);
    EXPECT_EQ(state.CurrentSwitchRecord.Number, 77);
    EXPECT_EQ(state.CurrentSwitchRecord.Drives[1].RpnNumber, 77);
    EXPECT_EQ(state.CurrentSwitchRecord.Drives[2].RpnNumber, 77);
    EXPECT_EQ(state.CurrentOscillogramInfo.Year, 77);
    EXPECT_EQ(state.CurrentOscillogramPacket.Samples[0], 77.0f);
    EXPECT_EQ(state.ArchiveRecordsNumber, 77);
    EXPECT_EQ(state.OscillogramsNumber, 77);
}

TEST_P(Decoders, RegisteredDecodersFillTheState)
{
    DeviceDataState state;
    DecoderTable table;
    // This code table knows only code 3, which the event record below uses.
    registerDeviceDataDecoders(
        table, state, [](int code) { return code == 3 ? QStringLiteral("Код три") : QString(); });
    const auto run = [&](int type, const ReplyBuilder &r) {
        const RegisterDecoder *decoder = table.find(type);
        ASSERT_NE(decoder, nullptr) << type;
        (*decoder)(r.bytes(), offset());
    };
    run(CmdReadMainWindow1, reply(CmdReadMainWindow1).set(2, 1234).set(5, 5000));
    run(CmdReadMainWindow2, reply(CmdReadMainWindow2).set(2, 12));
    run(CmdReadMainWindow3, reply(CmdReadMainWindow3).set(2, 13));
    run(CmdReadSignalization, reply(CmdReadSignalization).set(0, 4));
    run(CmdReadDeviceTime, reply(CmdReadDeviceTime).set(0, 2024));
    run(CmdReadArchiveRecordsNumber, reply(CmdReadArchiveRecordsNumber).set(0, 48));
    run(CmdReadEventRecordsNumber, reply(CmdReadEventRecordsNumber).set(0, 36));
    run(CmdReadSwitchRecordsNumber, reply(CmdReadSwitchRecordsNumber).set(0, 30));
    // 100 oscillograms are stored as 65 through the cap (see below).
    run(CmdReadOscillogramsNumber, reply(CmdReadOscillogramsNumber).set(0, 100));
    run(CmdReadArchiveRecord, reply(CmdReadArchiveRecord).set(0, 5));
    run(CmdReadEventRecord, reply(CmdReadEventRecord).set(0, 6).set(10, 3));
    // The default base of 1 makes drive 3's text "2001;…;2050;".
    SwitchParts parts(offset());
    run(CmdReadSwitchRecord1, parts.p1);
    run(CmdReadSwitchRecord2, parts.p2);
    run(CmdReadSwitchRecord3, parts.p3);
    run(CmdReadOscillogramDateTime, reply(CmdReadOscillogramDateTime).set(8, 2));
    // Register 99 = 15 gives the last sample, 1.5.
    run(CmdReadOscillogramData, reply(CmdReadOscillogramData).set(99, 15));

    EXPECT_EQ(state.MainWindow.ObmCurrent[0], 1234.0f);
    EXPECT_FLOAT_EQ(state.MainWindow.CommResource[0], 50.0f);
    EXPECT_EQ(state.MainWindow.Drives[1].RpnNumber, 12);
    EXPECT_EQ(state.MainWindow.Drives[2].RpnNumber, 13);
    EXPECT_TRUE(state.Signalization.AlarmActive);
    EXPECT_EQ(state.DeviceTime.Year, 2024);
    EXPECT_EQ(state.ArchiveRecordsNumber, 48);
    EXPECT_EQ(state.EventRecordsNumber, 36);
    EXPECT_EQ(state.SwitchRecordsNumber, 30);
    EXPECT_EQ(state.OscillogramsNumber, 65);
    EXPECT_EQ(state.CurrentArchiveRecord.Number, 5);
    EXPECT_EQ(state.CurrentEventRecord.Number, 6);
    EXPECT_EQ(state.CurrentEventRecord.CodeText, QStringLiteral("Код три"));
    EXPECT_EQ(state.CurrentSwitchRecord.Drives[2].SwNumberStr, SwitchParts::text(2, 1));
    EXPECT_EQ(state.CurrentOscillogramInfo.DriveNumber, 2);
    EXPECT_FLOAT_EQ(state.CurrentOscillogramPacket.Samples[99], 1.5f);

    // The write commands have no decoder.
    for (int type : {CmdWriteDeviceTime, CmdSetArchiveRecordNumber, CmdSetEventRecordNumber,
             CmdSetSwitchRecordNumber, CmdSetOscillogramNumber, CmdReadDeviceIdentity, CmdReadRegisterGroup})
        EXPECT_EQ(table.find(type), nullptr) << type;
}

}  // namespace
