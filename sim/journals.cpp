/*
 * Builds plausible journal records: measurement, event and switch entries become fixed-size
 * register blocks appended to the generator's Journals, and oscillograms are kept as a stamp plus
 * a seed. weatherAt derives temperatures and phase currents from the stamp's day of year and hour
 * plus noise, so records at the same hour look alike across days. Drive state (tap, per-tap
 * counts, total, wear) persists between switch records, so each switch continues from the last;
 * initDrives gives it starting values. Oscillogram samples are rebuilt from the seed on demand.
 */
#include "sim/journals.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double hourOfDay(const QDateTime &t)
{
    return t.time().msecsSinceStartOfDay() / 3600000.0;
}

struct Weather {
    int block, air;
    std::array<int, 3> current;
    std::array<int, 3> oil, cabinet;
};

// Temperatures follow the season and the hour; currents follow the daily load.
Weather weatherAt(const QDateTime &t, int drives, Rng &rng)
{
    // Air follows a yearly sine peaking near day 201 and a daily sine peaking at 15:00; day 201 at
    // 15:00 gives 8 + 12 + 5 = 25 before the ±1.5 noise.
    const double doy = t.date().dayOfYear();
    const double h = hourOfDay(t);
    const double air = 8 + 12 * std::sin(kTwoPi * (doy - 110) / 365) + 5 * std::sin(kTwoPi * (h - 9) / 24) +
        rng.uniform(-1.5, 1.5);
    // Load swings 120..400 and peaks at 13:00; phases 0 and 2 run 3% below and above it.
    const double load = 260 + 140 * std::sin(kTwoPi * (h - 7) / 24);
    Weather w;
    w.air = static_cast<int>(std::lround(air));
    // At 25 degrees air the block sits near 25 * 0.4 + 16 = 26; air below 5 counts as 5.
    w.block = static_cast<int>(std::lround(std::max(air, 5.0) * 0.4 + 16 + rng.uniform(-1, 1)));
    for (int p = 0; p < 3; ++p)
        w.current[p] =
            std::max(0, static_cast<int>(std::lround(load * (1 + 0.03 * (p - 1)) + rng.uniform(-12, 12))));
    for (int d = 0; d < 3; ++d) {
        if (d < drives) {
            // At load 400 and air 25 oil reaches about 28 + 24 + 8.75 = 61; drives not in use read
            // 0.
            w.oil[d] = static_cast<int>(std::lround(28 + 0.06 * load + 0.35 * air + rng.uniform(-1, 1)));
            w.cabinet[d] = static_cast<int>(std::lround(std::max(air + 6, 8.0) + rng.uniform(-1, 1)));
        } else {
            w.oil[d] = 0;
            w.cabinet[d] = 0;
        }
    }
    return w;
}

}  // namespace

void putStamp(uint16_t *regs, const QDateTime &t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    // Writes six consecutive registers, year through second, so the caller needs room for six.
    regs[0] = static_cast<uint16_t>(d.year());
    regs[1] = static_cast<uint16_t>(d.month());
    regs[2] = static_cast<uint16_t>(d.day());
    regs[3] = static_cast<uint16_t>(c.hour());
    regs[4] = static_cast<uint16_t>(c.minute());
    regs[5] = static_cast<uint16_t>(c.second());
}

void JournalGenerator::initDrives()
{
    for (DriveState &d : j_.drives) {
        d = DriveState {};
        // Drives start at the middle tap: with 19 taps, 19 / 2 + 1 = 10. At most 50 taps get
        // starting counts, matching the 50 count pairs addSwitch writes.
        d.tap = j_.taps / 2 + 1;
        for (int t = 0; t < j_.taps && t < 50; ++t)
            d.switchings[t] = static_cast<uint32_t>(rng_.between(200, 1500));
        for (uint32_t n : d.switchings) d.total += n;
        // Wear starts at a tenth of the total, the same ratio addSwitch keeps by adding one every
        // tenth switching.
        d.mechWear = static_cast<uint16_t>(d.total / 10);
    }
    for (uint16_t &w : j_.commWear) w = static_cast<uint16_t>(rng_.between(800, 2500));
}

void JournalGenerator::addMeasurement(const Stamp &s, uint16_t status)
{
    const Weather w = weatherAt(s.time, j_.drivesInUse, rng_);
    ArchiveBlock b {};
    b[1] = status;
    putStamp(&b[2], s.time);
    b[8] = temp(w.block);
    b[9] = temp(w.air);
    for (int p = 0; p < 3; ++p) b[10 + p] = static_cast<uint16_t>(w.current[p]);
    for (int d = 0; d < 3; ++d) {
        b[13 + 2 * d] = temp(w.oil[d]);
        b[14 + 2 * d] = temp(w.cabinet[d]);
    }
    j_.measurements.push_back(b);
    // Set after push_back, so the number is the record's 1-based position in the journal.
    setNumber(j_.measurements.back(), static_cast<int>(j_.measurements.size()));
}

void JournalGenerator::addEvent(const Stamp &s, uint16_t status, int flag, int code)
{
    EventBlock b {};
    b[1] = status;
    putStamp(&b[2], s.time);
    b[8] = static_cast<uint16_t>(s.ms);
    b[9] = static_cast<uint16_t>(flag);
    b[10] = static_cast<uint16_t>(code);
    j_.events.push_back(b);
    setNumber(j_.events.back(), static_cast<int>(j_.events.size()));
}

void JournalGenerator::addSwitch(const Stamp &s, uint16_t status)
{
    // all drives of the transformer move together, bouncing between the end taps
    const int from = j_.drives[0].tap;
    // Reverses when the next step would pass an end tap, and also at random about one time in ten;
    // on tap 19 of 19 going up, the drive moves to 18.
    if (from + direction_ > j_.taps || from + direction_ < 1 || rng_.between(0, 9) == 0)
        direction_ = -direction_;
    const int to = std::clamp(from + direction_, 1, j_.taps);

    const Weather w = weatherAt(s.time, j_.drivesInUse, rng_);
    SwitchBlock b {};
    b[1] = status;
    putStamp(&b[2], s.time);
    b[8] = static_cast<uint16_t>(s.ms);
    b[9] = temp(w.block);
    b[10] = temp(w.air);
    for (int p = 0; p < 3; ++p) {
        b[11 + p] = static_cast<uint16_t>(w.current[p]);
        // Per-phase wear grows by 1 plus current / 400 in integer steps, so 1 at 350 and 2 at 450,
        // capped at 10000.
        j_.commWear[p] = static_cast<uint16_t>(std::min(10000, j_.commWear[p] + 1 + w.current[p] / 400));
        b[20 + p] = j_.commWear[p];
    }
    for (int d = 0; d < 3; ++d) {
        b[14 + 2 * d] = temp(w.oil[d]);
        b[15 + 2 * d] = temp(w.cabinet[d]);
        uint16_t *r = &b[reg::kSwitchDrive + reg::kSwitchDriveSize * d];
        // Drives not in use keep a zeroed block beyond their temperatures.
        if (d >= j_.drivesInUse) continue;
        DriveState &st = j_.drives[d];
        st.tap = to;
        st.switchings[to - 1] += 1;
        st.total += 1;
        if (st.total % 10 == 0 && st.mechWear < 10000) ++st.mechWear;
        st.current = static_cast<uint16_t>(rng_.between(22, 38));
        st.moment = static_cast<uint16_t>(rng_.between(180, 320));
        st.time = static_cast<uint16_t>(rng_.between(52, 64));
        r[0] = static_cast<uint16_t>(st.tap);
        r[1] = st.mechWear;
        for (int t = 0; t < 50; ++t) {
            // Each 32-bit count goes into two registers, high word first.
            r[2 + 2 * t] = static_cast<uint16_t>(st.switchings[t] >> 16);
            r[3 + 2 * t] = static_cast<uint16_t>(st.switchings[t] & 0xFFFF);
        }
        r[102] = static_cast<uint16_t>(st.total >> 16);
        r[103] = static_cast<uint16_t>(st.total & 0xFFFF);
        r[104] = st.current;
        r[105] = st.moment;
        r[106] = st.time;
    }
    j_.switches.push_back(b);
    setNumber(j_.switches.back(), static_cast<int>(j_.switches.size()));
}

void JournalGenerator::addOscillogram(const Stamp &s)
{
    OscillogramInfo o;
    o.stamp = s;
    // One in three oscillograms is kind 2, which oscillogramSamples draws nine times larger.
    o.kind = rng_.between(0, 2) == 0 ? 2 : 1;
    // Cycles through drives 1..drivesInUse in turn; drivesInUse must be nonzero for this division.
    o.drive = static_cast<int>(j_.oscillograms.size() % j_.drivesInUse) + 1;
    o.seed = rng_.next();
    j_.oscillograms.push_back(o);
}

void oscillogramSamples(const OscillogramInfo &o, uint16_t *out)
{
    // Motor start: an inrush peak that settles to the running value until the switching
    // ends; a torque curve looks alike on its own scale. 200 samples per second.
    Rng rng(o.seed);
    // All draws come from the stored seed in a fixed order, so the same record always yields the
    // same samples; reordering the draws changes them.
    const double scale = o.kind == 2 ? 9.0 : 1.0;
    const double peak = rng.uniform(6.5, 9.0) * scale;
    const double running = rng.uniform(2.3, 3.4) * scale;
    const int begin = rng.between(30, 60);
    // At 200 samples per second the run starts after 0.15..0.3 s and lasts 1040..1300 samples,
    // 5.2..6.5 s.
    const int end = begin + rng.between(1040, 1300);
    for (int i = 0; i < reg::kOscSampleCount; ++i) {
        double v = 0;
        if (i >= begin && i < end) {
            const double t = (i - begin) / 200.0;
            // The inrush decays with a 0.08 s time constant: 48 samples (0.24 s) in, the excess
            // over running is down to e^-3, about 5%.
            v = running + (peak - running) * std::exp(-t / 0.08) + rng.uniform(-0.08, 0.08) * scale;
        }
        // Stored in tenths and floored at zero, so a running value of 3.0 reads 30.
        out[i] = static_cast<uint16_t>(std::lround(std::max(0.0, v) * 10));
    }
}

}  // namespace sim
