// Selections by condition on a small real SQLite file: each sign and join, the second
// condition left out, and values, signs and joins that must never become a query.
#include "browse_fixture.h"
#include "browsing/condition_filter.h"
#include "database/data_set.h"

#include <gtest/gtest.h>

using namespace browsetest;

namespace {

// These are the captions the user picks, not column names: buildCondition maps a caption to its
// column, which is why a raw column name given as the caption is among the refused inputs.
const QString kBlock = QStringLiteral("Темп. блока, °С");
const QString kAir = QStringLiteral("Темп. окр. ср., °С");

class ConditionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Block temperatures 1..4 and -1 (a missing sensor), air 10..50.
        const int block[] = {1, 2, 3, 4, -1};
        // Five rows numbered 1..5, one day apart from 2026-12-01, with block temperatures 1, 2, 3,
        // 4, -1 and air 10, 20, …, 50; the -1 row is why "<>", "<" and "<=" on 3 also select row
        // 5.
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(insertRow(f.db, f.names.RecsArchiveTableName,
                {{"KTZRPNRecordNumber", i + 1}, {"KTZRPNRecordDateTime", at(2026, 12, 1 + i)},
                    {"KTZRPNBlockTemperature", block[i]}, {"KTZRPNAirTemperature", 10 * (i + 1)}}));
        // The schema text is taken once the rows are in, so the hostile test can show that no
        // refused input altered any table.
        schema = schemaText(f.db);
    }

    // The record numbers a condition selects, in the statement's order (newest first).
    QList<int> select(const ConditionInput &in, ConditionResult *result = nullptr)
    {
        const ConditionResult r = buildCondition(Journal::Measurements, in);
        if (result) *result = r;
        // Record numbers start at 1, so {-1} can never be a real selection; it marks a refused
        // condition in the case tables and is returned before any statement runs.
        if (!r.ok) return {-1};
        // The condition's filter goes onto the journal's default statement with filtering switched
        // on, so the rows read back are exactly those the condition selects.
        DataSet q(f.db);
        q.setStatement(defaultSelectStatement(Journal::Measurements, f.names.RecsArchiveTableName));
        q.setFilter(r.filter);
        q.setFiltered(true);
        EXPECT_TRUE(q.open()) << q.lastError().toStdString();
        QList<int> numbers;
        for (q.first(); !q.eof(); q.next()) numbers << q.fieldInt("KTZRPNRecordNumber");
        return numbers;
    }

    DeviceDb f;
    QString schema;
};

// Trailing arguments left at their defaults give a single condition with an empty join and an
// empty second condition.
ConditionInput cond(const QString &caption1, const QString &sign1, const QString &value1,
    const QString &join = QString(), const QString &caption2 = QString(), const QString &sign2 = QString(),
    const QString &value2 = QString())
{
    return {caption1, sign1, value1, join, caption2, sign2, value2};
}

struct Case {
    ConditionInput in;
    QList<int> rows;  // {-1}: refused
};

TEST_F(ConditionTest, SignsJoinsAndTheSecondConditionLeftOut)
{
    // Worked example for "and": block > 1 holds rows 2, 3, 4; air < 40 holds rows 1, 2, 3;
    // together rows 2, 3. For "or": block = 1 is row 1, air = 40 is row 4. " AND ", padded and in
    // capitals, selects the same as "and".
    const Case cases[] = {
        {cond(kBlock, "=", "3"), {3}},
        {cond(kBlock, "<>", "3"), {5, 4, 2, 1}},
        {cond(kBlock, ">", "3"), {4}},
        {cond(kBlock, "<", "3"), {5, 2, 1}},
        {cond(kBlock, ">=", "3"), {4, 3}},
        {cond(kBlock, "<=", "3"), {5, 3, 2, 1}},
        {cond(kBlock, "=", "-1"), {5}},
        {cond(kBlock, ">", "1", "and", kAir, "<", "40"), {2, 3}},
        {cond(kBlock, "=", "1", "or", kAir, "=", "40"), {4, 1}},
        {cond(kBlock, ">", "1", " AND ", kAir, "<", "40"), {3, 2}},
        // No join: the second condition, whatever it holds, is left out.
        {cond(kBlock, "=", "1", "", kAir, ">", "0"), {1}},
    };
    // The expected lists are written in mixed order, so both sides are sorted and only the set of
    // rows is compared.
    for (const Case &c : cases) {
        SCOPED_TRACE((c.in.sign1 + c.in.value1 + " " + c.in.join).toStdString());
        QList<int> expected = c.rows;
        QList<int> got = select(c.in);
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
    }
}

TEST_F(ConditionTest, HostileOrUnfittingInputIsAMessageNeverAQuery)
{
    // Refused here are a value carrying SQL text, a quote or a statement separator, a join other
    // than a bare word, a sign with extra text, a column name as caption, a join with no second
    // caption or sign, a comma fraction for an integer column, an eleven-digit number and an empty
    // value.
    const Case cases[] = {
        {cond(kBlock, "=", "1) or (1=1"), {-1}},
        {cond(kBlock, "=", "1'"), {-1}},
        {cond(kBlock, "=", "1; drop table x"), {-1}},
        {cond(kBlock, "=", "1", "or 1=1", kAir, "=", "1"), {-1}},
        {cond(kBlock, "=1 or 1", "1"), {-1}},
        {cond("KTZRPNBlockTemperature", "=", "1"), {-1}},
        {cond(kBlock, "=", "1", "and", "", "=", "1"), {-1}},
        {cond(kBlock, "=", "1", "and", kAir, "", "1"), {-1}},
        {cond(kBlock, "=", "1,5"), {-1}},
        {cond(kBlock, "=", "99999999999"), {-1}},
        {cond(kBlock, "=", ""), {-1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.in.caption1 + c.in.sign1 + c.in.value1 + " " + c.in.join).toStdString());
        ConditionResult r;
        EXPECT_EQ(select(c.in, &r), c.rows);
        // Each refusal must carry both a message and the input-error caption, not just fail
        // quietly.
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(r.caption, QStringLiteral("Ошибка ввода данных"));
    }
    // After all refusals the five rows and the schema are unchanged, so none of the inputs reached
    // the database as a statement.
    EXPECT_EQ(scalar(f.db, "select count(*) from " + quoteIdentifier(f.names.RecsArchiveTableName)), 5);
    EXPECT_EQ(schemaText(f.db), schema);
}

TEST(Condition, AValueThatDoesNotFitAnIntegerColumnNamesTheField)
{
    // Air temperature is an integer column: "2.5" is refused, and the message names the field by
    // its caption and says an integer is wanted.
    const ConditionResult r = buildCondition(Journal::Measurements, cond(kAir, "=", "2.5"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(kAir)) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("целое число"))) << r.error.toStdString();
    // A real column takes a fraction, with either decimal separator.
    for (const char *value : {"1,5", "1.5"}) {
        // For a real column both "1,5" and "1.5" give 1.5 in the first term, and the caption maps
        // to its column.
        const ConditionResult f = buildCondition(Journal::Switchings, cond("Ток двиг. пр.1,А", ">", value));
        ASSERT_TRUE(f.ok) << f.error.toStdString();
        EXPECT_DOUBLE_EQ(f.filter.terms[0].value.toDouble(), 1.5);
        EXPECT_EQ(f.filter.terms[0].column, QStringLiteral("KTZRPNSwitchCurrent0"));
    }
    // Events: the one field.
    EXPECT_EQ(buildCondition(Journal::Events, cond("Код события", "=", "7")).filter.terms[0].column,
        QStringLiteral("KTZRPNRecordEventCode"));
}

}  // namespace
