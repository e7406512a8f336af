#include "programmer/hex_file.h"

#include "common/bounded_file.h"

#include <QFile>

#include <vector>

namespace {

// The largest image the device takes (65535 packets of 252 bytes) written in 8-byte records
// is under 60 MB: anything larger is not a firmware file.
constexpr qint64 kMaxFileSize = 128 * 1024 * 1024;
// ":" and at most 255 + 5 bytes of two hex digits; characters after the checksum are ignored.
constexpr qsizetype kRecordChars = 1 + 2 * (255 + 5);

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

QString lineError(int index)
{
    return QStringLiteral("Ошибка контрольной суммы в строке: ") + QString::number(index);
}

QString tooLarge()
{
    return QStringLiteral("Файл прошивки слишком велик!");
}

// Checks and packs the records line by line, so that a file is never held whole.
class HexParser
{
public:
    HexParser(int paketDataLength, PacketImage &image) : image_(image)
    {
        image_.reset(paketDataLength);
        maxBytes_ = qint64(PacketImage::kMaxPackets) * image_.PaketDataLength;
    }

    // The record of line `index`: from its first ":" on (empty when the line has none).
    // False when the loading stops here; the result then says why.
    bool record(int index, const QByteArray &line)
    {
        ++lines_;
        if (line.isEmpty()) return true;  // blank lines and comments carry nothing

        // Byte count, two address bytes, type, data and checksum, each two hex digits.
        const int n = hexByte(line, 1);
        if (n < 0) return failed(lineError(index));
        rec_.assign(static_cast<size_t>(n) + 5, 0);
        int sum = 0;
        for (int k = 0; k < n + 5; ++k) {
            const int b = hexByte(line, 1 + 2 * k);
            if (b < 0) return failed(lineError(index));
            rec_[static_cast<size_t>(k)] = b;
            sum += b;
        }
        if ((sum & 0xFF) != 0) return failed(lineError(index));

        const int address = rec_[1] * 256 + rec_[2];
        const int type = rec_[3];
        const int *payload = rec_.data() + 4;
        switch (type) {
        case 0x00:
            // The device writes the image from the address of the very first record on,
            // an address of 0000 included.
            if (!startKnown_) {
                image_.StartAddress = static_cast<quint32>(address);
                startKnown_ = true;
            }
            if (stream_.size() + n > maxBytes_) return failed(tooLarge());
            for (int k = 0; k < n; ++k) stream_.append(static_cast<char>(payload[k]));
            break;
        case 0x01:
            endSeen_ = true;  // later lines are still read
            break;
        case 0x04:
            if (n == 2 && image_.linearBase == 0)
                image_.linearBase = static_cast<quint32>(payload[0] * 256 + payload[1]) << 16;
            break;
        case 0x05:
            if (n == 4)
                image_.startLinearAddress = static_cast<quint32>(payload[0]) << 24 |
                    static_cast<quint32>(payload[1]) << 16 | static_cast<quint32>(payload[2]) << 8 |
                    static_cast<quint32>(payload[3]);
            break;
        default:
            break;  // segment addresses and the like are not used by the device
        }
        return true;
    }

    bool failed(const QString &error)
    {
        error_ = error;
        return false;
    }

    HexLoadResult finish()
    {
        if (!error_.isEmpty()) return {false, error_};
        if (lines_ == 0) return {false, QStringLiteral("Файл прошивки пуст!")};
        if (!endSeen_) return {false, QStringLiteral("Не обнаружен конец файла прошивки!")};
        if (stream_.isEmpty()) return {false, QStringLiteral("Файл прошивки пуст!")};
        if (!image_.setStream(stream_)) return {false, tooLarge()};
        image_.StartAddress += image_.linearBase;
        return {true, QString()};
    }

private:
    PacketImage &image_;
    qint64 maxBytes_ = 0;
    QByteArray stream_;
    std::vector<int> rec_;
    int lines_ = 0;
    bool startKnown_ = false, endSeen_ = false;
    QString error_;
};

// Cuts text into lines at CR, LF or CR LF, whatever pieces it arrives in; a final line
// break adds no empty line. Keeps of each line only its record.
class LineSplitter
{
public:
    explicit LineSplitter(HexParser &parser) : parser_(parser) { }

    bool feed(const char *p, qsizetype size)
    {
        for (qsizetype i = 0; i < size; ++i) {
            const char c = p[i];
            if (c == '\n' && afterCr_) {
                afterCr_ = false;
                continue;
            }
            afterCr_ = c == '\r';
            if (c == '\r' || c == '\n') {
                if (!endLine()) return false;
                continue;
            }
            open_ = true;
            if (record_.isEmpty() ? c == ':' : record_.size() < kRecordChars) record_.append(c);
        }
        return true;
    }

    bool finish() { return !open_ || endLine(); }

private:
    bool endLine()
    {
        const bool go = parser_.record(index_++, record_);
        record_.clear();
        open_ = false;
        return go;
    }

    HexParser &parser_;
    QByteArray record_;
    int index_ = 0;
    bool open_ = false, afterCr_ = false;
};

}  // namespace

HexLoadResult parseHexText(const QByteArray &text, int paketDataLength, PacketImage &image)
{
    HexParser parser(paketDataLength, image);
    LineSplitter lines(parser);
    if (lines.feed(text.constData(), text.size())) lines.finish();
    return parser.finish();
}

HexLoadResult loadHexFile(const QString &path, int paketDataLength, PacketImage &image)
{
    QFile f;
    QString why;
    const BoundedFileStatus status = openBoundedFile(f, path, kMaxFileSize, &why);
    if (status != BoundedFileStatus::Ok) image.reset(paketDataLength);
    switch (status) {
    case BoundedFileStatus::Ok:
        break;
    case BoundedFileStatus::TooLarge:
        return {false, tooLarge()};
    case BoundedFileStatus::NotRegular:
        why = QStringLiteral("это не обычный файл");
        [[fallthrough]];
    default:
        return {false, QStringLiteral("Не удается открыть файл ") + path + QStringLiteral(": ") + why};
    }
    HexParser parser(paketDataLength, image);
    LineSplitter lines(parser);
    char chunk[65536];
    qint64 total = 0;
    for (;;) {
        const qint64 n = f.read(chunk, sizeof chunk);
        if (n < 0) {
            return {false,
                QStringLiteral("Не удается прочитать файл ") + path + QStringLiteral(": ") + f.errorString()};
        }
        if (n == 0) {
            lines.finish();
            break;
        }
        total += n;
        if (total > kMaxFileSize) return {false, tooLarge()};  // grew while being read
        if (!lines.feed(chunk, n)) break;
    }
    return parser.finish();
}
