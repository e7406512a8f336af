/*
 * Feeds byte strings built with the desc helpers to parseSettingsDescription and checks the
 * SettingsLayout that results. It then checks the put functions that write edited values back into
 * the buffer. The expected offsets rest on these record sizes: 62 bytes for a page header, 58 for
 * a label, 14 for a number and 9 for a check box. A list's selected code sits 89 bytes into its
 * record. Each item's offset points at its value field inside the whole buffer. Parsing must skip
 * what it cannot build, stop at the buffer's end and build at most a hundred items of each kind.
 */
#include "description_builder.h"
#include "programmer/settings_description.h"

#include <gtest/gtest.h>

using namespace desc;

TEST(SettingsDescription, PageWithOneLabel)
{
    const QByteArray d = page("Связь") + label("Адрес устройства", 12, 34);
    // A page header takes 62 bytes and a label 58, so the two records make 120.
    ASSERT_EQ(d.size(), 62 + 58);
    const SettingsLayout l = parseSettingsDescription(d);
    ASSERT_EQ(l.items.size(), 2);
    EXPECT_EQ(l.items[0].kind, SettingsItem::Page);
    EXPECT_EQ(l.items[0].text, QString("Связь"));
    EXPECT_EQ(l.items[1].kind, SettingsItem::Label);
    EXPECT_EQ(l.items[1].text, QString("Адрес устройства"));
    EXPECT_EQ(l.items[1].left, 12);
    EXPECT_EQ(l.items[1].top, 34);
}

TEST(SettingsDescription, ControlsCarryTheirValuesAndOffsets)
{
    const QByteArray d = page("P") + number(-5, -10, 300, 1, 2) + checkBox(1) + checkBox(2) +
        list({9600, 19200, 38400}, 19200);
    const SettingsLayout l = parseSettingsDescription(d);
    ASSERT_EQ(l.items.size(), 5);
    const SettingsItem &n = l.items[1];
    EXPECT_EQ(n.kind, SettingsItem::Number);
    EXPECT_EQ(n.value, -5);
    EXPECT_EQ(n.minimum, -10);
    EXPECT_EQ(n.maximum, 300);
    // A number's value field sits 8 bytes into its record, which starts right after the 62-byte
    // page.
    EXPECT_EQ(n.offset, 62 + 8);
    EXPECT_TRUE(l.items[2].checked);
    // A check box's state is also 8 bytes in; the 14-byte number comes before it.
    EXPECT_EQ(l.items[2].offset, 62 + 14 + 8);
    EXPECT_FALSE(l.items[3].checked);  // any state but 1 is not ticked
    const SettingsItem &li = l.items[4];
    EXPECT_EQ(li.codes, (QVector<qint32> {9600, 19200, 38400}));
    // 19200 is the second of the three codes, so the selected index is 1.
    EXPECT_EQ(li.selectedIndex, 1);
    EXPECT_EQ(li.offset, 62 + 14 + 9 + 9 + 89);
}

TEST(SettingsDescription, ListSelectionRules)
{
    struct Case {
        QVector<qint32> codes;
        qint32 selected;
        int count;
        int items;
        int index;
    };
    // The fields are the codes, the selected code, the count passed to the builder, how many codes
    // should survive and which index should be selected, with -1 for none.
    const Case cases[] = {
        {{1, 2, 1}, 1, -1, 3, 2},                 // the last matching item
        {{1, 2, 3}, 7, -1, 3, -1},                // no match selects nothing
        {{1, 2, 3}, 3, 2, 2, -1},                 // only the first n codes count
        {QVector<qint32>(20, 5), 5, 25, 20, 19},  // n clamped to 20
        {{1, 2}, 1, 0xF0, 0, -1},                 // a negative count gives an empty list
    };
    for (const Case &c : cases) {
        const SettingsLayout l =
            parseSettingsDescription(page("P") + list(c.codes, c.selected, 0, 0, c.count));
        ASSERT_EQ(l.items.size(), 2);
        EXPECT_EQ(l.items[1].codes.size(), c.items);
        EXPECT_EQ(l.items[1].selectedIndex, c.index);
    }
}

TEST(SettingsDescription, RecordsThatBuildNothingAreSkippedTwoBytesAtATime)
{
    // An unknown kind (9) and an absent control (flag 0) each move on by 2 bytes only.
    const QByteArray junk("\x00\x00\x09\x01\x00\x00\x02\x00", 8);
    // A 62-byte page plus eight junk bytes: the label after them must still be found.
    const SettingsLayout l = parseSettingsDescription(page("P") + junk + label("kept", 1, 1));
    ASSERT_EQ(l.items.size(), 2);
    EXPECT_EQ(l.items[1].text, "kept");
    // A control before the first page header builds nothing.
    EXPECT_TRUE(parseSettingsDescription(label("lost", 0, 0) + checkBox(1)).items.isEmpty());
    // Once a page header appears, the controls after it are built even though the label before it
    // was not.
    const SettingsLayout late = parseSettingsDescription(label("lost", 0, 0) + page("Q") + checkBox(0));
    EXPECT_EQ(late.count(SettingsItem::Label), 0);
    EXPECT_EQ(late.count(SettingsItem::Page), 1);
    EXPECT_EQ(late.count(SettingsItem::CheckBox), 1);
}

TEST(SettingsDescription, SecondPageTakesTheControlsAfterIt)
{
    const SettingsLayout l = parseSettingsDescription(page("A") + checkBox(1) + page("B") + number(1, 0, 9));
    ASSERT_EQ(l.items.size(), 4);
    EXPECT_EQ(l.items[2].kind, SettingsItem::Page);
    EXPECT_EQ(l.items[2].text, "B");
    EXPECT_EQ(l.items[3].kind, SettingsItem::Number);
}

TEST(SettingsDescription, NeverReadsPastTheEnd)
{
    const QByteArray full = page("P") + checkBox(1) + list({1, 2}, 2);
    for (int cut = 0; cut < full.size(); ++cut) {
        const SettingsLayout l = parseSettingsDescription(full.left(cut));
        // Items are built only when they fit entirely.
        const int expected = cut < 62 + 9 ? (cut >= 62 ? 1 : 0) : 2;
        EXPECT_EQ(l.items.size(), expected) << cut;
    }
}

TEST(SettingsDescription, TextsStopAtTheirFieldAndFirstZero)
{
    QByteArray d = page("P");
    // The 50 'x' bytes fill the label's text field with no zero. The next label still parses as
    // "ab", so reading stops at the field's end and the next record starts right after it.
    QByteArray lab = head(1, 0, 0) + QByteArray(50, 'x');  // no terminating zero
    const SettingsLayout l = parseSettingsDescription(d + lab + label("ab", 0, 0));
    ASSERT_EQ(l.items.size(), 3);
    EXPECT_EQ(l.items[1].text, QString(50, 'x'));
    EXPECT_EQ(l.items[2].text, "ab");
}

TEST(SettingsDescription, AtMostAHundredOfEachKind)
{
    QByteArray d = page("P");
    for (int i = 0; i < 120; ++i) d += checkBox(1);
    // The 20 extra check boxes are dropped, but the label after them is still built.
    const SettingsLayout boxes = parseSettingsDescription(d + label("after", 0, 0));
    EXPECT_EQ(boxes.count(SettingsItem::CheckBox), 100);
    EXPECT_EQ(boxes.count(SettingsItem::Label), 1);  // other kinds go on being built

    QByteArray pages;
    // Each page carries one number whose value is the page's index.
    for (int i = 0; i < 105; ++i) pages += page(QString::number(i)) + number(i, 0, 200);
    const SettingsLayout l = parseSettingsDescription(pages);
    EXPECT_EQ(l.count(SettingsItem::Page), 100);
    EXPECT_EQ(l.count(SettingsItem::Number), 100);
    // The last number built belongs to page 99, the hundredth page, so pages 100 to 104 and their
    // numbers are all dropped.
    EXPECT_EQ(l.items.last().kind, SettingsItem::Number);
    EXPECT_EQ(l.items.last().value, 99);  // nothing after the hundredth page is built
}

TEST(SettingsDescription, WriteBackIsLittleEndianAndBounded)
{
    QByteArray d(8, '\0');
    // Numbers are 16-bit little-endian, so 6 gives 06 00 and -2 gives fe ff. List codes are
    // 32-bit, so 19200 (0x4B00) gives 00 4b 00 00.
    putSettingsNumber(d, 0, 6);
    putSettingsNumber(d, 2, -2);
    putSettingsListCode(d, 4, 19200);
    EXPECT_EQ(d.toHex(), "0600feff004b0000");
    putSettingsCheckBox(d, 7, true);
    EXPECT_EQ(d.at(7), 1);
    const QByteArray before = d;
    // Each of these writes would run past the 8-byte buffer or start before it. A number at 7
    // needs bytes 7 and 8, and a list code at 5 needs bytes 5 to 8. So none of them may change a
    // byte.
    putSettingsNumber(d, 7, 1);
    putSettingsListCode(d, 5, 1);
    putSettingsCheckBox(d, 8, true);
    putSettingsNumber(d, -1, 1);
    EXPECT_EQ(d, before);
}
