// The controller's settings pages: built from the description, edited, written back.
#include "description_builder.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>

using namespace desc;

namespace {
const QString kBusy = "Предыдущий процесс записи/чтения еще не завершен!";

// The settings stream a settings write carried, and its header.
struct Written {
    // The first 9 bytes of the packet-0 report: the report byte, packet number 0, a 4-byte start
    // address and a 2-byte packet count, all big-endian.
    QByteArray header;
    // The length byte of each data packet, in the order they were written.
    QVector<int> lengths;
    // The data bytes of all packets joined together, to compare with the description sent.
    QByteArray stream;
};

Written writtenSettings(const SimulatedBootLoader &sim)
{
    Written out;
    // Every report the simulator received, failed ones included.
    for (const QByteArray &r : sim.writes()) {
        // The packet number is big-endian in bytes 1 and 2; 0xFFFF marks settings read requests,
        // which carry no written data.
        const int n = static_cast<quint8>(r.at(1)) * 256 + static_cast<quint8>(r.at(2));
        if (n == 0xFFFF) continue;
        if (n == 0) {
            // Packet 0 opens a write, so anything gathered before it is dropped and only the last
            // write is returned.
            out = Written();
            out.header = r.left(9);
            continue;
        }
        // Byte 3 says how many bytes from offset 4 are data; the rest of the report is padding.
        const int len = static_cast<quint8>(r.at(3));
        out.lengths << len;
        out.stream += r.mid(4, len);
    }
    return out;
}
}  // namespace

class SettingsPagesTest : public WindowTest
{
protected:
    // Reads the description from the simulated device the way the window does it.
    void readFromDevice(const QByteArray &description)
    {
        // The simulator serves this buffer in chunks when the window asks for settings.
        sim.settingsDescription = description;
        // Button4Click starts the settings read; the transfer must end with SettingsRead alone.
        w->Button4Click();
        ASSERT_EQ(waitEnds(), QVector<TransferEnd> {TransferEnd::SettingsRead});
        // Timer3 is still running when the read ends; the helper waits up to two seconds for it to
        // stop, and after that the pages are expected to exist.
        ASSERT_TRUE(timer("Timer3")->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!timer("Timer3")->isActive(), 2000);
    }
    void build(const QByteArray &description)
    {
        // Builds straight from a buffer, with no device. Earlier pages are removed first so each
        // case starts from an empty tab widget.
        w->RemoveSettingsPages();
        w->SettingsBuffer = description;
        w->BuildSettingsPages();
    }
    QTabWidget *tabs() { return control<QTabWidget>("PageControl1"); }
    void save()
    {
        dialogs.clear();
        // Button1Click writes SettingsBuffer back. dialogs is cleared first so shown() sees only
        // this save's message.
        w->Button1Click();
        ASSERT_EQ(waitEnds(), QVector<TransferEnd> {TransferEnd::Complete});
        EXPECT_TRUE(shown("Успешное завершение прошивки", "Настройки успешно записаны."));
        // The window must leave settings-write mode once the transfer completes.
        EXPECT_FALSE(w->SettingsWriteMode);
    }
};

TEST_F(SettingsPagesTest, PageWithALabelFromTheDevice)
{
    createFound();
    // A label at (16, 24) in the description becomes the label's position on the tab.
    readFromDevice(page("Связь") + label("Адрес", 16, 24));
    ASSERT_EQ(tabs()->count(), 1);
    EXPECT_EQ(tabs()->tabText(0), "Связь");
    auto *l = tabs()->widget(0)->findChild<QLabel *>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->text(), "Адрес");
    EXPECT_EQ(l->pos(), QPoint(16, 24));
}

TEST_F(SettingsPagesTest, EditedValuesAreWrittenBack)
{
    createFound();
    const QByteArray d = page("P") + number(5, 0, 10, 20, 30) + checkBox(2) + checkBox(1) +
        list({9600, 19200, 38400}, 19200) + number(-1200, -2000, 2000);
    readFromDevice(d);

    auto *n = control<QSpinBox>("SettingsNumber0");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->value(), 5);
    EXPECT_EQ(n->minimum(), 0);
    EXPECT_EQ(n->maximum(), 10);
    EXPECT_EQ(n->pos(), QPoint(20, 30));
    // text() checks how the value is shown, not just the value held.
    EXPECT_EQ(n->text(), "5");
    EXPECT_EQ(control<QSpinBox>("SettingsNumber1")->text(), "-1200");  // no group separator
    auto *c0 = control<QCheckBox>("SettingsCheckBox0");
    auto *c1 = control<QCheckBox>("SettingsCheckBox1");
    EXPECT_FALSE(c0->isChecked());
    EXPECT_TRUE(c1->isChecked());
    EXPECT_EQ(c0->width(), 17);
    auto *list = control<QComboBox>("SettingsList0");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "9600");
    EXPECT_EQ(list->itemText(1), "19200");
    EXPECT_EQ(list->itemText(2), "38400");
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_FALSE(list->isEditable());

    // One step up from 5 gives 6; the ticked box is cleared and the list moves to 38400.
    n->stepUp();
    c1->setChecked(false);
    list->setCurrentIndex(2);
    save();

    const Written wr = writtenSettings(sim);
    QByteArray expected = d;
    // The offsets follow the record sizes: the number starts after the 62-byte page, the first
    // check box after the 14-byte number, the second 9 bytes later, and the list 9 bytes after
    // that.
    const int num = 62, cb0 = num + 14, cb1 = cb0 + 9, lst = cb1 + 9;
    // The number's value field is 16-bit little-endian at +8, so 6 becomes 06 00.
    expected[num + 8] = 6;
    expected[num + 9] = 0;
    expected[cb0 + 8] = 0;  // state 2 read as not ticked goes back as 0
    expected[cb1 + 8] = 0;
    // The list's 32-bit code sits at +89: 38400 is 0x9600, written little-endian as 00 96 00 00.
    expected.replace(lst + 89, 4, QByteArray::fromHex("00960000"));
    EXPECT_EQ(wr.stream.toHex(), expected.toHex());
    // The pages stay as they are.
    EXPECT_EQ(tabs()->count(), 1);
}

TEST_F(SettingsPagesTest, SettingsWriteIsPacketedWithTheSettingsValueAsStart)
{
    createFound();
    // The settings value is the start address the write must announce.
    sim.settingsValue = 0x0801F800;
    QByteArray d = page("P") + label("a", 0, 0);
    // Zero padding brings the description to 130 bytes, so 60-byte packets split it as 60, 60 and
    // 10.
    d += QByteArray(130 - d.size(), '\0');
    readFromDevice(d);
    save();
    const Written wr = writtenSettings(sim);
    // The header holds the report byte and packet number 0, then the start address 0x0801F800
    // big-endian, then a packet count of 3.
    EXPECT_EQ(wr.header.toHex(),
        "000000"
        "0801f800"
        "0003");
    EXPECT_EQ(wr.lengths, (QVector<int> {60, 60, 10}));
    EXPECT_EQ(wr.stream, d);
}

TEST_F(SettingsPagesTest, SaveBeforeAnyReadAnnouncesNoPackets)
{
    createFound();
    // With nothing read first, the write announces zero packets and sends no data.
    save();
    const Written wr = writtenSettings(sim);
    EXPECT_EQ(wr.header.mid(7, 2).toHex(), "0000");
    EXPECT_TRUE(wr.lengths.isEmpty());
}

TEST_F(SettingsPagesTest, BuildFollowsTheDescription)
{
    create();
    struct Case {
        const char *what;
        QByteArray description;
        QStringList tabs;
        int active;
        int labels, numbers, checks, lists;
    };
    // The fields are a name, the description bytes, the expected tab titles, the expected current
    // tab (-1 when there are no tabs) and the counts of labels, numbers, check boxes and lists
    // built; with two pages the second tab is expected to be current.
    const Case cases[] = {
        {"control before the first page", checkBox(1) + QByteArray(1, '\0') + page("A"), {"A"}, 0, 0, 0, 0,
            0},
        {"two pages", page("A") + label("x", 0, 0) + page("B") + number(1, 0, 5) + checkBox(1), {"A", "B"}, 1,
            1, 1, 1, 0},
        {"truncated list", page("A") + list({1, 2}, 1).left(50), {"A"}, 0, 0, 0, 0, 0},
        {"page header cut short", page("A").left(40), {}, -1, 0, 0, 0, 0},
        {"absent control", page("A") + head(1, 0, 0, 0) + QByteArray(54, '\0'), {"A"}, 0, 0, 0, 0, 0},
        {"empty", QByteArray(), {}, -1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        build(c.description);
        QStringList names;
        for (int i = 0; i < tabs()->count(); ++i) names << tabs()->tabText(i);
        EXPECT_EQ(names, c.tabs) << c.what;
        EXPECT_EQ(tabs()->currentIndex(), c.active) << c.what;
        EXPECT_EQ(w->findChildren<QLabel *>(QRegularExpression("^SettingsLabel")).size(), c.labels) << c.what;
        EXPECT_EQ(w->findChildren<QSpinBox *>(QRegularExpression("^SettingsNumber")).size(), c.numbers)
            << c.what;
        EXPECT_EQ(w->findChildren<QCheckBox *>(QRegularExpression("^SettingsCheckBox")).size(), c.checks)
            << c.what;
        EXPECT_EQ(w->findChildren<QComboBox *>(QRegularExpression("^SettingsList")).size(), c.lists)
            << c.what;
    }
    // Controls after the second header lie on the second page.
    build(page("A") + checkBox(1) + page("B") + number(1, 0, 5));
    // Each control's parent is the tab of the page header before it.
    EXPECT_EQ(control<QSpinBox>("SettingsNumber0")->parentWidget(), tabs()->widget(1));
    EXPECT_EQ(control<QCheckBox>("SettingsCheckBox0")->parentWidget(), tabs()->widget(0));
}

TEST_F(SettingsPagesTest, HundredControlsOfAKindAtMost)
{
    create();
    QByteArray d = page("A");
    // The states alternate, and only the first 100 boxes are built.
    for (int i = 0; i < 110; ++i) d += checkBox(i % 2);
    build(d);
    EXPECT_EQ(w->findChildren<QCheckBox *>(QRegularExpression("^SettingsCheckBox")).size(), 100);
    // RemoveSettingsPages takes away the tabs and every control built on them.
    w->RemoveSettingsPages();
    EXPECT_EQ(tabs()->count(), 0);
    EXPECT_TRUE(w->findChildren<QCheckBox *>(QRegularExpression("^SettingsCheckBox")).isEmpty());
}

TEST_F(SettingsPagesTest, ListWithoutMatchingCodeSelectsNothingAndKeepsItsCode)
{
    createFound();
    const QByteArray d = page("A") + list({1, 2}, 7);
    readFromDevice(d);
    // Code 7 matches neither item, so nothing is selected.
    EXPECT_EQ(control<QComboBox>("SettingsList0")->currentIndex(), -1);
    save();
    // Saving with no selection keeps the original code 7, so the stream equals the description
    // byte for byte.
    EXPECT_EQ(writtenSettings(sim).stream, d);
}

TEST_F(SettingsPagesTest, ReadAgainRemovesThePagesFirst)
{
    createFound();
    readFromDevice(page("A") + checkBox(1));
    ASSERT_EQ(tabs()->count(), 1);
    sim.settingsDescription = page("B") + page("C");
    // A second read: the old pages and the buffer must be cleared before the transfer finishes.
    w->Button4Click();
    EXPECT_EQ(tabs()->count(), 0);  // gone at once, while the read runs
    EXPECT_TRUE(w->SettingsBuffer.isEmpty());
    ASSERT_EQ(waitEnds(), QVector<TransferEnd> {TransferEnd::SettingsRead});
    QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 1, 2000);
}
