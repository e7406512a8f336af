#pragma once
// What the receive side of the engine knows about a reply: the state of the try, what a reply
// assembler makes of the bytes it was given, and the bounded buffer both assemblers hold.
#include <cstdint>

// State of the reply of the try in progress.
enum class ReplyStatus : uint8_t { Waiting, Accepted, Rejected };

enum class AssemblyOutcome : uint8_t {
    Incomplete,    // more bytes are needed
    Complete,      // a whole reply with our address/header and function, of exactly its own length
    Exception,     // an exception reply to our request (function + 0x80), code in frame()[code offset]
    BadCrc,        // RTU: our address and function, but the checksum is wrong
    WrongAddress,  // RTU: a whole frame with a valid checksum from another address
    BadFunction,   // a whole frame for us with a function we did not ask
    BadLength,     // TCP: our header, but the length does not fit the function and byte count
    Refused,       // TCP: bytes refused by the header check (see refuseReason()); keep waiting
};

enum class RefuseReason : uint8_t { None, Transaction, Protocol, Unit, Header };

// What the request expects of its reply.
struct ReplyExpectation {
    uint8_t address = 1;       // RTU address or TCP unit
    uint8_t function = 3;      // function of the request
    uint16_t transaction = 1;  // TCP only
    int length = 0;            // RTU: length of the reply the command expects (0: unknown)
};

// Largest frame kept while assembling; anything longer is noise.
constexpr int kMaxAssembledBytes = 512;

// The bytes an assembler holds, at most kMaxAssembledBytes: when more come, the oldest go.
class AssemblyBuffer
{
public:
    void clear() { size_ = 0; }
    // Returns how many bytes had to go to make room.
    int append(const uint8_t *data, int length);
    void consume(int n);
    // Moves the first `length` bytes into `out`.
    void take(uint8_t *out, int length);
    const uint8_t *data() const { return bytes_; }
    uint8_t operator[](int i) const { return bytes_[i]; }
    int size() const { return size_; }

private:
    uint8_t bytes_[kMaxAssembledBytes];
    int size_ = 0;
};
