/*
 * Frames Modbus/TCP replies out of a byte queue. next() reads the seven-byte header at the front.
 * When protocol, length range, transaction and unit match, it waits for 6 + length bytes and lets
 * classify() judge the function and size. Any other front is refused: a foreign frame of usable
 * length goes as one piece unless oursAt() finds our header inside it, otherwise everything up to
 * that header goes. decide() moves the chosen bytes into frame_ and records the reason, so each
 * next() call removes at most one piece.
 */
#include "modbus/tcp_reply_assembler.h"

#include "common/byte_order.h"

namespace {
constexpr int kHeader = 7;     // transaction, protocol, length, unit
constexpr int kMinLength = 3;  // unit, function and one byte
constexpr int kMaxLength = 254;
}  // namespace

void TcpReplyAssembler::start(const ReplyExpectation &expect)
{
    expect_ = expect;
    held_.clear();
    frameLength_ = 0;
    reason_ = RefuseReason::None;
}

void TcpReplyAssembler::append(const uint8_t *data, int length)
{
    held_.append(data, length);
}

AssemblyOutcome TcpReplyAssembler::decide(AssemblyOutcome outcome, int length, RefuseReason reason)
{
    held_.take(frame_, length);
    frameLength_ = length;
    reason_ = reason;
    return outcome;
}

// Our header (as far as it has arrived) starts at byte i.
bool TcpReplyAssembler::oursAt(int i) const
{
    const uint8_t want[kHeader] = {static_cast<uint8_t>(expect_.transaction >> 8),
        static_cast<uint8_t>(expect_.transaction), 0, 0, 0, 0, expect_.address};
    // Only bytes already held are compared, so a partial header at the tail counts as ours;
    // offsets 4 and 5 are the length, checked for range instead of value.
    for (int k = 0; k < kHeader && i + k < held_.size(); ++k) {
        if (k == 4) {
            if (held_[i + k] != 0) return false;  // length high byte: at most 254
            continue;
        }
        if (k == 5) {
            if (held_[i + k] < kMinLength || held_[i + k] > kMaxLength) return false;
            continue;
        }
        if (held_[i + k] != want[k]) return false;
    }
    return true;
}

AssemblyOutcome TcpReplyAssembler::classify(int length)
{
    const int rest = length - 6;  // unit, function, data
    const uint8_t f = held_[7];
    // An exception reply has unit, function and code only, so rest must be exactly 3.
    if (f & 0x80) return decide(rest == 3 ? AssemblyOutcome::Exception : AssemblyOutcome::BadLength, length);
    if (f != expect_.function) return decide(AssemblyOutcome::BadFunction, length);
    bool exact = false;
    switch (f) {
    case 1:
    case 2:
    case 3:
    case 4:
        // Two registers read: byte count 4, rest = 1 + 1 + 1 + 4 = 7 = 3 + held_[8], so exact.
        exact = rest >= 3 && rest == 3 + held_[8];
        break;
    case 5:
    case 6:
    case 15:
    case 16:
        exact = rest == 6;
        break;
    default:
        exact = rest >= 2;
        break;
    }
    return decide(exact ? AssemblyOutcome::Complete : AssemblyOutcome::BadLength, length);
}

AssemblyOutcome TcpReplyAssembler::next()
{
    if (held_.size() < kHeader) return AssemblyOutcome::Incomplete;
    const uint16_t transaction = GetWordBE(held_.data()), protocol = GetWordBE(held_.data() + 2),
                   rest = GetWordBE(held_.data() + 4);
    const bool plausible = protocol == 0 && rest >= kMinLength && rest <= kMaxLength;
    if (plausible && transaction == expect_.transaction && held_[6] == expect_.address) {
        const int length = 6 + rest;
        if (held_.size() < length) return AssemblyOutcome::Incomplete;
        return classify(length);
    }
    // A foreign reply with a usable length is refused as one piece, unless ours starts inside.
    const bool framed = rest >= kMinLength && rest <= kMaxLength;
    RefuseReason reason = RefuseReason::Header;
    if (framed)
        reason = protocol != 0                   ? RefuseReason::Protocol
            : transaction != expect_.transaction ? RefuseReason::Transaction
                                                 : RefuseReason::Unit;
    // Searches from byte 1 for where our header could start; next ends at held_.size() when none
    // does.
    int next = 1;
    while (next < held_.size() && !oursAt(next)) ++next;
    // E.g. a foreign length field of 5 spans 11 bytes; if our header is first found at byte 11 or
    // later, those 11 go as one piece.
    if (framed && 6 + rest <= next) return decide(AssemblyOutcome::Refused, 6 + rest, reason);
    // Inside a foreign reply only a whole header of ours ends it early.
    if (framed && next + kHeader > held_.size() && held_.size() < 6 + rest)
        return AssemblyOutcome::Incomplete;
    // Refuses the bytes before our header, or all held bytes when no header of ours was found.
    return decide(AssemblyOutcome::Refused, next, reason);
}
