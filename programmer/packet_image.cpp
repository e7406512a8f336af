/*
 * Holds one transfer's data bytes and reads them back as numbered packets. reset sets the packet
 * size and clears every field, setStream stores the bytes and derives the packet count and last
 * length, and packetLength and packetData answer from those fields by pointing into data.
 */
#include "programmer/packet_image.h"

void PacketImage::reset(int paketDataLength)
{
    data.clear();
    PaketDataLength = paketDataLength > 0 ? paketDataLength : 60;
    PacketCount = 0;
    LastPacketLength = 0;
    StartAddress = 0;
    linearBase = 0;
    startLinearAddress = 0;
}

bool PacketImage::setStream(const QByteArray &stream)
{
    // Rounds up: 130 bytes at 60 per packet give (130 + 59) / 60 = 3 packets.
    const qint64 packets = (stream.size() + PaketDataLength - 1) / PaketDataLength;
    if (packets > kMaxPackets) {
        data.clear();
        PacketCount = 0;
        LastPacketLength = 0;
        return false;
    }
    data = stream;
    PacketCount = static_cast<quint16>(packets);
    const int rest = static_cast<int>(stream.size() % PaketDataLength);
    // A remainder of 0 means a full last packet: 120 bytes give 2 packets of 60, 130 give a last
    // one of 10, and an empty stream gives 0 and 0.
    LastPacketLength = stream.isEmpty() ? 0 : (rest == 0 ? PaketDataLength : rest);
    return true;
}

int PacketImage::packetLength(int n) const
{
    if (n < 1 || n > PacketCount) return 0;
    return n == PacketCount ? LastPacketLength : PaketDataLength;
}

const char *PacketImage::packetData(int n) const
{
    if (n < 1 || n > PacketCount) return nullptr;
    return data.constData() + static_cast<qsizetype>(n - 1) * PaketDataLength;
}
