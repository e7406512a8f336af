/*
 * Builds Modbus request frames into the caller's buffer. An RTU frame holds the address, the
 * function, and the big-endian start and count. A write adds a byte count and the data, and every
 * RTU frame ends with the CRC, high byte first. A TCP frame replaces the address with a header of
 * the fixed transaction id, protocol 0, a length and the unit, and has no CRC.
 */
#include "modbus/frames.h"

#include "common/byte_order.h"
#include "modbus/crc.h"

#include <cstring>

namespace {
// Writes at most 123 registers: larger counts would not fit the 255-byte frame.
int dataBytes(int count)
{
    // A negative count copies no data, and 200 registers copy 246 bytes.
    return count < 0 ? 0 : (count > 123 ? 123 : count) * 2;
}

int appendCrc(uint8_t *out, int length)
{
    // ModbusCrc16 takes an 8-bit length. The longest body built here is 7 + 246 = 253 bytes, so
    // the length fits.
    PutWordBE(ModbusCrc16(out, static_cast<uint8_t>(length)), out + length);
    return length + 2;
}
}  // namespace

int BuildRtuReadRequest(uint8_t *out, int address, int function, int start, int count)
{
    out[0] = static_cast<uint8_t>(address);
    out[1] = static_cast<uint8_t>(function);
    PutWordBE(static_cast<uint16_t>(start), out + 2);
    PutWordBE(static_cast<uint16_t>(count), out + 4);
    return appendCrc(out, 6);
}

int BuildRtuWriteRequest(uint8_t *out, int address, int function, int start, int count, const uint8_t *data)
{
    const int n = dataBytes(count);
    out[0] = static_cast<uint8_t>(address);
    out[1] = static_cast<uint8_t>(function);
    PutWordBE(static_cast<uint16_t>(start), out + 2);
    PutWordBE(static_cast<uint16_t>(count), out + 4);
    out[6] = static_cast<uint8_t>(count * 2);
    if (n > 0) std::memcpy(out + 7, data, static_cast<size_t>(n));
    return appendCrc(out, 7 + n);
}

int BuildTcpReadRequest(uint8_t *out, int unit, int function, int start, int count)
{
    PutWordBE(kTcpTransactionId, out);
    PutWordBE(0, out + 2);
    // The length covers the unit, function, start and count: 1 + 1 + 2 + 2 = 6.
    PutWordBE(6, out + 4);
    out[6] = static_cast<uint8_t>(unit);
    out[7] = static_cast<uint8_t>(function);
    PutWordBE(static_cast<uint16_t>(start), out + 8);
    PutWordBE(static_cast<uint16_t>(count), out + 10);
    return 12;
}

int BuildTcpWriteRequest(uint8_t *out, int unit, int function, int start, int count, const uint8_t *data)
{
    const int n = dataBytes(count);
    PutWordBE(kTcpTransactionId, out);
    PutWordBE(0, out + 2);
    // The length is 7 (unit, function, start, count, byte count) plus 2 per register, so 2
    // registers give 11.
    PutWordBE(static_cast<uint16_t>(count * 2 + 7), out + 4);
    out[6] = static_cast<uint8_t>(unit);
    out[7] = static_cast<uint8_t>(function);
    PutWordBE(static_cast<uint16_t>(start), out + 8);
    PutWordBE(static_cast<uint16_t>(count), out + 10);
    out[12] = static_cast<uint8_t>(count * 2);
    if (n > 0) std::memcpy(out + 13, data, static_cast<size_t>(n));
    return 13 + n;
}
