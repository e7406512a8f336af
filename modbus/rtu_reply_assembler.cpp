#include "modbus/rtu_reply_assembler.h"

#include "common/byte_order.h"
#include "modbus/crc.h"

namespace {
bool crcOk(const uint8_t *p, int length)
{
    return length >= 4 && ModbusCrc16(p, static_cast<uint8_t>(length - 2)) == GetWordBE(p + length - 2);
}
}  // namespace

int rtuFrameLength(const uint8_t *p, int available)
{
    if (available < 2) return -1;
    const uint8_t f = p[1];
    if (f & 0x80) return 5;
    switch (f) {
    case 1:
    case 2:
    case 3:
    case 4:
        return available < 3 ? -1 : 5 + p[2];
    case 5:
    case 6:
    case 15:
    case 16:
        return 8;
    default:
        return 0;
    }
}

void RtuReplyAssembler::start(const ReplyExpectation &expect)
{
    expect_ = expect;
    held_.clear();
    frameLength_ = 0;
    dropped_ = 0;
}

void RtuReplyAssembler::append(const uint8_t *data, int length)
{
    dropped_ += held_.append(data, length);
}

AssemblyOutcome RtuReplyAssembler::decide(AssemblyOutcome outcome, int length)
{
    held_.take(frame_, length);
    frameLength_ = length;
    return outcome;
}

AssemblyOutcome RtuReplyAssembler::next()
{
    while (held_.size() >= 2) {
        const uint8_t a = held_[0], f = held_[1];
        const bool ours = a == expect_.address;
        if (ours && (f == expect_.function || (f & 0x80)) &&
            (rtuFrameLength(held_.data(), held_.size()) != 0 || expect_.length >= 4)) {
            int length = rtuFrameLength(held_.data(), held_.size());
            if (length == 0) length = expect_.length;  // a function of no known length: as asked
            if (length < 0 || held_.size() < length) return AssemblyOutcome::Incomplete;
            if (!crcOk(held_.data(), length)) return decide(AssemblyOutcome::BadCrc, length);
            return decide(f & 0x80 ? AssemblyOutcome::Exception : AssemblyOutcome::Complete, length);
        }
        // Not the start of our reply: a whole frame of someone else is reported, anything
        // else is dropped a byte at a time until a frame starts.
        const int length = rtuFrameLength(held_.data(), held_.size());
        if (length < 0) return AssemblyOutcome::Incomplete;
        if (length > 0) {
            if (held_.size() < length) {
                // Our reply may already be waiting behind these bytes: do not wait for them.
                bool oursLater = false;
                for (int i = 1; i + 1 < held_.size() && !oursLater; ++i)
                    oursLater = held_[i] == expect_.address &&
                        (held_[i + 1] == expect_.function || (held_[i + 1] & 0x80));
                if (!oursLater) return AssemblyOutcome::Incomplete;
            } else if (crcOk(held_.data(), length)) {
                return decide(ours ? AssemblyOutcome::BadFunction : AssemblyOutcome::WrongAddress, length);
            }
        }
        // Our address with a function we did not ask, of the length our reply would have.
        const int expected = expect_.length;
        if (ours && expected > length && held_.size() < expected) return AssemblyOutcome::Incomplete;
        if (ours && expected > 0 && held_.size() >= expected && crcOk(held_.data(), expected))
            return decide(AssemblyOutcome::BadFunction, expected);
        held_.consume(1);
        ++dropped_;
    }
    return AssemblyOutcome::Incomplete;
}
