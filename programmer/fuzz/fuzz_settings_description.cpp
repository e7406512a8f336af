// libFuzzer target: any bytes as a settings description; every value is written back as
// the window does and the result is cut into settings packets.
#include "programmer/packet_image.h"
#include "programmer/settings_description.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1024) size = 1024;  // what a settings read can hold
    QByteArray d(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const SettingsLayout layout = parseSettingsDescription(d);
    int pages = 0;
    for (const SettingsItem &it : layout.items) {
        if (it.kind == SettingsItem::Page)
            ++pages;
        else if (pages == 0)
            std::abort();  // controls only on a page
        if (it.text.size() > 50 || it.codes.size() > 20) std::abort();
        if (it.selectedIndex >= it.codes.size()) std::abort();
        switch (it.kind) {
        case SettingsItem::Number:
            if (it.offset < 0 || it.offset + 6 > d.size()) std::abort();
            putSettingsNumber(d, it.offset, it.value + 1);
            break;
        case SettingsItem::CheckBox:
            if (it.offset < 0 || it.offset >= d.size()) std::abort();
            putSettingsCheckBox(d, it.offset, !it.checked);
            break;
        case SettingsItem::List:
            if (it.offset < 0 || it.offset + 4 > d.size()) std::abort();
            if (!it.codes.isEmpty()) putSettingsListCode(d, it.offset, it.codes.last());
            break;
        default:
            break;
        }
    }
    for (auto kind : {SettingsItem::Page, SettingsItem::Label, SettingsItem::Number, SettingsItem::CheckBox,
             SettingsItem::List})
        if (layout.count(kind) > 100) std::abort();
    if (d.size() != static_cast<qsizetype>(size)) std::abort();
    // Written back, the description parses to the same controls.
    if (parseSettingsDescription(d).items.size() != layout.items.size()) std::abort();

    PacketImage image;
    image.reset(1 + (size ? data[0] % 252 : 0));
    if (!image.setStream(d)) std::abort();
    qsizetype total = 0;
    for (int n = 1; n <= image.PacketCount; ++n) total += image.packetLength(n);
    if (total != d.size()) std::abort();
    return 0;
}
