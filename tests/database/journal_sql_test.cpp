/*
 * Checks the text builders of the journal schema by comparing their results with literals: the
 * exact CREATE TABLE text for each table mode, table names made from a serial number, the select
 * statements for default, interval, trend, storing and export reads, identifier quoting, the
 * filter builder with its whitelist, and the parsing of semicolon-separated switch counters. No
 * test here opens a database, so a changed space, comma or column order in any builder fails one
 * of these comparisons.
 */
#include "schema/journal_tables.h"
#include "schema/sql_filter.h"
#include "schema/switch_counters.h"

#include <gtest/gtest.h>

// The first argument picks the layout by its exact mode text, the second is the table name; the
// result quotes the name and joins the column definitions with commas and no spaces.
TEST(CreateSQLQuery, EventsAndOscillogramsStatementsAreExact)
{
    EXPECT_EQ(CreateSQLQuery("Create events table", "ktzrpneventsarchive12255420"),
        "CREATE TABLE \"ktzrpneventsarchive12255420\" (KTZRPNRecordEventNumber INT NOT NULL,"
        "KTZRPNRecordEventDateTime DATETIME,KTZRPNRecordEventSavingDateTime DATETIME,"
        "KTZRPNRecordEventFlag INT default 0,KTZRPNRecordEventCode INT default 0,"
        "KTZRPNRecordEventCodeString VARCHAR(120))");
    EXPECT_EQ(CreateSQLQuery("Create oscillograms table", "ktzrpnoscillograms14201001"),
        "CREATE TABLE \"ktzrpnoscillograms14201001\" (KTZRPNOscNumber INT,KTZRPNOscType INT,"
        "KTZRPNOscPhaseType INT,KTZRPNOscDateTime DATETIME NOT NULL PRIMARY KEY,"
        "KTZRPNOscCurrentPhaseA MEMO)");
}

// The record date time is the only primary key, so this table can hold one row per timestamp.
TEST(CreateSQLQuery, MeasurementsStatementIsExact)
{
    EXPECT_EQ(CreateSQLQuery("Create recs table", "ktzrpnrecsarchive12255420"),
        "CREATE TABLE \"ktzrpnrecsarchive12255420\" (KTZRPNRecordNumber INT,"
        "KTZRPNRecordDateTime DATETIME NOT NULL PRIMARY KEY,KTZRPNRecordSavingDateTime DATETIME,"
        "KTZRPNBlockTemperature INT default 0,KTZRPNAirTemperature INT default 0,"
        "KTZRPNObmCurrent0 INT default 0,KTZRPNObmCurrent1 INT default 0,KTZRPNObmCurrent2 INT default 0,"
        "KTZRPNOilTemperature0 INT default 0,KTZRPNOilTemperature1 INT default 0,"
        "KTZRPNOilTemperature2 INT default 0,KTZRPNShkafTemperature0 INT default 0,"
        "KTZRPNShkafTemperature1 INT default 0,KTZRPNShkafTemperature2 INT default 0)");
}

// The switchings layout is too long for one literal, so it is cut into definitions and checked
// piece by piece.
TEST(CreateSQLQuery, SwitchingsStatementFollowsTheLayout)
{
    const QString sql = CreateSQLQuery("Create switch table", "ktzrpnswitchrecsarchive14201001");
    const QString head = "CREATE TABLE \"ktzrpnswitchrecsarchive14201001\" (";
    ASSERT_TRUE(sql.startsWith(head));
    ASSERT_TRUE(sql.endsWith(")"));
    // Drops the head and the final parenthesis; this split on commas works only while no column
    // definition contains a comma of its own.
    const QStringList defs = sql.mid(head.size(), sql.size() - head.size() - 1).split(',');
    // 38 = 3 leading record columns + 2 temperatures + 11 groups of 3 columns each.
    ASSERT_EQ(defs.size(), 38);
    EXPECT_EQ(defs[0], "KTZRPNSwitchRecordNumber INT");
    EXPECT_EQ(defs[1], "KTZRPNSwitchRecordDateTime DATETIME NOT NULL PRIMARY KEY");
    EXPECT_EQ(defs[2], "KTZRPNSwitchRecordSavingDateTime DATETIME");
    // Groups of three by drive, in table order, with their type texts.
    const struct {
        // Index in defs of the group's first column, the one ending in 0.
        int first;
        // Column name before the digit that is appended to it, 0 to 2.
        const char *base;
        // Type text after the digit, with its leading space.
        const char *tail;
    } groups[] = {
        {5, "KTZRPNSwitchObmCurrent", " INT default 0"},
        {8, "KTZRPNSwitchOilTemperature", " INT default 0"},
        {11, "KTZRPNSwitchShkafTemperature", " INT default 0"},
        {14, "KTZRPNSwitchCommResource", " FLOAT default 0"},
        {17, "KTZRPNSwitchRpnNumber", " INT default 0"},
        {20, "KTZRPNSwitchMechResource", " FLOAT default 0"},
        {23, "KTZRPNSwitchSwNumberStr", " MEMO"},
        {26, "KTZRPNSwitchSwFullNumber", " INT default 0"},
        {29, "KTZRPNSwitchCurrent", " FLOAT default 0"},
        {32, "KTZRPNSwitchMoment", " FLOAT default 0"},
        {35, "KTZRPNSwitchTime", " FLOAT default 0"},
    };
    // For example the group starting at 14 must give defs[14] = "KTZRPNSwitchCommResource0 FLOAT
    // default 0" up to defs[16] with the digit 2; together the groups cover indices 5 to 37 with
    // no gap.
    for (const auto &g : groups)
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(defs[g.first + d], QString(g.base) + QString::number(d) + g.tail);
    // The two single temperature columns sit between the leading record columns and the first
    // group.
    EXPECT_EQ(defs[3], "KTZRPNSwitchBlockTemperature INT default 0");
    EXPECT_EQ(defs[4], "KTZRPNSwitchAirTemperature INT default 0");
}

// The mode text must match exactly, case and trailing space included, and an unknown mode gives
// empty text instead of some other layout.
TEST(CreateSQLQuery, OtherModesGiveEmptyText)
{
    for (const char *mode :
        {"", "create recs table", "Create recs table ", "Create table", "Create switches table"})
        EXPECT_TRUE(CreateSQLQuery(mode, "t").isEmpty()) << mode;
}

TEST(DeviceTableNames, SerialAsSigned32BitDecimal)
{
    const auto n = DeviceTableNames::forSerial(12255420);
    EXPECT_EQ(n.RecsArchiveTableName, "ktzrpnrecsarchive12255420");
    EXPECT_EQ(n.EventsArchiveTableName, "ktzrpneventsarchive12255420");
    EXPECT_EQ(n.SwitchRecsArchiveTableName, "ktzrpnswitchrecsarchive12255420");
    EXPECT_EQ(n.OscillogramsTableName, "ktzrpnoscillograms12255420");
    // The serial is printed as a signed 32-bit number, so 0x80000000 becomes -2147483648 and
    // 0xFFFFFFFF becomes -1, both with the minus sign inside the table name.
    EXPECT_EQ(DeviceTableNames::forSerial(0x80000000u).RecsArchiveTableName, "ktzrpnrecsarchive-2147483648");
    EXPECT_EQ(DeviceTableNames::forSerial(0xFFFFFFFFu).OscillogramsTableName, "ktzrpnoscillograms-1");
}

// Default statements read newest first; the events one adds the event number, descending, to order
// records that share a date time.
TEST(JournalStatements, DefaultIntervalAndTrendTexts)
{
    EXPECT_EQ(defaultSelectStatement(Journal::Measurements, "ktzrpnrecsarchive5"),
        "select * from \"ktzrpnrecsarchive5\" order by KTZRPNRecordDateTime desc");
    EXPECT_EQ(defaultSelectStatement(Journal::Events, "ktzrpneventsarchive5"),
        "select * from \"ktzrpneventsarchive5\" order by KTZRPNRecordEventDateTime desc,"
        "KTZRPNRecordEventNumber desc");
    EXPECT_EQ(defaultSelectStatement(Journal::Switchings, "s"),
        "select * from \"s\" order by KTZRPNSwitchRecordDateTime desc");
    EXPECT_EQ(defaultSelectStatement(Journal::Oscillograms, "o"),
        "select * from \"o\" order by KTZRPNOscDateTime desc");
    // The interval statement bounds the date time on both ends, inclusively, by the named
    // parameters :Time0 and :Time1.
    EXPECT_EQ(intervalSelectStatement(Journal::Switchings, "s"),
        "select * from \"s\" where KTZRPNSwitchRecordDateTime>=:Time0 and "
        "KTZRPNSwitchRecordDateTime<=:Time1 order by KTZRPNSwitchRecordDateTime desc");
    // The interval condition is the text the interval statement inserts, and the default statement
    // leaves it out.
    EXPECT_TRUE(intervalSelectStatement(Journal::Events, "e").contains(intervalCondition(Journal::Events)));
    EXPECT_FALSE(defaultSelectStatement(Journal::Events, "e").contains(intervalCondition(Journal::Events)));
    // The trend text puts the condition in parentheses and has two spaces before order by; the
    // comparison is exact, so that spacing is part of the expected result.
    EXPECT_EQ(trendSelectStatement(Journal::Measurements, "m"),
        "select * from \"m\" where (KTZRPNRecordDateTime>=:Time0 and KTZRPNRecordDateTime<=:Time1)  "
        "order by KTZRPNRecordDateTime desc");
    // The storing read orders events by number alone, with no date.
    EXPECT_EQ(storingSelectStatement(Journal::Events, "e"),
        "select * from \"e\" order by KTZRPNRecordEventNumber desc");
    // The export read orders events by date alone, without the number as a second key.
    EXPECT_EQ(exportSelectStatement(Journal::Events, "e"),
        "select * from \"e\" order by KTZRPNRecordEventDateTime desc");
    // An embedded double quote is doubled and the whole name is wrapped in double quotes.
    EXPECT_EQ(quoteIdentifier("a\"b"), "\"a\"\"b\"");
}

// buildFilter takes the allowed columns and up to two conditions of column, sign and value text,
// joined by a join word.
TEST(SqlFilter, BuildsBoundConditionsFromTheWhitelist)
{
    const QStringList allowed {"KTZRPNBlockTemperature", "KTZRPNObmCurrent0"};
    auto r = buildFilter(allowed, "KTZRPNBlockTemperature", "=", "1", "and", "KTZRPNObmCurrent0", ">", "5");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Columns are quoted and values become placeholders named from the prefix given to whereText
    // plus the term index, so value text never enters the SQL.
    EXPECT_EQ(
        r.filter.whereText("f"), "(\"KTZRPNBlockTemperature\" = :f0) and (\"KTZRPNObmCurrent0\" > :f1)");
    // Integer texts become qlonglong values, in term order.
    EXPECT_EQ(r.filter.values(), (QVariantList {qlonglong(1), qlonglong(5)}));

    // A comma works as the decimal separator: "-2,5" gives the double -2.5.
    r = buildFilter(allowed, "KTZRPNBlockTemperature", "<=", "-2,5");
    ASSERT_TRUE(r.ok);
    // With no second condition only one term is built.
    EXPECT_EQ(r.filter.terms.size(), 1);
    EXPECT_EQ(r.filter.values(), (QVariantList {-2.5}));
    // The join text is trimmed and lowercased: " OR " is stored as "or"; a dot decimal such as
    // "3.25" is accepted too.
    EXPECT_EQ(buildFilter(allowed, "KTZRPNObmCurrent0", "<>", "3.25", " OR ", "KTZRPNObmCurrent0", "=", "1")
                  .filter.join,
        "or");
}

TEST(SqlFilter, RefusesAnythingOutsideTheWhitelists)
{
    const QStringList allowed {"KTZRPNBlockTemperature"};
    struct Case {
        const char *c1, *s1, *v1, *join, *c2, *s2, *v2;
    };
    // Each case breaks one rule: the column must equal an allowed name, the sign must be an exact
    // comparison, the value must parse as a number, the join must be a join word alone, and a join
    // needs a full second condition.
    const Case refused[] = {
        {"", "=", "1", "", "", "", ""},                               // empty column
        {"KTZRPNBlockTemperature=1 or 1", "=", "1", "", "", "", ""},  // column text
        {"KTZRPNAirTemperature", "=", "1", "", "", "", ""},           // not offered
        {"KTZRPNBlockTemperature", "==", "1", "", "", "", ""},        // sign
        {"KTZRPNBlockTemperature", "= 1 or 1 =", "1", "", "", "", ""},
        {"KTZRPNBlockTemperature", "=", "1) or (1=1", "", "", "", ""},  // value
        {"KTZRPNBlockTemperature", "=", "'a'", "", "", "", ""},
        {"KTZRPNBlockTemperature", "=", "", "", "", "", ""},
        {"KTZRPNBlockTemperature", "=", "1", "or 1=1; drop table x; --", "KTZRPNBlockTemperature", "=", "1"},
        {"KTZRPNBlockTemperature", "=", "1", "and", "", "", ""},  // second condition missing
        {"KTZRPNBlockTemperature", "=", "1", "and", "KTZRPNBlockTemperature", "=", "x"},
    };
    for (const Case &c : refused) {
        const auto r = buildFilter(allowed, c.c1, c.s1, c.v1, c.join, c.c2, c.s2, c.v2);
        EXPECT_FALSE(r.ok) << c.c1 << " " << c.s1 << " " << c.v1 << " " << c.join;
        EXPECT_FALSE(r.error.isEmpty());
        // A refusal keeps no terms, not even those of a valid first condition.
        EXPECT_TRUE(r.filter.isEmpty());
    }
}

TEST(SwitchCounters, ItemsBetweenSemicolons)
{
    // Items are counted from 1, and only those ended by a semicolon count.
    EXPECT_EQ(switchCounterItem("3;0;12;", 1), 3);
    EXPECT_EQ(switchCounterItem("3;0;12;", 2), 0);
    EXPECT_EQ(switchCounterItem("3;0;12;", 3), 12);
    EXPECT_EQ(switchCounterItem("3;0;12;", 4), 0);
    // "12" has no closing semicolon, so item 3 is 0.
    EXPECT_EQ(switchCounterItem("3;0;12", 3), 0);   // not terminated
    EXPECT_EQ(switchCounterItem("3;x;12;", 2), 0);  // not an integer
    // An item that is not an integer reads as 0 and does not shift the items after it.
    EXPECT_EQ(switchCounterItem("3;x;12;", 3), 12);
    EXPECT_EQ(switchCounterItem("", 1), 0);
    // 51 items of 10, 20 and so on are built; only the first and the 50th are checked.
    QString fifty;
    for (int k = 1; k <= 51; ++k) fifty += QString::number(k * 10) + ";";
    const auto all = switchCounters(fifty);
    EXPECT_EQ(all[0], 10);
    // The 50th item, 50 × 10 = 500, sits at index 49: switchCounters indexes from 0 while
    // switchCounterItem counts from 1.
    EXPECT_EQ(all[49], 500);
    // The name is made from the counter number and a second index from 0 to 2.
    EXPECT_EQ(switchCounterFieldName(1, 0), "KTZRPNSwitchSwNum1Priv0");
    EXPECT_EQ(switchCounterFieldName(50, 2), "KTZRPNSwitchSwNum50Priv2");
}
