/*
 * Builds the byte layout of a settings description so tests can hand it to code that reads
 * settings pages. A page starts with a four-byte marker, eight zero bytes and a 50-byte name. Each
 * control starts with the six-byte head, followed by its own little-endian fields.
 */
#pragma once
// Builds settings descriptions (pages and control records) for the tests.
#include "common/cp1251.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace desc {

inline void le16(QByteArray &b, int v)
{
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}
inline void le32(QByteArray &b, qint32 v)
{
    for (int k = 0; k < 4; ++k) b.append(static_cast<char>((static_cast<quint32>(v) >> (8 * k)) & 0xFF));
}
// Encodes the text as CP1251, cuts it to 50 bytes and pads it with NULs, so the field is always 50
// bytes; an empty text gives 50 zeros.
inline QByteArray text50(const QString &t)
{
    QByteArray f = toCp1251(t).left(50);
    f.append(QByteArray(50 - f.size(), '\0'));
    return f;
}
// Six bytes: two zeros, kind, flag, then left and top as 16-bit values; anything above 65535 loses
// its high bits.
inline QByteArray head(int kind, int left, int top, int flag = 1)
{
    QByteArray b("\x00\x00", 2);
    b.append(static_cast<char>(kind));
    b.append(static_cast<char>(flag));
    le16(b, left);
    le16(b, top);
    return b;
}
inline QByteArray page(const QString &name)
{
    QByteArray b("\xAA\x55\xAA\x55", 4);
    b.append(QByteArray(8, '\0'));
    b.append(text50(name));
    return b;
}
inline QByteArray label(const QString &caption, int left, int top)
{
    return head(1, left, top) + text50(caption);
}
inline QByteArray number(int value, int min, int max, int left = 10, int top = 10)
{
    QByteArray b = head(2, left, top);
    le16(b, value);
    le16(b, min);
    le16(b, max);
    return b;
}
inline QByteArray checkBox(int state, int left = 10, int top = 40)
{
    QByteArray b = head(3, left, top);
    b.append(static_cast<char>(state));
    return b;
}
// Always writes 20 four-byte slots, filling unused ones with zero and dropping codes past 20, so a
// list record is 6 + 1 + 80 + 4 = 91 bytes. A count that is not negative replaces the stored item
// count, so a test can declare more or fewer items than it supplies.
inline QByteArray list(
    const QVector<qint32> &codes, qint32 selected, int left = 10, int top = 70, int count = -1)
{
    QByteArray b = head(4, left, top);
    b.append(static_cast<char>(count >= 0 ? count : codes.size()));
    for (int k = 0; k < 20; ++k) le32(b, k < codes.size() ? codes[k] : 0);
    le32(b, selected);
    return b;
}

}  // namespace desc
