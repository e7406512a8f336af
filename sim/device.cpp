/*
 * Simulates one device as a Modbus holding-register map plus in-memory journals. The constructor
 * fills in the identity, default configuration and firmware name, lays the scenario's registers
 * over them, generates the journals and then publishes the record counters. Before a read,
 * prepareRead refreshes the clock and the live main-window block and reapplies pinned values. A
 * write is first vetted by checkWrite, which returns a Modbus exception code or 0. afterWrite then
 * acts on it: it shows a chosen record, moves the clock offset or runs a service command. Control
 * commands change the same state through addRecords, clearJournal, setRegister, pinRegister and
 * the status setters.
 */
#include "sim/device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {

// Bits 0, 10 and 11 (value 3073), written into every active drive's main-window block.
constexpr uint16_t kDiscretes = 1u | (1u << 10) | (1u << 11);  // automatic, motor switch, heating

bool contains(const std::vector<int> &v, int x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Tests whether the half-open ranges [start, start+count) and [lo, hiExclusive) intersect. For
// example, start 5 with count 3 covers 5..7, which meets [7, 10) but not [8, 10).
bool overlaps(int start, int count, int lo, int hiExclusive)
{
    return start < hiExclusive && start + count > lo;
}

QDateTime naiveNow()
{
    // The local wall-clock date and time relabelled as UTC, so comparisons with the UTC stamps
    // built from registers involve no zone shift.
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time(), Qt::UTC);
}

// Characters of the firmware block travel in the Cyrillic single-byte code page.
uint8_t toCp1251(QChar c)
{
    // ASCII passes through. U+0410..U+044F map linearly to 0xC0..0xFF, for example U+0410 to 0xC0
    // and U+044F to 0xFF. U+0401 and U+0451 get their own bytes, and anything else becomes '?'.
    const ushort u = c.unicode();
    if (u < 0x80) return static_cast<uint8_t>(u);
    if (u >= 0x0410 && u <= 0x044F) return static_cast<uint8_t>(0xC0 + (u - 0x0410));
    if (u == 0x0401) return 0xA8;
    if (u == 0x0451) return 0xB8;
    return '?';
}

int wantedRegister(JournalKind k)
{
    // The register a master writes to choose a record of each journal; selectRecord writes the
    // chosen number back there.
    switch (k) {
    case JournalKind::Measurements:
        return reg::kArchiveRecord;
    case JournalKind::Events:
        return reg::kEventRecord;
    case JournalKind::Switches:
        return reg::kSwitchRecord;
    case JournalKind::Oscillograms:
        return reg::kOscWanted;
    }
    return -1;
}

// Registers a master may not write: identity, counters, record contents, live data.
bool readOnly(int r)
{
    // The record-number registers themselves stay writable, because the ranges start just after
    // them. Everything from kOscWanted + 1 to the end of the samples is read-only.
    return (r >= 0 && r <= 3) || r == reg::kArchiveCount ||
        (r > reg::kArchiveRecord && r < reg::kArchiveRecord + reg::kArchiveRecordSize) ||
        r == reg::kEventCount || (r > reg::kEventRecord && r < reg::kEventRecord + reg::kEventRecordSize) ||
        r == reg::kOscCount || (r >= reg::kOscWanted + 1 && r < reg::kOscSamples + reg::kOscSampleCount) ||
        (r >= reg::kMainWindow && r < reg::kMainWindowEnd) || r == reg::kSwitchCount ||
        (r > reg::kSwitchRecord && r < reg::kSwitchRecord + reg::kSwitchRecordSize);
}

}  // namespace

std::optional<JournalKind> journalKindFromName(const std::string &n)
{
    // Single-letter forms are accepted as well, so "add m 5" works.
    if (n == "measurements" || n == "m") return JournalKind::Measurements;
    if (n == "events" || n == "e") return JournalKind::Events;
    if (n == "switches" || n == "s") return JournalKind::Switches;
    if (n == "oscillograms" || n == "o") return JournalKind::Oscillograms;
    return std::nullopt;
}

const char *journalKindName(JournalKind k)
{
    switch (k) {
    case JournalKind::Measurements:
        return "measurements";
    case JournalKind::Events:
        return "events";
    case JournalKind::Switches:
        return "switches";
    case JournalKind::Oscillograms:
        return "oscillograms";
    }
    return "?";
}

Device::Device(const DeviceSpec &spec, uint32_t seed, int index)
    : spec_(spec), index_(index), gen_(j_, seed ^ (spec.serial * 2654435761u))
{
    // Only holding registers are allocated. Without them the device cannot work, so failure throws
    // instead of returning a half-built device.
    map_ = modbus_mapping_new(0, 0, reg::kMapSize, 0);
    if (!map_) throw std::runtime_error("out of memory for the register map");
    faults = spec.faults;
    silent = spec.silent;
    running_.start();
    // Only the difference from the current time is kept. deviceNow adds it back, so the device
    // clock keeps running from the scenario's time.
    if (spec.clock) clockOffsetMs_ = naiveNow().msecsTo(*spec.clock);

    writeIdentity();
    restoreDefaultConfig();
    writeFirmwareName(spec.firmwareName);
    // The scenario's own registers go over the defaults, the configuration included,
    // so that the journals are generated for the configured number of drives.
    for (const auto &[r, v] : spec.registers) map_->tab_registers[r] = v;
    generateJournals();
    // This second pass, through setRegister, pins clock and main-window values; otherwise
    // prepareRead would overwrite them on every read.
    for (const auto &[r, v] : spec.registers) setRegister(r, v);
    // Runs last, so the counters always reflect the real journal sizes, even if the scenario wrote
    // counter registers.
    refreshCounters();
}

Device::~Device()
{
    modbus_mapping_free(map_);
}

void Device::writeIdentity()
{
    uint16_t *t = map_->tab_registers;
    t[reg::kTypeCode] = static_cast<uint16_t>(spec_.type);
    // The 32-bit serial is split into two 16-bit registers, high word first.
    t[reg::kSerialHigh] = static_cast<uint16_t>(spec_.serial >> 16);
    t[reg::kSerialLow] = static_cast<uint16_t>(spec_.serial & 0xFFFF);
    t[reg::kProtocolVersion] = static_cast<uint16_t>(spec_.version);
}

void Device::writeFirmwareName(const QString &name)
{
    uint16_t *t = map_->tab_registers + reg::kFirmwareName;
    // One character per register. A shorter name is padded with zero registers, and a longer one
    // is cut to kFirmwareNameSize characters.
    for (int i = 0; i < reg::kFirmwareNameSize; ++i) t[i] = i < name.size() ? toCp1251(name.at(i)) : 0;
}

void Device::restoreDefaultConfig()
{
    uint16_t *t = map_->tab_registers;
    // Zeroes the whole span from kDeviceConfig up to the firmware name, so every register not
    // written below reads 0. Identity and firmware name are outside this span and are kept.
    std::fill(t + reg::kDeviceConfig, t + reg::kFirmwareName, 0);
    // device block; the serial number and the line address stay the device's own
    t[800] = static_cast<uint16_t>(spec_.serial >> 16);
    t[801] = static_cast<uint16_t>(spec_.serial & 0xFFFF);
    t[803] = 0;
    t[804] = static_cast<uint16_t>(spec_.address);
    t[805] = 0;
    t[806] = 38400;
    t[807] = 0;
    t[808] = 8;
    t[809] = 1;
    const uint16_t mac[6] = {0, 229, 114, 0, 0, 1};  // byte 0 .. byte 5
    // Stored in reverse: byte 0 goes to register 815 and byte 5 to 810. The IP and mask below are
    // likewise reversed, into 819..816 and 823..820.
    for (int i = 0; i < 6; ++i) t[815 - i] = mac[i];
    const uint16_t ip[4] = {192, 168, 0, 100}, mask[4] = {255, 255, 255, 0};
    for (int i = 0; i < 4; ++i) {
        t[819 - i] = ip[i];
        t[823 - i] = mask[i];
    }
    t[824] = 512;
    t[825] = 1;
    // control block
    t[826] = 1;
    t[827] = 3;
    t[828] = 0;
    // The same defaults go into each of the three drive blocks, kDriveConfigSize registers apart.
    // 32-bit values take two registers, high word first: 220000 becomes 3 and 23392, and 500000
    // becomes 7 and 41248.
    for (int d = 0; d < 3; ++d) {
        uint16_t *v = t + reg::kDriveConfig + reg::kDriveConfigSize * d;
        v[0] = temp(70);
        v[1] = temp(-20);
        v[2] = 19;
        v[3] = 10;
        v[4] = 7;
        v[5] = 50;
        v[6] = 50;
        v[7] = 2;
        v[8] = 0;
        v[9] = 500;
        v[10] = 6;
        v[11] = static_cast<uint16_t>(220000 >> 16);
        v[12] = static_cast<uint16_t>(220000 & 0xFFFF);
        v[13] = static_cast<uint16_t>(500000 >> 16);
        v[14] = static_cast<uint16_t>(500000 & 0xFFFF);
        v[15] = 500;
        v[16] = temp(60);
        v[17] = temp(5);
        v[18] = 0;
        v[19] = 0;
        v[20] = 2;
        v[21] = 0;
        v[22] = 200;
        v[23] = 0;
        v[24] = 200;
        v[25] = temp(-50);
        v[26] = temp(150);
        v[27] = 400;
        v[28] = 2000;
        v[29] = 500;
    }
    for (int p = 0; p < 3; ++p) {
        // Coefficients are stored with an offset of 32768, and A is also scaled by 1000: 33768
        // means A = 1.000 and 32768 means B = 0.
        t[reg::kCoefficients + 2 * p] = 1000 + 32768;  // A = 1.000
        t[reg::kCoefficients + 2 * p + 1] = 32768;     // B = 0
    }
    t[reg::kCurrentCoeff] = 2000;
}

int Device::drivesInUse() const
{
    // Register 826 clamped to 1..3, so 0 counts as one drive and anything above 3 as three.
    return std::clamp<int>(map_->tab_registers[826], 1, 3);
}

int Device::taps() const
{
    // Word 2 of the first drive's configuration (default 19), clamped to 2..50.
    return std::clamp<int>(map_->tab_registers[reg::kDriveConfig + 2], 2, 50);
}

void Device::generateJournals()
{
    // The generator needs the drive count and taps before initDrives, so scenario values written
    // into the configuration are honoured.
    j_.drivesInUse = drivesInUse();
    j_.taps = taps();
    gen_.initDrives();
    Rng &rng = gen_.rng();
    const QDateTime base(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

    // Makes js.count records. The first uses js.start or the default. Each later record moves
    // forward by intervalSeconds if set, otherwise by a random gap in [minGap, maxGap]. A 1-based
    // number listed in duplicateStamps repeats the previous stamp and ms. For example, count 3,
    // duplicateStamps {2} and interval 60 give t, t, t+60. Numbers listed in flashErrors get
    // status 2, all others 0.
    auto series = [&](const JournalSpec &js, QDateTime defaultStart, int minGap, int maxGap, bool withMs,
                      auto add) {
        QDateTime t = js.start.isValid() ? js.start : defaultStart;
        int ms = 0;
        for (int k = 1; k <= js.count; ++k) {
            if (k > 1 && !contains(js.duplicateStamps, k)) {
                t = t.addSecs(js.intervalSeconds > 0 ? js.intervalSeconds : rng.between(minGap, maxGap));
                ms = withMs ? rng.between(0, 999) : 0;
            }
            add(Stamp {t, ms}, static_cast<uint16_t>(contains(js.flashErrors, k) ? 2 : 0));
        }
    };
    series(spec_.measurements, base, 1800, 1800, false,
        [&](const Stamp &s, uint16_t st) { gen_.addMeasurement(s, st); });
    series(spec_.events, base.addSecs(180), 60, 20000, true, [&](const Stamp &s, uint16_t st) {
        // Events alternate: an opening record (1) with a new random code, then a closing record
        // (0) with the same code. openEventCode_ outlives this call, so addRecords continues the
        // pairing.
        if (openEventCode_ == 0) {
            openEventCode_ = rng.between(1, kEventCodeCount);
            gen_.addEvent(s, st, 1, openEventCode_);
        } else {
            gen_.addEvent(s, st, 0, openEventCode_);
            openEventCode_ = 0;
        }
    });
    std::vector<Stamp> switchStamps;
    series(spec_.switches, base.addSecs(7800), 3600, 30000, true, [&](const Stamp &s, uint16_t st) {
        gen_.addSwitch(s, st);
        switchStamps.push_back(s);
    });
    // an oscillogram is recorded during a switching: take the stamps of the last ones
    const int n = spec_.oscillograms;
    QDateTime t = base.addSecs(5000);
    // Oscillogram i takes switch stamp s−n+i when that index is not negative, so the last n
    // switchings are reused. For example, n = 3 and s = 2: oscillogram 0 gets a random stamp after
    // the base plus 5000 s, and oscillograms 1 and 2 get switches 0 and 1.
    for (int i = 0; i < n; ++i) {
        const int sw = static_cast<int>(switchStamps.size()) - n + i;
        if (sw >= 0) {
            gen_.addOscillogram(switchStamps[sw]);
        } else {
            t = t.addSecs(rng.between(3600, 40000));
            gen_.addOscillogram(Stamp {t, rng.between(0, 999)});
        }
    }
}

QDateTime Device::deviceNow() const
{
    return naiveNow().addMSecs(clockOffsetMs_);
}

Stamp Device::nextStamp(JournalKind k)
{
    QDateTime last;
    // A journal record keeps year, month, day, hour, minute and second in its words 2..7, which is
    // why the callers pass &back()[2].
    auto stampOf = [](const uint16_t *r) {
        return QDateTime(QDate(r[0], r[1], r[2]), QTime(r[3], r[4], r[5]), Qt::UTC);
    };
    switch (k) {
    case JournalKind::Measurements:
        if (!j_.measurements.empty()) last = stampOf(&j_.measurements.back()[2]);
        break;
    case JournalKind::Events:
        if (!j_.events.empty()) last = stampOf(&j_.events.back()[2]);
        break;
    case JournalKind::Switches:
        if (!j_.switches.empty()) last = stampOf(&j_.switches.back()[2]);
        break;
    case JournalKind::Oscillograms:
        if (!j_.oscillograms.empty()) last = j_.oscillograms.back().stamp.time;
        break;
    }
    QDateTime now = deviceNow();
    // The device clock is truncated to whole seconds. If that is not after the journal's last
    // record, the stamp becomes one second later than that record. So appended records stay
    // strictly increasing even after the clock is set back. Measurements get ms 0 and the others a
    // random ms.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (last.isValid() && now <= last) now = last.addSecs(1);
    return Stamp {now, k == JournalKind::Measurements ? 0 : gen_.rng().between(0, 999)};
}

int Device::addRecords(JournalKind k, int n)
{
    // Drive count and taps are read again because a master may have changed the configuration
    // since construction.
    j_.drivesInUse = drivesInUse();
    j_.taps = taps();
    for (int i = 0; i < n; ++i) {
        const size_t before = static_cast<size_t>(recordCount(k));
        // Stops adding once a journal holds 65535 records; the returned count shows where it
        // stopped.
        if (before >= 65535) break;  // the counter register is 16 bits wide
        const Stamp s = nextStamp(k);
        switch (k) {
        case JournalKind::Measurements:
            gen_.addMeasurement(s, 0);
            break;
        case JournalKind::Events:
            if (openEventCode_ == 0) {
                openEventCode_ = gen_.rng().between(1, kEventCodeCount);
                gen_.addEvent(s, 0, 1, openEventCode_);
            } else {
                gen_.addEvent(s, 0, 0, openEventCode_);
                openEventCode_ = 0;
            }
            break;
        case JournalKind::Switches:
            gen_.addSwitch(s, 0);
            break;
        case JournalKind::Oscillograms:
            gen_.addOscillogram(s);
            break;
        }
    }
    refreshCounters();
    return recordCount(k);
}

int Device::recordCount(JournalKind k) const
{
    switch (k) {
    case JournalKind::Measurements:
        return static_cast<int>(j_.measurements.size());
    case JournalKind::Events:
        return static_cast<int>(j_.events.size());
    case JournalKind::Switches:
        return static_cast<int>(j_.switches.size());
    case JournalKind::Oscillograms:
        return static_cast<int>(j_.oscillograms.size());
    }
    return 0;
}

void Device::clearJournal(JournalKind k)
{
    switch (k) {
    case JournalKind::Measurements:
        j_.measurements.clear();
        break;
    case JournalKind::Events:
        j_.events.clear();
        openEventCode_ = 0;
        break;
    case JournalKind::Switches:
        j_.switches.clear();
        break;
    case JournalKind::Oscillograms:
        j_.oscillograms.clear();
        break;
    }
    // Number 0 is out of range, so the record block and the record-number register are zeroed
    // together with the journal.
    selectRecord(k, 0);
    refreshCounters();
}

void Device::refreshCounters()
{
    uint16_t *t = map_->tab_registers;
    t[reg::kArchiveCount] = static_cast<uint16_t>(j_.measurements.size());
    t[reg::kEventCount] = static_cast<uint16_t>(j_.events.size());
    t[reg::kSwitchCount] = static_cast<uint16_t>(j_.switches.size());
    // Only the oscillogram count is clamped to 65535 before narrowing.
    t[reg::kOscCount] = static_cast<uint16_t>(std::min<size_t>(j_.oscillograms.size(), 65535));
}

void Device::selectRecord(JournalKind k, int number)
{
    uint16_t *t = map_->tab_registers;
    // Record numbers are 1-based. Any number outside 1..count, 0 included, shows zeros instead of
    // failing.
    const bool valid = number >= 1 && number <= recordCount(k);
    // Record `number` into the journal's record block, or zeros for a number out of range.
    auto show = [&](const auto &records, int base, int size) {
        if (valid)
            std::copy(records[number - 1].begin(), records[number - 1].end(), t + base);
        else
            std::fill_n(t + base, size, 0);
    };
    switch (k) {
    case JournalKind::Measurements:
        show(j_.measurements, reg::kArchiveRecord, reg::kArchiveRecordSize);
        break;
    case JournalKind::Events:
        show(j_.events, reg::kEventRecord, reg::kEventRecordSize);
        break;
    case JournalKind::Switches:
        show(j_.switches, reg::kSwitchRecord, reg::kSwitchRecordSize);
        break;
    case JournalKind::Oscillograms:
        // The number is written for any value. For a valid one, the info block gets the stamp in
        // six registers, then ms, kind and drive, and the samples are computed for that record.
        t[reg::kOscWanted] = static_cast<uint16_t>(number);
        if (valid) {
            const OscillogramInfo &o = j_.oscillograms[number - 1];
            putStamp(t + reg::kOscInfo, o.stamp.time);
            t[reg::kOscInfo + 6] = static_cast<uint16_t>(o.stamp.ms);
            t[reg::kOscInfo + 7] = static_cast<uint16_t>(o.kind);
            t[reg::kOscInfo + 8] = static_cast<uint16_t>(o.drive);
            oscillogramSamples(o, t + reg::kOscSamples);
        } else {
            std::fill_n(t + reg::kOscInfo, reg::kOscInfoSize + reg::kOscSampleCount, 0);
        }
        return;
    }
    t[wantedRegister(k)] = static_cast<uint16_t>(number);
}

int Device::checkWrite(int start, const std::vector<uint16_t> &values)
{
    // The whole write is checked before anything is stored, and the first bad register ends the
    // check, so a refused write changes no register. 0 means accept.
    const int count = static_cast<int>(values.size());
    for (int i = 0; i < count; ++i) {
        const int r = start + i;
        const uint16_t v = values[i];
        if (r >= reg::kMapSize) return MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
        if (readOnly(r)) return MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
        // The number must be 1..count, so selecting 0, or any record of an empty journal, is
        // refused with ILLEGAL_DATA_VALUE.
        if (r == reg::kArchiveRecord && (v < 1 || v > j_.measurements.size()))
            return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        if (r == reg::kEventRecord && (v < 1 || v > j_.events.size()))
            return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        if (r == reg::kSwitchRecord && (v < 1 || v > j_.switches.size()))
            return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        if (r == reg::kOscWanted && (v < 1 || v > j_.oscillograms.size()))
            return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        // Only service codes from kClearEvents to kClearOscillograms are accepted.
        if (r == reg::kService && (v < service::kClearEvents || v > service::kClearOscillograms))
            return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
    }
    if (overlaps(start, count, reg::kClock, reg::kClock + reg::kClockCount)) {
        // a partial write keeps the clock's other fields
        writeClock();
        uint16_t c[reg::kClockCount];
        std::copy_n(map_->tab_registers + reg::kClock, reg::kClockCount, c);
        // Merges the written fields into the current clock before validating. For example, writing
        // only the day as 31 while the clock's month is February yields an invalid date and the
        // write is refused.
        for (int i = 0; i < count; ++i)
            if (start + i >= reg::kClock && start + i < reg::kClock + reg::kClockCount)
                c[start + i - reg::kClock] = values[i];
        const QDate d(c[0], c[1], c[2]);
        // Beyond a valid calendar date and time of day, the year must be 2000..2199.
        if (!d.isValid() || c[0] < 2000 || c[0] > 2199 || !QTime::isValid(c[3], c[4], c[5], 0))
            return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
    }
    return 0;
}

void Device::afterWrite(int start, int count)
{
    uint16_t *t = map_->tab_registers;
    auto touched = [&](int r) { return r >= start && r < start + count; };
    if (overlaps(start, count, reg::kClock, reg::kClock + reg::kClockCount)) {
        const uint16_t *c = t + reg::kClock;
        const QDateTime set(QDate(c[0], c[1], c[2]), QTime(c[3], c[4], c[5]), Qt::UTC);
        // The offset is taken from the written stamp, so later reads show the set time plus the
        // time elapsed since.
        clockOffsetMs_ = naiveNow().msecsTo(set);
    }
    // Writing a record-number register makes the device present that record's contents.
    if (touched(reg::kArchiveRecord)) selectRecord(JournalKind::Measurements, t[reg::kArchiveRecord]);
    if (touched(reg::kEventRecord)) selectRecord(JournalKind::Events, t[reg::kEventRecord]);
    if (touched(reg::kSwitchRecord)) selectRecord(JournalKind::Switches, t[reg::kSwitchRecord]);
    if (touched(reg::kOscWanted)) selectRecord(JournalKind::Oscillograms, t[reg::kOscWanted]);
    if (touched(reg::kService)) {
        const int code = t[reg::kService];
        // Reset before acting, so a following read sees 0 and the same code can be written again.
        t[reg::kService] = 0;  // the command is done
        switch (code) {
        case service::kClearEvents:
            clearJournal(JournalKind::Events);
            break;
        case service::kClearMeasurements:
            clearJournal(JournalKind::Measurements);
            break;
        case service::kClearSwitches:
            clearJournal(JournalKind::Switches);
            break;
        case service::kClearAll:
            for (JournalKind k : {JournalKind::Measurements, JournalKind::Events, JournalKind::Switches,
                     JournalKind::Oscillograms})
                clearJournal(k);
            break;
        case service::kDefaultConfig:
            restoreDefaultConfig();
            break;
        case service::kCalibrate500:
        case service::kCalibrate2000:
            calibrate(code);
            break;
        case service::kClearOscillograms:
            clearJournal(JournalKind::Oscillograms);
            break;
        default:
            break;
        }
    }
}

void Device::calibrate(int code)
{
    // The device measures a known current and corrects gain and offset of each phase.
    Rng &rng = gen_.rng();
    // A is spread ±25 for the 500 A calibration and ±10 for 2000 A around 1.000 in the offset
    // encoding; B is spread ±4 around 0.
    const int spread = code == service::kCalibrate500 ? 25 : 10;
    for (int p = 0; p < 3; ++p) {
        map_->tab_registers[reg::kCoefficients + 2 * p] =
            static_cast<uint16_t>(32768 + 1000 + rng.between(-spread, spread));
        map_->tab_registers[reg::kCoefficients + 2 * p + 1] =
            static_cast<uint16_t>(32768 + rng.between(-4, 4));
    }
}

void Device::writeClock()
{
    const QDateTime now = deviceNow();
    // Writes the device time into the clock registers as six fields; readers see the clock only
    // through this refresh.
    putStamp(map_->tab_registers + reg::kClock, now);
}

void Device::writeMainWindow()
{
    constexpr double kTwoPi = 6.283185307179586;
    const double s = running_.elapsed() / 1000.0;
    uint16_t *t = map_->tab_registers;
    // mean + amp·sin(2π·s/period + phase), where s is seconds since construction. For example,
    // wave(24, 2, 600) swings between 22 and 26 with a 600 s period.
    auto wave = [&](double mean, double amp, double period, double phase = 0) {
        return mean + amp * std::sin(kTwoPi * s / period + phase);
    };
    t[4000] = temp(static_cast<int>(std::lround(wave(24, 2, 600))));
    t[4001] = temp(static_cast<int>(std::lround(wave(12, 4, 900, 1))));
    for (int p = 0; p < 3; ++p) {
        t[4002 + p] = static_cast<uint16_t>(std::lround(wave(310 + 8 * p, 25, 60, p)));
        t[4005 + p] = j_.commWear[p];
    }
    const int drives = drivesInUse();
    for (int d = 0; d < 3; ++d) {
        uint16_t *b = t + reg::kMainDrive + reg::kMainDriveSize * d;
        // Each block is zeroed first. Drives beyond drivesInUse keep only the two temperatures,
        // set to temp(0).
        std::fill_n(b, reg::kMainDriveSize, 0);
        if (d >= drives) {
            b[0] = temp(0);
            b[1] = temp(0);
            continue;
        }
        const DriveState &st = j_.drives[d];
        b[0] = temp(static_cast<int>(std::lround(wave(42, 3, 1200, d))));
        b[1] = temp(static_cast<int>(std::lround(wave(17, 2, 800, d))));
        b[2] = static_cast<uint16_t>(st.tap);
        b[3] = st.mechWear;
        // 50 per-tap switching counters, each split high/low into registers 4..103 of the block;
        // the total follows in 104..105.
        for (int i = 0; i < 50; ++i) {
            b[4 + 2 * i] = static_cast<uint16_t>(st.switchings[i] >> 16);
            b[5 + 2 * i] = static_cast<uint16_t>(st.switchings[i] & 0xFFFF);
        }
        b[104] = static_cast<uint16_t>(st.total >> 16);
        b[105] = static_cast<uint16_t>(st.total & 0xFFFF);
        b[106] = kDiscretes;
        b[107] = st.current;
        b[108] = st.moment;
        b[109] = st.time;
    }
}

void Device::prepareRead(int start, int count)
{
    if (overlaps(start, count, reg::kClock, reg::kClock + reg::kClockCount)) writeClock();
    if (overlaps(start, count, reg::kMainWindow, reg::kMainWindowEnd)) writeMainWindow();
    // pinned_ is ordered, so lower_bound starts at the first pinned register at or after start and
    // the loop stops at the end of the range. Pins are applied after the refreshes, so they
    // override live values.
    for (auto it = pinned_.lower_bound(start); it != pinned_.end() && it->first < start + count; ++it)
        map_->tab_registers[it->first] = it->second;
}

void Device::setRegister(int r, uint16_t v)
{
    if (r < 0 || r >= reg::kMapSize) return;
    map_->tab_registers[r] = v;
    // Only the registers refreshed on read (clock and main window) need pinning; any other
    // register simply holds the value until a write or command changes it.
    const bool moving = (r >= reg::kClock && r < reg::kClock + reg::kClockCount) ||
        (r >= reg::kMainWindow && r < reg::kMainWindowEnd);
    if (moving) pinned_[r] = v;
}

void Device::pinRegister(int r, uint16_t v)
{
    if (r < 0 || r >= reg::kMapSize) return;
    map_->tab_registers[r] = v;
    pinned_[r] = v;
}

void Device::unpinRegister(int r)
{
    // Does not touch the register; the next prepareRead puts the live value back for clock and
    // main-window registers.
    pinned_.erase(r);
}

void Device::setAlarm(bool on)
{
    uint16_t *t = map_->tab_registers;
    if (on) {
        // Alarm sets value 4 in the status word, 1 in the alarm word and bit 0 of the first
        // drive-alarm word. Turning it off clears all three drive-alarm words, not just that bit.
        t[reg::kStatusWord] |= 4;
        t[reg::kAlarmWord] = 1;
        t[reg::kDriveAlarms] |= 1;  // oil temperature below limit, drive 1
    } else {
        t[reg::kStatusWord] &= static_cast<uint16_t>(~4u);
        t[reg::kAlarmWord] = 0;
        std::fill_n(t + reg::kDriveAlarms, 3, 0);
    }
}

void Device::setWarning(bool on)
{
    uint16_t *t = map_->tab_registers;
    if (on) {
        t[reg::kStatusWord] |= 2;
        // Off clears the whole range 19..25, not only the bit set here.
        t[20] |= 1;  // oil temperature above limit, drive 1
    } else {
        t[reg::kStatusWord] &= static_cast<uint16_t>(~2u);
        std::fill_n(t + 19, 7, 0);
    }
}

void Device::setSelfDiagnosisFault(bool on)
{
    uint16_t *t = map_->tab_registers;
    if (on) {
        t[reg::kStatusWord] |= 1;
        // Off zeroes registers 17 and 18 entirely, including bits this setter never set.
        t[17] |= 1u << 5;  // controller-cabinet temperature sensor
    } else {
        t[reg::kStatusWord] &= static_cast<uint16_t>(~1u);
        t[17] = 0;
        t[18] = 0;
    }
}

}  // namespace sim
