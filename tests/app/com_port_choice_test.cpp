// Which port an item of the port list names, which item a stored choice selects, and the
// extra paths key.
#include "app/com_port_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(ComPortChoice, ItemNamesAPortByPathOrByNumber)
{
    struct Case {
        const char *item;
        int number;
        const char *path;
    };
    const Case cases[] = {
        {"/dev/ttyS0", 1, "/dev/ttyS0"},
        {"/dev/ttyS12", 13, "/dev/ttyS12"},
        {"/dev/ttyUSB0", 1, "/dev/ttyUSB0"},  // not numbered: the file's fallback 1
        {"/dev/ttyS1x", 1, "/dev/ttyS1x"},
        {"/tmp/ktzrpn-rs485", 1, "/tmp/ktzrpn-rs485"},
        {"7", 7, ""},  // a bare number, as older lists had
        {" 3 ", 3, ""},
        {"", 1, ""},
    };
    for (const Case &c : cases) {
        const PortChoice p = portChoiceOf(QString::fromUtf8(c.item));
        EXPECT_EQ(p.number, c.number) << c.item;
        EXPECT_EQ(p.path, QString::fromUtf8(c.path)) << c.item;
    }
}

TEST(ComPortChoice, StoredPathWinsThenTheStoredNumber)
{
    const QStringList items = {"/dev/ttyS0", "/dev/ttyS4", "/dev/ttyUSB0", "/tmp/pty-link", "/dev/ttyS10"};
    struct Case {
        int number;
        const char *path;
        int at;
    };
    const Case cases[] = {
        {5, "", 1},  // ComNumber 5 is /dev/ttyS4
        {11, "", 4},
        {1, "/tmp/pty-link", 3},
        {5, "/dev/ttyUSB0", 2},  // the path decides over the number
        {2, "/dev/gone", -1},    // neither listed
        {1, "/dev/gone", 0},     // the path is gone: the number still names ttyS0
        {3, "", -1},
    };
    for (const Case &c : cases) {
        ComPortSettings stored;
        stored.ComNumber = c.number;
        stored.PortPath = QString::fromUtf8(c.path);
        EXPECT_EQ(storedPortItem(items, stored), c.at) << c.number << ' ' << c.path;
    }
    ComPortSettings three;
    three.ComNumber = 3;
    EXPECT_EQ(storedPortItem({"1", "3"}, three), 1) << "bare numbers match the number";
    EXPECT_EQ(storedPortItem({"/dev/ttyUSB2"}, three), -1) << "a non-numbered path never matches a number";
    ComPortSettings one;
    EXPECT_EQ(storedPortItem({"/dev/ttyUSB0", ""}, one), -1);
}

TEST(ComPortChoice, ExtraPathsAreTrimmedWithoutEmptiesOrRepeats)
{
    EXPECT_EQ(splitPortPaths(" /tmp/a ; /dev/pts/3 ;/tmp/a;; "), (QStringList {"/tmp/a", "/dev/pts/3"}));
    EXPECT_TRUE(splitPortPaths(QString()).isEmpty());
    EXPECT_EQ(joinPortPaths({"/tmp/a", "/dev/pts/3"}), QStringLiteral("/tmp/a;/dev/pts/3"));
    EXPECT_EQ(splitPortPaths(joinPortPaths({"/x", "/y"})), (QStringList {"/x", "/y"}));
}
}  // namespace
