#pragma once
// Register words travel high byte first; a 32-bit value takes two registers, high word first.
#include <cstdint>

inline uint16_t GetWordBE(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t GetDWordBE(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
        static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void PutWordBE(uint16_t v, uint8_t *p)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void PutDWordBE(uint32_t v, uint8_t *p)
{
    PutWordBE(static_cast<uint16_t>(v >> 16), p);
    PutWordBE(static_cast<uint16_t>(v), p + 2);
}
