#pragma once
// Assembles a Modbus/TCP reply from the bytes of any chunking: takes exactly the length of
// its 6-byte header, checks transaction, protocol and unit, and that the length fits the
// function and byte count. Bytes refused by the header check are handed out with the reason,
// and the assembler resyncs on the next header that matches ours.
#include "modbus/reply_assembly.h"

#include <cstdint>

class TcpReplyAssembler
{
public:
    void start(const ReplyExpectation &expect);
    void append(const uint8_t *data, int length);
    AssemblyOutcome next();
    const uint8_t *frame() const { return frame_; }
    int frameLength() const { return frameLength_; }
    RefuseReason refuseReason() const { return reason_; }
    int held() const { return held_.size(); }

private:
    AssemblyOutcome decide(AssemblyOutcome outcome, int length, RefuseReason reason = RefuseReason::None);
    bool oursAt(int i) const;
    AssemblyOutcome classify(int length);

    ReplyExpectation expect_;
    AssemblyBuffer held_;
    uint8_t frame_[kMaxAssembledBytes];
    int frameLength_ = 0;
    RefuseReason reason_ = RefuseReason::None;
};
