#pragma once
// Assembles an RTU reply from the bytes of any chunking: finds the frame that starts with our
// address and function, takes exactly the length its function and byte count give, and checks
// its CRC. Leading bytes that start no frame (late bytes of an earlier try, noise) are dropped.
#include "modbus/reply_assembly.h"

#include <cstdint>

class RtuReplyAssembler
{
public:
    void start(const ReplyExpectation &expect);
    void append(const uint8_t *data, int length);
    // The next decision on the bytes held; Incomplete when more are needed.
    AssemblyOutcome next();
    // The frame of the last decision other than Incomplete.
    const uint8_t *frame() const { return frame_; }
    int frameLength() const { return frameLength_; }
    int held() const { return held_.size(); }
    // Bytes thrown away as belonging to no reply since start().
    int droppedBytes() const { return dropped_; }

private:
    AssemblyOutcome decide(AssemblyOutcome outcome, int length);

    ReplyExpectation expect_;
    AssemblyBuffer held_;
    uint8_t frame_[kMaxAssembledBytes];
    int frameLength_ = 0;
    int dropped_ = 0;
};

// Length of an RTU frame from its function and byte count (needs 3 bytes for the counted
// functions); 0 when the function has no known length, -1 when more bytes are needed.
int rtuFrameLength(const uint8_t *p, int available);
