#pragma once
#include <cstdint>

// Modbus RTU CRC-16 over `length` bytes (the length is 8 bits wide, as in the frames).
// The high byte of the result is the first CRC byte on the wire.
uint16_t ModbusCrc16(const uint8_t *data, uint8_t length);
