#pragma once
// Request frames of the two links. Each builder writes into `out` (at least 255 bytes)
// and returns the frame length.
#include <cstdint>

constexpr int kMaxFrameLength = 255;
constexpr uint16_t kTcpTransactionId = 0x0001;

int BuildRtuReadRequest(uint8_t *out, int address, int function, int start, int count);
int BuildRtuWriteRequest(uint8_t *out, int address, int function, int start, int count, const uint8_t *data);
int BuildTcpReadRequest(uint8_t *out, int unit, int function, int start, int count);
int BuildTcpWriteRequest(uint8_t *out, int unit, int function, int start, int count, const uint8_t *data);

// Offsets of the function code and of the first data byte in a reply.
constexpr int kRtuFunctionOffset = 1;
constexpr int kRtuDataOffset = 3;
constexpr int kTcpFunctionOffset = 7;
constexpr int kTcpDataOffset = 9;
