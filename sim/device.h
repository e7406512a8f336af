#pragma once
// One simulated controller: its holding registers, journals, clock and faults.

#include <modbus.h>

#include <QElapsedTimer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/journals.h"
#include "sim/scenario.h"

namespace sim {

enum class JournalKind { Measurements, Events, Switches, Oscillograms };

// "measurements", "events", "switches", "oscillograms" (also the Russian-free short forms
// "m", "e", "s", "o").
std::optional<JournalKind> journalKindFromName(const std::string &name);
const char *journalKindName(JournalKind k);

class Device
{
public:
    Device(const DeviceSpec &spec, uint32_t seed, int index);
    ~Device();
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    const DeviceSpec &spec() const { return spec_; }
    int index() const { return index_; }  // 1-based
    int address() const { return spec_.address; }
    modbus_mapping_t *mapping() { return map_; }

    // Request hooks around libmodbus's own reply. checkWrite returns 0 or the
    // exception code to answer with instead.
    int checkWrite(int start, const std::vector<uint16_t> &values);
    void prepareRead(int start, int count);
    void afterWrite(int start, int count);

    // Run-time changes (control channel).
    int addRecords(JournalKind k, int n);
    void clearJournal(JournalKind k);
    int recordCount(JournalKind k) const;
    void setRegister(int r, uint16_t v);  // pins it in the moving areas
    // Holds register r at v: reads show v whatever a write stored (a device that keeps
    // something else than it was sent).
    void pinRegister(int r, uint16_t v);
    void unpinRegister(int r);
    void setAlarm(bool on);
    void setWarning(bool on);
    void setSelfDiagnosisFault(bool on);
    void restoreDefaultConfig();
    uint16_t reg(int r) const { return map_->tab_registers[r]; }

    bool silent = false;
    std::vector<FaultRule> faults;
    long long requests = 0;

private:
    void writeIdentity();
    void writeFirmwareName(const QString &name);
    void generateJournals();
    void selectRecord(JournalKind k, int number);
    void refreshCounters();
    void writeClock();
    void writeMainWindow();
    void calibrate(int code);
    Stamp nextStamp(JournalKind k);
    QDateTime deviceNow() const;
    int drivesInUse() const;
    int taps() const;

    DeviceSpec spec_;
    int index_;
    modbus_mapping_t *map_ = nullptr;
    Journals j_;
    JournalGenerator gen_;
    qint64 clockOffsetMs_ = 0;
    QElapsedTimer running_;
    std::map<int, uint16_t> pinned_;
    int openEventCode_ = 0;
};

}  // namespace sim
