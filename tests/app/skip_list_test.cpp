// The survey's skip list as the Ethernet dialog stores it.
#include "app/skip_list.h"

#include <gtest/gtest.h>

namespace {

QString allFrom(int a, int b)
{
    QString s = QStringLiteral(";");
    for (int n = a; n <= b; ++n) s += QString::number(n) + ';';
    return s;
}

TEST(SkipList, ExpandsNumbersAndRanges)
{
    const struct {
        const char *typed;
        QString expanded;
    } cases[] = {
        {"1-38", allFrom(1, 38)},
        {"5,7-9", QStringLiteral(";5;7;8;9;")},
        {"5, 7 - 9", QStringLiteral(";5;7;8;9;")},
        {"", QString()},
        {"12", QStringLiteral(";12;")},
        {"9-7", QStringLiteral(";")},  // an empty range
        {"x-9", QString()},            // a bound that is not a number: nothing skipped
        {"3,1-y", QString()},
        {"-5", QString()},
        {"abc", QStringLiteral(";abc;")},  // copied as typed; it matches no byte
        // Ranges are held to 1..254: a huge one neither hangs nor grows without bound.
        {"1-4000000000", allFrom(1, 254)},
        {"1-2147483647", allFrom(1, 254)},
        {"250-2000000000", QStringLiteral(";250;251;252;253;254;")},
        {"0-3", QStringLiteral(";1;2;3;")},
        {"-2147483647-2", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ExpandSkipList(QString::fromUtf8(c.typed)), c.expanded);
    }
}

TEST(SkipList, FindsWholeNumbersOnly)
{
    const QString list = ExpandSkipList(QStringLiteral("4,10,30-32"));
    for (int n : {4, 10, 30, 31, 32}) EXPECT_TRUE(SkipListHas(list, n)) << n;
    for (int n : {1, 3, 0, 33, 100, 254}) EXPECT_FALSE(SkipListHas(list, n)) << n;
    EXPECT_FALSE(SkipListHas(QString(), 1));
    EXPECT_TRUE(SkipListHas(QStringLiteral(";4;10;30;32;42;62;"), 42)) << "the dialog's first text";
}

}  // namespace
