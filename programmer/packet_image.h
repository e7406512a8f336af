#pragma once
// The packet image sent by a transfer: a stream of data bytes cut into consecutive packets
// of PaketDataLength bytes (the last one shorter), plus the start address of its header.
#include <QByteArray>
#include <QtGlobal>

struct PacketImage {
    static constexpr int kMaxPackets = 65535;  // the packet number travels as 16 bits

    QByteArray data;  // all data bytes, packet n holds bytes (n-1)*len ..
    int PaketDataLength = 60;
    quint16 PacketCount = 0;
    int LastPacketLength = 0;  // data bytes in packet PacketCount (1..PaketDataLength)
    quint32 StartAddress = 0;
    quint32 linearBase = 0;          // upper address, already shifted left by 16
    quint32 startLinearAddress = 0;  // kept, not sent

    void reset(int paketDataLength);
    // Cuts `stream` into packets; false (image left empty) when it needs more than
    // kMaxPackets packets.
    bool setStream(const QByteArray &stream);

    // Data length and bytes of packet n (1..PacketCount); 0 / empty outside that range.
    int packetLength(int n) const;
    const char *packetData(int n) const;
};
