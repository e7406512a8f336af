#include "common/cp1251.h"

#include <iconv.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {
// One conversion descriptor per direction and thread, opened on first use: opening one
// costs more than converting a log line.
class Converter
{
public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) { }
    ~Converter()
    {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get()
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return cd_;
    }

private:
    iconv_t cd_;
};

QByteArray convert(Converter &converter, const char *from, const QByteArray &in, char unknown)
{
    if (!converter.ok()) return QByteArray();
    iconv_t cd = converter.get();
    std::vector<char> out(static_cast<size_t>(in.size()) * 4 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char *dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) break;  // cannot happen with 4x room
        // A character the target has no code for: write a placeholder and step over it.
        if (dstLeft == 0) break;
        *dst++ = unknown;
        --dstLeft;
        // Skip one whole UTF-8 sequence (or one byte of the single-byte source).
        size_t step = 1;
        if (std::string(from) == "UTF-8") {
            const unsigned char c = static_cast<unsigned char>(*src);
            step = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (step > srcLeft) step = srcLeft;
        }
        src += step;
        srcLeft -= step;
    }
    return QByteArray(out.data(), static_cast<int>(dst - out.data()));
}
}  // namespace

QByteArray toCp1251(const QString &text)
{
    // ASCII and the Russian letters, nearly every line of the exchange log, map by arithmetic;
    // iconv converts a text with anything else.
    QByteArray out(text.size(), Qt::Uninitialized);
    char *dst = out.data();
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80)
            *dst++ = char(c);
        else if (c >= 0x0410 && c <= 0x044F)
            *dst++ = char(c - 0x0410 + 0xC0);
        else if (c == 0x0401)
            *dst++ = char(0xA8);
        else if (c == 0x0451)
            *dst++ = char(0xB8);
        else {
            thread_local Converter converter("CP1251", "UTF-8");
            return convert(converter, "UTF-8", text.toUtf8(), '?');
        }
    }
    return out;
}

QString fromCp1251(const QByteArray &bytes)
{
    // Every byte of CP1251 but 0x98 has a character; iconv refuses that one.
    thread_local Converter converter("UTF-8", "CP1251");
    return QString::fromUtf8(convert(converter, "CP1251", bytes, '?'));
}
