#pragma once
// A read of what the device presents for the number in a wanted-record register (a journal
// record, an oscillogram), checked against that number. The register is one for every master
// of the controller: another master writing its own number between our write and our read
// makes the device present another record. A reply that starts at the register carries the
// number; after any other read the register is read back, and the reads are made twice. A
// difference is written and read again a few times, then given up as another master at work.
#include <functional>
#include <vector>

class DeviceOperation;

enum class WantedRead { Ok, Failed, OtherMaster };

// Reads of one block whose number differs before another master is taken to be at work.
constexpr int kWantedReadTries = 5;
// What `mismatch` hears as the number shown when the number read back was right but the parts
// read once more differ from the first reading.
constexpr int kRepliesDiffer = -1;

struct WantedRegister {
    int writeCommand = 0;     // writes the wanted number
    int readBackCommand = 0;  // reads that register alone
};

// One read of a record: the command-table row `command`, sent by `read` (which may build a
// frame of that type itself) and answered or not.
struct WantedPart {
    int command = 0;
    std::function<bool()> read;
};

// Reads the parts of record `number` (its number just written) in order, each checked; when a
// part needed the register read back, every part is read once more and must give the same
// reply. A part shown under another number (or replies that differ) makes the number written
// again and every part read again (a switching's parts add to one record). `mismatch` hears
// the number the device showed (kRepliesDiffer) and the try (from 1), for the log. Failed: a
// request failed (the engine reported it).
WantedRead readWanted(DeviceOperation &op, int address, const WantedRegister &wanted, int number,
    const std::vector<WantedPart> &parts, const std::function<void(int shown, int attempt)> &mismatch);
