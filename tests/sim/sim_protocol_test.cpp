// The register map the simulator serves, read with libmodbus as the master.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>

#include <cerrno>
#include <numeric>

#include "tests/support/sim_process.h"

using namespace simtest;

namespace {

// Two registers as one unsigned 32-bit value, high word first: {1, 2} gives 65538.
uint32_t u32(const uint16_t *r)
{
    return (uint32_t(r[0]) << 16) | r[1];
}
// Temperatures travel offset by 32768: raw 32778 is 10, and raw 32758 is -10.
int temp(uint16_t raw)
{
    return int(raw) - 32768;
}

// The tests check against these numbers: 40 measurement records with flash errors on 5 and 17, and
// record 9 stamped like record 8. There are also 21 events, 25 switches, 6 oscillograms, and 2
// drives with 17 taps.
const char *kScenario = R"({
  "seed": 11,
  "devices": [{
    "type": 9, "serial": 4000000001, "protocol_version": "1.04", "address": 1,
    "firmware_name": "КТЗ-РПН v1.04",
    "config": {"drives_number": 2, "ip": "127.0.0.7", "taps": 17},
    "journals": {
      "measurements": {"count": 40, "flash_errors": [5, 17], "duplicate_stamps": [9]},
      "events": {"count": 21, "flash_errors": [2]},
      "switches": {"count": 25, "duplicate_stamps": [4]}
    },
    "oscillograms": 6,
    "signalization": {"status": 6, "alarm": 1, "drive_alarms": [1, 0, 2]}
  }]
})";

enum class Link { Tcp, Pty };

class ProtocolTest : public ::testing::TestWithParam<Link>
{
protected:
    void SetUp() override
    {
        const std::string file = writeTempFile("scenario.json", kScenario);
        std::vector<std::string> args {"--scenario", file};
        if (GetParam() == Link::Tcp)
            args.insert(args.end(), {"--tcp", "127.0.0.1:0"});
        else
            args.push_back("--pty");
        ASSERT_TRUE(sim_.start(args)) << sim_.errorOutput();
        // Each test gets its own simulator and master, so writes in one test never reach another.
        ctx_ = GetParam() == Link::Tcp ? connectTcp(sim_.tcp().at(0)) : connectRtu(sim_.ptyPath(), 1);
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override { closeMaster(ctx_); }

    std::vector<uint16_t> read(int start, int count)
    {
        std::vector<uint16_t> v(static_cast<size_t>(count));
        const int rc = modbus_read_registers(ctx_, start, count, v.data());
        EXPECT_EQ(rc, count) << "read " << start << "+" << count << ": " << modbus_strerror(errno);
        return v;
    }
    int write(int start, const std::vector<uint16_t> &values)
    {
        return modbus_write_registers(ctx_, start, static_cast<int>(values.size()), values.data());
    }
    // Writes the record number into the wanted register, then reads count registers from that same
    // register, so the first value echoes the number.
    std::vector<uint16_t> record(int wanted, int start, int count)
    {
        EXPECT_EQ(write(wanted, {static_cast<uint16_t>(start)}), 1);
        return read(wanted, count);
    }

    SimProcess sim_;
    modbus_t *ctx_ = nullptr;
};

TEST_P(ProtocolTest, IdentityAndFirmwareNameAsScenarioSays)
{
    const auto id = read(0, 4);
    EXPECT_EQ(id[0], 9);
    EXPECT_EQ(u32(&id[1]), 4000000001u);
    EXPECT_EQ(id[3], 104);
    // In the configuration block at 800, the first two registers repeat the serial number.
    const auto dev = read(800, 26);
    EXPECT_EQ(u32(&dev[0]), 4000000001u);
    EXPECT_EQ(dev[4], 1);  // Modbus address
    EXPECT_EQ(std::vector<uint16_t>(dev.begin() + 16, dev.begin() + 20),
        (std::vector<uint16_t> {7, 0, 0, 127}));  // IP last byte first
    // 36 registers, one character per register in the low byte, with the last one zero.
    const auto fw = read(940, 36);
    // low bytes in Windows-1251: "КТЗ"
    EXPECT_EQ(fw[0], 0xCA);
    EXPECT_EQ(fw[1], 0xD2);
    EXPECT_EQ(fw[2], 0xC7);
    EXPECT_EQ(fw[35], 0);
}

TEST_P(ProtocolTest, MeasurementJournalRecordsWithFlashErrorsAndDuplicates)
{
    // Register 300 holds the number of measurement records.
    ASSERT_EQ(read(300, 1)[0], 40);
    QDateTime previous;
    std::vector<uint16_t> last;
    for (int k = 1; k <= 40; ++k) {
        const auto r = record(301, k, 19);
        ASSERT_EQ(r[0], k);
        // A flash error flag of 2 marks the records listed in flash_errors; all others carry 0.
        EXPECT_EQ(r[1], (k == 5 || k == 17) ? 2 : 0) << "record " << k;
        // r[2..7] hold year, month, day, hour, minute and second.
        const QDateTime t(QDate(r[2], r[3], r[4]), QTime(r[5], r[6], r[7]));
        ASSERT_TRUE(t.isValid()) << "record " << k;
        if (k == 9) {
            // Record 9 carries the same stamp as record 8. Every other record after the first is
            // strictly later than the one before.
            EXPECT_EQ(t, previous);
        } else if (k > 1) {
            EXPECT_GT(t, previous) << "record " << k;
        }
        previous = t;
        // Both temperatures lie within 10 ± 45, that is -35..55 after the offset is removed.
        for (int i : {8, 9}) EXPECT_NEAR(temp(r[i]), 10, 45);
        for (int p = 0; p < 3; ++p) EXPECT_LT(r[10 + p], 2000);
        // drive 3 is not configured
        EXPECT_EQ(temp(r[17]), 0);
        EXPECT_EQ(temp(r[18]), 0);
    }
}

TEST_P(ProtocolTest, EventJournalRecords)
{
    // Same selection scheme as for measurements: the counter sits at 700, and records of 11
    // registers are selected through 701.
    ASSERT_EQ(read(700, 1)[0], 21);
    for (int k = 1; k <= 21; ++k) {
        const auto r = record(701, k, 11);
        EXPECT_EQ(r[0], k);
        EXPECT_EQ(r[1], k == 2 ? 2 : 0);
        EXPECT_LT(r[8], 1000);                // milliseconds
        EXPECT_EQ(r[9], k % 2 == 1 ? 1 : 0);  // came, then went
        EXPECT_GT(r[10], 0);
    }
}

TEST_P(ProtocolTest, SwitchRecordInThreePartsAgreesWithTheMainWindow)
{
    const int n = read(5000, 1)[0];
    ASSERT_EQ(n, 25);
    ASSERT_EQ(write(5001, {static_cast<uint16_t>(n)}), 1);
    // 344 registers in three reads, each within the 125-register limit of function 3.
    // 5001+119=5120, 5120+118=5238 and 5238+107=5345, so the parts join without a gap.
    std::vector<uint16_t> rec = read(5001, 119);
    const auto p2 = read(5120, 118);
    const auto p3 = read(5238, 107);
    rec.insert(rec.end(), p2.begin(), p2.end());
    rec.insert(rec.end(), p3.begin(), p3.end());
    ASSERT_EQ(rec.size(), 344u);
    EXPECT_EQ(rec[0], n);
    EXPECT_LT(rec[8], 1000);
    for (int d = 0; d < 2; ++d) {
        // After a 23-register header comes one 107-register block per drive: drive 1 at 23, drive
        // 2 at 130, drive 3 at 237.
        const uint16_t *drive = &rec[23 + 107 * d];
        EXPECT_GE(drive[0], 1);
        EXPECT_LE(drive[0], 17);  // taps from the configuration
        uint32_t sum = 0;
        // 50 per-tap counters start at drive[2]; their sum must equal the total stored at
        // drive[102].
        for (int t = 0; t < 50; ++t) sum += u32(&drive[2 + 2 * t]);
        EXPECT_EQ(sum, u32(&drive[102])) << "drive " << d + 1;
        EXPECT_GT(sum, 0u);
        EXPECT_LT(sum, 100000u) << "counts are u32 with the high word first";
        EXPECT_GT(drive[106], 0);  // switching time
    }
    for (int i = 0; i < 107; ++i) EXPECT_EQ(rec[23 + 214 + i], 0) << "drive 3 is not configured";

    // the main window shows the state after the last switching
    const auto mw1 = read(4000, 118);
    // The main window spans 4000..4227 in two reads. Drive 1's part starts at mw1[8], with the tap
    // at +2, the counters at +4 and the total at +104. mw2[104] is register 4222.
    const auto mw2 = read(4118, 110);
    EXPECT_EQ(mw1[8 + 2], rec[23]);                      // tap of drive 1
    EXPECT_EQ(u32(&mw1[8 + 104]), u32(&rec[23 + 102]));  // total of drive 1
    EXPECT_EQ(u32(&mw2[104]), u32(&rec[130 + 102]));     // total of drive 2
    for (int t = 0; t < 50; ++t) EXPECT_EQ(u32(&mw1[8 + 4 + 2 * t]), u32(&rec[23 + 2 + 2 * t]));
}

TEST_P(ProtocolTest, OscillogramsInfoAndTwentyPackets)
{
    // Register 1100 holds the oscillogram count. Writing 1101 selects one, and its info starts at
    // 1103.
    const auto count = read(1100, 3);
    ASSERT_EQ(count[0], 6);
    for (int k = 1; k <= 6; ++k) {
        ASSERT_EQ(write(1101, {static_cast<uint16_t>(k)}), 1);
        const auto info = read(1103, 9);
        EXPECT_TRUE(QDate(info[0], info[1], info[2]).isValid());
        EXPECT_LT(info[6], 1000);
        EXPECT_TRUE(info[7] == 1 || info[7] == 2);
        EXPECT_GE(info[8], 1);
        EXPECT_LE(info[8], 2);
    }
    ASSERT_EQ(write(1101, {3}), 1);
    std::vector<uint16_t> samples;
    // 20 packets of 100 samples at 1112, 1212, …, 3012 give 2000 samples in all.
    for (int n = 0; n < 20; ++n) {
        const auto p = read(1112 + 100 * n, 100);
        samples.insert(samples.end(), p.begin(), p.end());
    }
    const auto peak = *std::max_element(samples.begin(), samples.end());
    EXPECT_GT(peak, 0);
    EXPECT_EQ(samples.front(), 0);  // before the motor starts
    EXPECT_EQ(samples.back(), 0);   // after the switching
    // the same oscillogram reads the same again
    ASSERT_EQ(write(1101, {3}), 1);
    EXPECT_EQ(read(1112 + 300, 100), std::vector<uint16_t>(samples.begin() + 300, samples.begin() + 400));
}

TEST_P(ProtocolTest, SignalizationFromTheScenario)
{
    // 14 registers from 16: s[0] is the status, s[10] the alarm and s[11..13] the drive alarms of
    // the scenario.
    const auto s = read(16, 14);
    EXPECT_EQ(s[0], 6);
    EXPECT_EQ(s[10], 1);
    EXPECT_EQ((std::vector<uint16_t>(s.begin() + 11, s.end())), (std::vector<uint16_t> {1, 0, 2}));
    // the workstation's "clear all" writes 14 zeros there
    ASSERT_EQ(write(16, std::vector<uint16_t>(14, 0)), 14);
    EXPECT_EQ(read(16, 14), std::vector<uint16_t>(14, 0));
}

TEST_P(ProtocolTest, ClockRunsAndIsSettable)
{
    // The computer's time: between the moments before and after the read (whole seconds).
    const QDateTime from = QDateTime::currentDateTime().addSecs(-1);
    const auto before = read(10, 6);
    // The window is widened by a second on each side, because the device registers hold whole
    // seconds only.
    const QDateTime to = QDateTime::currentDateTime().addSecs(1);
    const QDateTime device(QDate(before[0], before[1], before[2]), QTime(before[3], before[4], before[5]));
    EXPECT_LE(from, device);
    EXPECT_LE(device, to);
    QElapsedTimer sinceSet;
    sinceSet.start();
    ASSERT_EQ(write(10, {2016, 3, 5, 9, 7, 2}), 6);
    const auto after = read(10, 6);
    const QDateTime set(QDate(2016, 3, 5), QTime(9, 7, 2));
    const QDateTime got(QDate(after[0], after[1], after[2]), QTime(after[3], after[4], after[5]));
    EXPECT_GE(set.secsTo(got), 0);
    // The device clock may run ahead of the set time by the whole seconds elapsed since the write,
    // plus one for rounding. After 300 ms, for example, it may read :02 or :03.
    EXPECT_LE(set.secsTo(got), 1 + sinceSet.elapsed() / 1000) << "runs on by the seconds that passed";
}

TEST_P(ProtocolTest, RejectedWritesAnswerWithExceptions)
{
    struct Case {
        const char *what;
        int start;
        std::vector<uint16_t> values;
        int exception;
    };
    const Case cases[] = {
        {"month 13", 10, {2016, 13, 5, 9, 7, 2}, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE},
        {"minute 75", 10, {2016, 3, 5, 9, 75, 2}, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE},
        {"record 0", 301, {0}, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE},
        {"record past the end", 301, {41}, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE},
        {"oscillogram 7 of 6", 1101, {7}, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE},
        {"unknown service code", 1000, {300}, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE},
        {"identity is read-only", 0, {7}, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS},
        {"record counter is read-only", 300, {3}, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS},
        {"beyond the map", 6000, {1}, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first, so that an errno left by an earlier call cannot make the check pass.
        errno = 0;
        EXPECT_EQ(write(c.start, c.values), -1);
        // libmodbus maps exception code n to errno MODBUS_ENOBASE + n.
        EXPECT_EQ(errno, MODBUS_ENOBASE + c.exception) << modbus_strerror(errno);
    }
    // nothing of it changed the device
    EXPECT_EQ(read(0, 1)[0], 9);
    EXPECT_EQ(read(300, 1)[0], 40);
}

TEST_P(ProtocolTest, ServiceCommands)
{
    struct Case {
        uint16_t code;
        int counter;
    };
    // each clearing code empties its own journal only
    const Case clears[] = {{257, 300}, {256, 700}, {258, 5000}, {263, 1100}};
    for (const Case &c : clears) {
        SCOPED_TRACE(c.code);
        // The snapshot is taken per code, because earlier codes have already emptied their own
        // journals.
        const std::vector<uint16_t> before = {
            read(300, 1)[0], read(700, 1)[0], read(5000, 1)[0], read(1100, 1)[0]};
        ASSERT_EQ(write(1000, {c.code}), 1);
        const int counters[] = {300, 700, 5000, 1100};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(read(counters[i], 1)[0], counters[i] == c.counter ? 0 : before[i]);
    }
    EXPECT_EQ(read(1000, 1)[0], 0);  // the command register reads 0 when done

    // default configuration: a changed control block comes back to the factory values
    const auto factory = read(826, 100);
    // The ASSERT_NE below makes sure the control block really differs from the factory values, so
    // the restore has something to undo.
    ASSERT_EQ(write(826, {3, 1, 3}), 3);
    ASSERT_NE(read(826, 3), std::vector<uint16_t>(factory.begin(), factory.begin() + 3));
    ASSERT_EQ(write(1000, {260}), 1);
    // restored[i] is register 826 + i, so restored[93] is register 919 and restored[99] is
    // register 925.
    const auto restored = read(826, 100);
    EXPECT_EQ(restored[0], 1);  // one drive
    EXPECT_EQ(restored[1], 3);  // three-phase
    EXPECT_EQ(restored[3], 32768 + 70);
    EXPECT_EQ(restored[919 - 826], 32768 + 1000);
    EXPECT_EQ(restored[925 - 826], 2000);
    EXPECT_EQ(u32(&read(800, 2)[0]), 4000000001u);  // the serial number stays

    // calibration changes the phase coefficients
    ASSERT_EQ(write(1000, {262}), 1);
    // 33768 equals the 32768 + 1000 that register 919 reads after the restore above.
    EXPECT_NE(read(919, 6), std::vector<uint16_t>({33768, 32768, 33768, 32768, 33768, 32768}));
}

// Each test runs over TCP and over a pty, named Links/ProtocolTest.<test>/Tcp and /Pty.
INSTANTIATE_TEST_SUITE_P(Links, ProtocolTest, ::testing::Values(Link::Tcp, Link::Pty),
    [](const auto &info) { return info.param == Link::Tcp ? "Tcp" : "Pty"; });

}  // namespace
