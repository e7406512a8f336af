// The in-memory order of stored values, which must match SQLite's own so that a sort by a
// calculated field and a sort in SQL agree.
#include "database/variant_order.h"

#include <gtest/gtest.h>

TEST(VariantOrder, NullsThenNumbersThenTexts)
{
    // Each value orders strictly before the next one.
    const QVariantList ascending {
        QVariant(), qlonglong(-3), 1.5, qlonglong(2), 2.25, QString("10"), QString("9"), QString("a")};
    for (int i = 0; i < ascending.size(); ++i)
        for (int j = 0; j < ascending.size(); ++j)
            EXPECT_EQ(lessVariant(ascending[i], ascending[j]), i < j) << i << " " << j;
}

TEST(VariantOrder, EqualityAcrossNumberKinds)
{
    struct Case {
        QVariant a, b;
        bool equal;
    };
    const Case cases[] = {
        {qlonglong(1), 1.0, true},
        {1, qlonglong(1), true},
        {QString("x"), QString("x"), true},
        {QString("1"), 1, true},  // by value, as a numeric column holding "1" compares in SQL
        {QString("1.0"), QString("1"), false},
        {QVariant(), QVariant(), false},  // a null never equals, as in SQL
        {QVariant(), 0, false},
        {0.1, 0.2, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(equalVariant(c.a, c.b), c.equal)
            << c.a.toString().toStdString() << " " << c.b.toString().toStdString();
        EXPECT_EQ(equalVariant(c.b, c.a), c.equal);
    }
}
