/*
 * Walks a settings description into a flat list of pages and controls, and writes edited values
 * back into the same bytes at the offsets the walk recorded. A four-byte marker starts each page
 * header. In a control record the third byte picks the kind, and the kind fixes the record's
 * length. Unknown or absent records are stepped over two bytes at a time, and caps on pages, items
 * per kind and list length bound the result.
 */
#include "programmer/settings_description.h"

#include "common/cp1251.h"

namespace {

constexpr int kPageHeaderSize = 62;
constexpr int kTextField = 50;

quint8 u8(const QByteArray &d, int off)
{
    return static_cast<quint8>(d.at(off));
}
int le16s(const QByteArray &d, int off)
{
    // The sign comes from bit 15: bytes FF FF read as -1.
    return static_cast<qint16>(u8(d, off) | u8(d, off + 1) << 8);
}
int le16u(const QByteArray &d, int off)
{
    // The same two bytes unsigned: FF FF reads as 65535.
    return u8(d, off) | u8(d, off + 1) << 8;
}
qint32 le32s(const QByteArray &d, int off)
{
    return static_cast<qint32>(static_cast<quint32>(u8(d, off)) | static_cast<quint32>(u8(d, off + 1)) << 8 |
        static_cast<quint32>(u8(d, off + 2)) << 16 | static_cast<quint32>(u8(d, off + 3)) << 24);
}

QString text50(const QByteArray &d, int off)
{
    QByteArray field = d.mid(off, kTextField);
    // The text ends at the first NUL in the 50 bytes, or at the field's end if it has none.
    const int nul = field.indexOf('\0');
    if (nul >= 0) field.truncate(nul);
    return fromCp1251(field);
}

bool isPageMarker(const QByteArray &d, int off)
{
    return u8(d, off) == 0xAA && u8(d, off + 1) == 0x55 && u8(d, off + 2) == 0xAA && u8(d, off + 3) == 0x55;
}

// Bytes a control record of this kind occupies from its start.
int recordLength(int kind)
{
    switch (kind) {
    case 1:
        return 58;
    case 2:
        return 14;
    case 3:
        return 9;
    case 4:
        return 93;
    default:
        return 0;
    }
}

}  // namespace

int SettingsLayout::count(SettingsItem::Kind kind) const
{
    int n = 0;
    for (const auto &it : items) n += it.kind == kind;
    return n;
}

SettingsLayout parseSettingsDescription(const QByteArray &d)
{
    SettingsLayout out;
    const int len = static_cast<int>(d.size());
    // Counted per SettingsItem::Kind, Page through List, to enforce the caps.
    int perKind[5] = {0, 0, 0, 0, 0};
    int off = 0;
    while (off < len) {
        // A marker with fewer than 62 bytes left is not taken as a page and is checked as a record
        // instead.
        if (off + kPageHeaderSize <= len && isPageMarker(d, off)) {
            // The page after the hundredth ends the walk, so everything after it is dropped.
            if (perKind[SettingsItem::Page] == SettingsLayout::kMaxPages) break;
            SettingsItem page;
            page.kind = SettingsItem::Page;
            // The page name field starts 12 bytes into the 62-byte header.
            page.text = text50(d, off + 12);
            out.items << page;
            ++perKind[SettingsItem::Page];
            off += kPageHeaderSize;
        }
        // A control record: two uninterpreted bytes, kind, presence flag, left, top, body.
        if (off + 4 > len) break;
        const int kind = u8(d, off + 2);
        const int flag = u8(d, off + 3);
        const int size = recordLength(kind);
        // Unknown kinds, records whose flag is not 1, and any record before the first page are
        // skipped by moving on 2 bytes and looking again.
        if (size == 0 || flag != 1 || perKind[SettingsItem::Page] == 0) {
            off += 2;
            continue;
        }
        // A record that would run past the end stops the walk rather than being read in part.
        if (off + size > len) break;
        const int body = off + 8;
        SettingsItem item;
        item.left = le16u(d, off + 4);
        item.top = le16u(d, off + 6);
        switch (kind) {
        case 1:
            item.kind = SettingsItem::Label;
            item.text = text50(d, body);
            break;
        case 2:
            item.kind = SettingsItem::Number;
            item.offset = body;
            item.value = le16s(d, body);
            item.minimum = le16s(d, body + 2);
            item.maximum = le16s(d, body + 4);
            break;
        case 3:
            item.kind = SettingsItem::CheckBox;
            item.offset = body;
            item.checked = u8(d, body) == 1;
            break;
        case 4: {
            item.kind = SettingsItem::List;
            const int n =
                qBound(0, static_cast<int>(static_cast<qint8>(u8(d, body))), SettingsLayout::kMaxListItems);
            // The selected code follows the count byte and room for 20 four-byte codes: 1 + 4 × 20
            // = 81.
            item.offset = body + 81;
            const qint32 selected = le32s(d, item.offset);
            for (int k = 0; k < n; ++k) {
                const qint32 code = le32s(d, body + 1 + 4 * k);
                // There is no break, so with duplicate codes the last match wins; no match leaves
                // -1.
                if (code == selected) item.selectedIndex = k;
                item.codes << code;
            }
            break;
        }
        }
        // Past 100 of one kind the record is still stepped over but not listed.
        if (perKind[item.kind] < SettingsLayout::kMaxPerKind) {
            out.items << item;
            ++perKind[item.kind];
        }
        off += size;
    }
    return out;
}

void putSettingsNumber(QByteArray &d, int offset, int value)
{
    if (offset < 0 || offset + 2 > d.size()) return;
    // Keeps the low 16 bits: 70000 is stored as 70000 - 65536 = 4464.
    const quint16 v = static_cast<quint16>(static_cast<qint16>(value));
    d[offset] = static_cast<char>(v & 0xFF);
    d[offset + 1] = static_cast<char>(v >> 8);
}

void putSettingsCheckBox(QByteArray &d, int offset, bool checked)
{
    if (offset < 0 || offset >= d.size()) return;
    d[offset] = checked ? 1 : 0;
}

void putSettingsListCode(QByteArray &d, int offset, qint32 code)
{
    if (offset < 0 || offset + 4 > d.size()) return;
    const quint32 v = static_cast<quint32>(code);
    // Low byte first, the order le32s reads.
    for (int k = 0; k < 4; ++k) d[offset + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}
