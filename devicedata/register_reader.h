#pragma once
// Typed access to the registers of a reply's data area: register k at offset + 2k.
#include "common/byte_order.h"

#include <QByteArray>

#include <cstdint>

class RegisterReader
{
public:
    RegisterReader(const QByteArray &reply, int offset)
        : data_(reinterpret_cast<const uint8_t *>(reply.constData())), size_(reply.size()), offset_(offset)
    { }

    // True when `registers` registers follow the offset.
    bool holds(int registers) const { return offset_ >= 0 && size_ - offset_ >= 2 * registers; }

    uint16_t u16(int k) const { return GetWordBE(data_ + offset_ + 2 * k); }
    uint32_t u32(int k) const { return GetDWordBE(data_ + offset_ + 2 * k); }
    int32_t word(int k) const { return int32_t(u16(k)); }
    int32_t temperature(int k) const { return int32_t(u16(k)) - 32768; }
    // A register times a factor (0.1, 0.01), kept in single precision.
    float scaled(int k, double factor) const { return float(u16(k) * factor); }
    bool bit(int k, int n) const { return (u16(k) >> n) & 1; }
    const uint8_t *at(int k) const { return data_ + offset_ + 2 * k; }

private:
    const uint8_t *data_;
    int size_;
    int offset_;
};
