#include "modbus/crc.h"

#include <array>
#include <cstddef>

namespace {
// The two lookup tables of the Modbus serial line guide, built once at compile time from the
// reflected polynomial 0xA001: auchCRCHi is the low byte of each table word, auchCRCLo the high.
struct CrcTables {
    std::array<uint8_t, 256> hi {};
    std::array<uint8_t, 256> lo {};
};

constexpr CrcTables makeTables()
{
    CrcTables t {};
    for (int i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i);
        for (int b = 0; b < 8; ++b)
            c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
        t.hi[static_cast<std::size_t>(i)] = static_cast<uint8_t>(c & 0xFF);
        t.lo[static_cast<std::size_t>(i)] = static_cast<uint8_t>(c >> 8);
    }
    return t;
}

constexpr CrcTables kTables = makeTables();
static_assert(kTables.hi[1] == 0xC1 && kTables.lo[1] == 0xC0, "auchCRCHi/auchCRCLo");
static_assert(kTables.hi[255] == 0x40 && kTables.lo[255] == 0x40, "auchCRCHi/auchCRCLo");
}  // namespace

uint16_t ModbusCrc16(const uint8_t *data, uint8_t length)
{
    uint8_t crcHi = 0xFF;
    uint8_t crcLo = 0xFF;
    for (uint8_t i = 0; i < length; ++i) {
        const uint8_t index = crcHi ^ data[i];
        crcHi = crcLo ^ kTables.hi[index];
        crcLo = kTables.lo[index];
    }
    return static_cast<uint16_t>(crcHi << 8 | crcLo);
}
