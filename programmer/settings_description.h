#pragma once
// The controller's settings description: tab pages and their controls, as the device sends
// it after a settings read. Numbers inside are little-endian; texts are Windows-1251 in
// 50-byte fields. The parser never reads past the description's length: an item that does
// not fit entirely ends the walk.
#include <QByteArray>
#include <QString>
#include <QVector>

struct SettingsItem {
    enum Kind { Page, Label, Number, CheckBox, List };
    Kind kind = Page;
    QString text;  // page name or label caption
    int left = 0, top = 0;
    int value = 0, minimum = 0, maximum = 0;  // number
    bool checked = false;                     // check box
    QVector<qint32> codes;                    // list items
    int selectedIndex = -1;                   // list: last item whose code matches, or none
    int offset = -1;  // number: value field; check box: state byte; list: selected-code field
};

struct SettingsLayout {
    static constexpr int kMaxPages = 100;
    static constexpr int kMaxPerKind = 100;
    static constexpr int kMaxListItems = 20;

    QVector<SettingsItem> items;  // pages and controls in description order
    int count(SettingsItem::Kind kind) const;
};

SettingsLayout parseSettingsDescription(const QByteArray &description);

// Write-back of edited values into the description (bounds-checked; out-of-range offsets
// change nothing).
void putSettingsNumber(QByteArray &description, int offset, int value);
void putSettingsCheckBox(QByteArray &description, int offset, bool checked);
void putSettingsListCode(QByteArray &description, int offset, qint32 code);
