#pragma once
// The controller's journals, kept as the register blocks the device presents,
// and the deterministic generator that fills them with plausible values.

#include <QDateTime>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "sim/registers.h"

namespace sim {

// Events carry codes 1..kEventCodeCount; sim/event_codes.csv gives each a text.
constexpr int kEventCodeCount = 40;

struct Stamp {
    QDateTime time;  // UTC arithmetic: no daylight-saving gaps in generated series
    int ms = 0;
};

using ArchiveBlock = std::array<uint16_t, reg::kArchiveRecordSize>;
using EventBlock = std::array<uint16_t, reg::kEventRecordSize>;
using SwitchBlock = std::array<uint16_t, reg::kSwitchRecordSize>;

// State of one drive that the switch journal and the main window share.
struct DriveState {
    int tap = 10;
    uint16_t mechWear = 0;  // x0.01 %
    std::array<uint32_t, 50> switchings {};
    uint32_t total = 0;
    uint16_t current = 0;  // x0.1 A, last switching
    uint16_t moment = 0;   // x0.1 N/m
    uint16_t time = 0;     // x0.1 s
};

struct OscillogramInfo {
    Stamp stamp;
    int kind = 1;   // 2 torque, 1 current
    int drive = 1;  // 1..3
    uint32_t seed = 0;
};

// Values drawn from a seeded generator, same sequence on every platform.
class Rng
{
public:
    explicit Rng(uint32_t seed) : engine_(seed) { }
    double uniform(double lo, double hi) { return lo + (hi - lo) * (engine_() / 4294967296.0); }
    int between(int lo, int hi) { return lo + static_cast<int>(engine_() % uint32_t(hi - lo + 1)); }
    uint32_t next() { return engine_(); }

private:
    std::mt19937 engine_;
};

struct Journals {
    std::vector<ArchiveBlock> measurements;
    std::vector<EventBlock> events;
    std::vector<SwitchBlock> switches;
    std::vector<OscillogramInfo> oscillograms;
    std::array<DriveState, 3> drives;
    std::array<uint16_t, 3> commWear {};  // x0.01 %, phases A..C
    int drivesInUse = 1;
    int taps = 19;
};

// Stamp fields into six registers year..second.
void putStamp(uint16_t *regs, const QDateTime &t);

// Appends records with stamps from `first` on (stamp of record k = previous + gap).
class JournalGenerator
{
public:
    JournalGenerator(Journals &j, uint32_t seed) : j_(j), rng_(seed) { }

    void addMeasurement(const Stamp &s, uint16_t status);
    void addEvent(const Stamp &s, uint16_t status, int flag, int code);
    void addSwitch(const Stamp &s, uint16_t status);
    void addOscillogram(const Stamp &s);
    void initDrives();
    Rng &rng() { return rng_; }

private:
    Journals &j_;
    Rng rng_;
    int direction_ = 1;
};

// 2000 samples (x0.1) of oscillogram `o`.
void oscillogramSamples(const OscillogramInfo &o, uint16_t *out);

// Renumbers the Number register of a journal block (record k is k).
template<typename Block>
void setNumber(Block &b, int k)
{
    b[0] = static_cast<uint16_t>(k);
}

}  // namespace sim
