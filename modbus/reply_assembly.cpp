/*
 * Keeps at most the newest kMaxAssembledBytes received bytes, dropping the oldest to make room. An
 * assembler removes bytes from the front as it decides on them.
 */
#include "modbus/reply_assembly.h"

#include <cstring>

int AssemblyBuffer::append(const uint8_t *data, int length)
{
    if (length <= 0) return 0;
    if (length >= kMaxAssembledBytes) {
        // With 10 bytes held and 600 arriving, 98 are lost and the last 512 of the chunk remain.
        const int gone = size_ + length - kMaxAssembledBytes;
        std::memcpy(bytes_, data + length - kMaxAssembledBytes, kMaxAssembledBytes);
        size_ = kMaxAssembledBytes;
        return gone;
    }
    int gone = 0;
    if (size_ + length > kMaxAssembledBytes) {
        gone = size_ + length - kMaxAssembledBytes;
        consume(gone);
    }
    std::memcpy(bytes_ + size_, data, static_cast<size_t>(length));
    size_ += length;
    return gone;
}

void AssemblyBuffer::consume(int n)
{
    // Consuming as many bytes as are held, or more, empties the buffer.
    if (n >= size_) {
        size_ = 0;
        return;
    }
    std::memmove(bytes_, bytes_ + n, static_cast<size_t>(size_ - n));
    size_ -= n;
}

void AssemblyBuffer::take(uint8_t *out, int length)
{
    // length must not exceed size(), since it is copied without a check.
    std::memcpy(out, bytes_, static_cast<size_t>(length));
    consume(length);
}
