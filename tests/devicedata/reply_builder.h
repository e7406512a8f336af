#pragma once
// A reply data area built register by register, after `offset` bytes of header.
#include "common/byte_order.h"

#include <QByteArray>

#include <cstdint>

class ReplyBuilder
{
public:
    ReplyBuilder(int offset, int registers) : bytes_(offset + 2 * registers, '\0'), offset_(offset)
    {
        // Header bytes that a decoder must never read as data.
        for (int i = 0; i < offset; ++i) bytes_[i] = char(0xA5);
    }
    ReplyBuilder &set(int k, uint16_t v)
    {
        PutWordBE(v, data(k));
        return *this;
    }
    ReplyBuilder &set32(int k, uint32_t v)
    {
        PutDWordBE(v, data(k));
        return *this;
    }
    ReplyBuilder &fill(uint16_t v)
    {
        for (int k = 0; k < (bytes_.size() - offset_) / 2; ++k) set(k, v);
        return *this;
    }
    const QByteArray &bytes() const { return bytes_; }
    int offset() const { return offset_; }
    // The reply without its last byte: one byte short of the block.
    QByteArray truncated() const { return bytes_.left(bytes_.size() - 1); }

private:
    uint8_t *data(int k) { return reinterpret_cast<uint8_t *>(bytes_.data()) + offset_ + 2 * k; }
    QByteArray bytes_;
    int offset_;
};
