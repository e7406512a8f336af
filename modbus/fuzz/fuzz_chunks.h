#pragma once
// Input layout of the assembler fuzz targets: byte 0 the address (unit), byte 1 the function
// asked, byte 2 the seed of the chunk sizes, then the bytes that arrive.
#include <cstddef>
#include <cstdint>

struct FuzzInput {
    uint8_t address = 1;
    uint8_t function = 3;
    uint32_t seed = 1;
    const uint8_t *bytes = nullptr;
    int length = 0;

    bool take(const uint8_t *data, size_t size)
    {
        if (size < 3 || size > 4096) return false;
        address = data[0];
        function = data[1] & 0x7F;
        seed = data[2] | 1u;
        bytes = data + 3;
        length = static_cast<int>(size - 3);
        return true;
    }
    // Size of the next chunk, 1..64.
    int nextChunk()
    {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % 64) + 1;
    }
    // Hands the bytes out in chunks: chunk(first byte, count, bytes handed out so far).
    template<class Chunk>
    void feed(Chunk &&chunk)
    {
        for (int pos = 0; pos < length;) {
            int n = nextChunk();
            if (n > length - pos) n = length - pos;
            pos += n;
            chunk(bytes + pos - n, n, pos);
        }
    }
};
