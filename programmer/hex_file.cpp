#include "programmer/hex_file.h"

#include <QFile>

#include <vector>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Two hex digits at `pos`; -1 when missing or not hexadecimal.
int hexByte(const QByteArray &line, qsizetype pos)
{
    if (pos + 1 >= line.size()) return -1;
    const int hi = hexDigit(line.at(pos)), lo = hexDigit(line.at(pos + 1));
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Lines separated by CR, LF or CR LF; a final line break adds no empty line.
QList<QByteArray> splitLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n') continue;
        lines << text.mid(start, i - start);
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines << text.mid(start);
    return lines;
}

QString lineError(int index)
{
    return QStringLiteral("Ошибка контрольной суммы в строке: ") + QString::number(index);
}

}  // namespace

HexLoadResult parseHexText(const QByteArray &text, int paketDataLength, PacketImage &image)
{
    image.reset(paketDataLength);
    const QList<QByteArray> lines = splitLines(text);
    if (lines.isEmpty()) return {false, QStringLiteral("Файл прошивки пуст!")};

    const qint64 maxBytes = qint64(PacketImage::kMaxPackets) * image.PaketDataLength;
    QByteArray stream;
    bool startKnown = false, endSeen = false;
    std::vector<int> rec;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;  // blank lines and comments carry nothing

        // Byte count, two address bytes, type, data and checksum, each two hex digits.
        const int n = hexByte(line, colon + 1);
        if (n < 0) return {false, lineError(i)};
        rec.assign(static_cast<size_t>(n) + 5, 0);
        int sum = 0;
        for (int k = 0; k < n + 5; ++k) {
            const int b = hexByte(line, colon + 1 + 2 * k);
            if (b < 0) return {false, lineError(i)};
            rec[static_cast<size_t>(k)] = b;
            sum += b;
        }
        if ((sum & 0xFF) != 0) return {false, lineError(i)};

        const int address = rec[1] * 256 + rec[2];
        const int type = rec[3];
        const int *payload = rec.data() + 4;
        switch (type) {
        case 0x00:
            // The device writes the image from the address of the very first record on,
            // an address of 0000 included.
            if (!startKnown) {
                image.StartAddress = static_cast<quint32>(address);
                startKnown = true;
            }
            if (stream.size() + n > maxBytes) return {false, QStringLiteral("Файл прошивки слишком велик!")};
            for (int k = 0; k < n; ++k) stream.append(static_cast<char>(payload[k]));
            break;
        case 0x01:
            endSeen = true;  // later lines are still read
            break;
        case 0x04:
            if (n == 2 && image.linearBase == 0)
                image.linearBase = static_cast<quint32>(payload[0] * 256 + payload[1]) << 16;
            break;
        case 0x05:
            if (n == 4)
                image.startLinearAddress = static_cast<quint32>(payload[0]) << 24 |
                    static_cast<quint32>(payload[1]) << 16 | static_cast<quint32>(payload[2]) << 8 |
                    static_cast<quint32>(payload[3]);
            break;
        default:
            break;  // segment addresses and the like are not used by the device
        }
    }
    if (!endSeen) return {false, QStringLiteral("Не обнаружен конец файла прошивки!")};
    if (stream.isEmpty()) return {false, QStringLiteral("Файл прошивки пуст!")};
    if (!image.setStream(stream)) return {false, QStringLiteral("Файл прошивки слишком велик!")};
    image.StartAddress += image.linearBase;
    return {true, QString()};
}

HexLoadResult loadHexFile(const QString &path, int paketDataLength, PacketImage &image)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        image.reset(paketDataLength);
        return {false,
            QStringLiteral("Не удается открыть файл ") + path + QStringLiteral(": ") + f.errorString()};
    }
    return parseHexText(f.readAll(), paketDataLength, image);
}
