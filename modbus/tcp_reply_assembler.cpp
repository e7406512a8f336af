#include "modbus/tcp_reply_assembler.h"

#include "common/byte_order.h"

#include <cstring>

namespace {
constexpr int kHeader = 7;     // transaction, protocol, length, unit
constexpr int kMinLength = 3;  // unit, function and one byte
constexpr int kMaxLength = 254;
}  // namespace

void TcpReplyAssembler::start(const ReplyExpectation &expect)
{
    expect_ = expect;
    size_ = 0;
    frameLength_ = 0;
    reason_ = RefuseReason::None;
}

void TcpReplyAssembler::append(const uint8_t *data, int length)
{
    if (length <= 0) return;
    if (length >= kMaxAssembledBytes) {
        std::memcpy(buf_, data + length - kMaxAssembledBytes, kMaxAssembledBytes);
        size_ = kMaxAssembledBytes;
        return;
    }
    if (size_ + length > kMaxAssembledBytes) consume(size_ + length - kMaxAssembledBytes);
    std::memcpy(buf_ + size_, data, static_cast<size_t>(length));
    size_ += length;
}

void TcpReplyAssembler::consume(int n)
{
    if (n >= size_) {
        size_ = 0;
        return;
    }
    std::memmove(buf_, buf_ + n, static_cast<size_t>(size_ - n));
    size_ -= n;
}

AssemblyOutcome TcpReplyAssembler::decide(AssemblyOutcome outcome, int length, RefuseReason reason)
{
    std::memcpy(frame_, buf_, static_cast<size_t>(length));
    frameLength_ = length;
    reason_ = reason;
    consume(length);
    return outcome;
}

// Our header (as far as it has arrived) starts at byte i.
bool TcpReplyAssembler::oursAt(int i) const
{
    const uint8_t want[kHeader] = {static_cast<uint8_t>(expect_.transaction >> 8),
        static_cast<uint8_t>(expect_.transaction), 0, 0, 0, 0, expect_.address};
    for (int k = 0; k < kHeader && i + k < size_; ++k) {
        if (k == 4) {
            if (buf_[i + k] != 0) return false;  // length high byte: at most 254
            continue;
        }
        if (k == 5) {
            if (buf_[i + k] < kMinLength || buf_[i + k] > kMaxLength) return false;
            continue;
        }
        if (buf_[i + k] != want[k]) return false;
    }
    return true;
}

AssemblyOutcome TcpReplyAssembler::classify(int length)
{
    const int rest = length - 6;  // unit, function, data
    const uint8_t f = buf_[7];
    if (f & 0x80) return decide(rest == 3 ? AssemblyOutcome::Exception : AssemblyOutcome::BadLength, length);
    if (f != expect_.function) return decide(AssemblyOutcome::BadFunction, length);
    bool exact = false;
    switch (f) {
    case 1:
    case 2:
    case 3:
    case 4:
        exact = rest >= 3 && rest == 3 + buf_[8];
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
    if (size_ < kHeader) return AssemblyOutcome::Incomplete;
    const uint16_t transaction = GetWordBE(buf_), protocol = GetWordBE(buf_ + 2), rest = GetWordBE(buf_ + 4);
    const bool plausible = protocol == 0 && rest >= kMinLength && rest <= kMaxLength;
    if (plausible && transaction == expect_.transaction && buf_[6] == expect_.address) {
        const int length = 6 + rest;
        if (size_ < length) return AssemblyOutcome::Incomplete;
        return classify(length);
    }
    // A foreign reply with a usable length is refused as one piece, unless ours starts inside.
    const bool framed = rest >= kMinLength && rest <= kMaxLength;
    RefuseReason reason = RefuseReason::Header;
    if (framed)
        reason = protocol != 0                   ? RefuseReason::Protocol
            : transaction != expect_.transaction ? RefuseReason::Transaction
                                                 : RefuseReason::Unit;
    int next = 1;
    while (next < size_ && !oursAt(next)) ++next;
    if (framed && 6 + rest <= next) return decide(AssemblyOutcome::Refused, 6 + rest, reason);
    // Inside a foreign reply only a whole header of ours ends it early.
    if (framed && next + kHeader > size_ && size_ < 6 + rest) return AssemblyOutcome::Incomplete;
    return decide(AssemblyOutcome::Refused, next, reason);
}
