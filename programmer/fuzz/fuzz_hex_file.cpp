// libFuzzer target: any bytes as a HEX file, with a packet size from the first byte.
#include "programmer/hex_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    const int paket = 1 + data[0] % 252;
    const QByteArray text(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    PacketImage image;
    const HexLoadResult r = parseHexText(text, paket, image);
    if (!r.ok) {
        if (r.error.isEmpty()) std::abort();
        return 0;
    }
    // A loaded image is consistent: whole packets but the last, all bytes reachable.
    if (image.PacketCount < 1 || image.LastPacketLength < 1 || image.LastPacketLength > paket) std::abort();
    if (image.data.size() != qsizetype(image.PacketCount - 1) * paket + image.LastPacketLength) std::abort();
    unsigned sum = 0;
    for (int n = 1; n <= image.PacketCount; ++n) {
        const char *p = image.packetData(n);
        for (int k = 0; k < image.packetLength(n); ++k) sum += static_cast<unsigned char>(p[k]);
    }
    if (image.packetData(image.PacketCount + 1) || image.packetLength(0)) std::abort();
    return static_cast<int>(sum & 0);
}
