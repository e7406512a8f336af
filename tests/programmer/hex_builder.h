#pragma once
// Builds Intel HEX records with correct checksums for the tests.
#include <QByteArray>
#include <QList>

inline QByteArray hexRecord(int type, int address, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(data.size()));
    bytes.append(static_cast<char>(address >> 8));
    bytes.append(static_cast<char>(address));
    bytes.append(static_cast<char>(type));
    bytes.append(data);
    int sum = 0;
    for (char c : bytes) sum += static_cast<quint8>(c);
    bytes.append(static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF));
    return ":" + bytes.toHex().toUpper();
}

inline QByteArray hexData(int address, const QByteArray &data)
{
    return hexRecord(0, address, data);
}
inline QByteArray hexLinear(int upper)
{
    QByteArray d;
    d.append(static_cast<char>(upper >> 8));
    d.append(static_cast<char>(upper));
    return hexRecord(4, 0, d);
}
inline QByteArray hexEnd()
{
    return ":00000001FF";
}

// Bytes 0, 1, 2, ... (mod 251) so that misplaced bytes show.
inline QByteArray pattern(int size, int seed = 0)
{
    QByteArray b;
    for (int i = 0; i < size; ++i) b.append(static_cast<char>((i + seed) % 251));
    return b;
}

// A file of `total` data bytes in records of up to 16 bytes from `address` on.
inline QByteArray hexFile(int total, int address = 0x4000, int upper = 0x0800)
{
    QList<QByteArray> lines {hexLinear(upper)};
    const QByteArray data = pattern(total);
    for (int off = 0; off < total; off += 16) lines << hexData(address + off, data.mid(off, 16));
    lines << hexEnd();
    return lines.join("\r\n") + "\r\n";
}
