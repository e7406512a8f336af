#pragma once
// Intel HEX firmware file -> packet image. Data records (type 00) are packed in file
// order, back to back whatever their addresses; the start address is the first extended
// linear address with a non-zero value plus the address of the first data record.
#include "programmer/packet_image.h"

#include <QString>

struct HexLoadResult {
    bool ok = false;
    QString error;  // the message for the user when !ok
};

// Parses the text of a HEX file into `image` (reset to `paketDataLength` first).
HexLoadResult parseHexText(const QByteArray &text, int paketDataLength, PacketImage &image);
// Reads and parses a file line by line; an unreadable file, one that is not a regular file
// and one over 128 MB are reported as such.
HexLoadResult loadHexFile(const QString &path, int paketDataLength, PacketImage &image);
