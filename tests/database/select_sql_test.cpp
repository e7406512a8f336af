// The statements a data set composes, run on a real database file: which statements are
// keyed, which placeholders they carry, and that filter, sort and locate texts select the
// rows they should.
#include "db_fixture.h"

#include "database/sqlite_statement.h"
#include "schema/select_sql.h"

namespace {

// A filter with one term and the join left at its default.
SqlFilter filter(const QString &column, const QString &sign, const QVariant &value)
{
    SqlFilter f;
    f.terms << FilterTerm {column, sign, value};
    return f;
}

// The table name contains a hyphen, so every composed statement has to quote it to run at all.
class SelectSqlOnFile : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Columns have no constraints, so the inserts below may leave any of them null.
        ASSERT_TRUE(db.execute("create table \"T-1\" (N INT, V FLOAT, S VARCHAR(120))"));
        // Row ids 1..6 with N descending, V = N % 3, one null S.
        ASSERT_TRUE(db.execute("insert into \"T-1\" values (60, 0, 'a'), (50, 2, 'b'), (40, 1, 'c'),"
                               " (30, 0, null), (20, 2, 'e'), (10, 1, 'f')"));
    }

    // The first column of every row of sql, with the named values bound.
    QVector<qint64> firstColumn(const SelectSql &s, const QString &sql, const QVariantMap &extra = {})
    {
        // Prepares sql on the fixture's open database, asks s for the values of every placeholder
        // it finds, binds them by name and collects column 0 of each row; it uses EXPECT, so a
        // failure still returns the rows read so far.
        SqliteStatement q(db.nativeHandle());
        EXPECT_TRUE(q.prepare(sql)) << q.error().toStdString() << " in " << sql.toStdString();
        QVector<std::pair<QString, QVariant>> values;
        QString error;
        // No plain parameters are passed, so each value must come from the filter or from extra.
        EXPECT_TRUE(s.parameterValues(sql, {}, extra, values, error)) << error.toStdString();
        for (const auto &[name, value] : values) EXPECT_TRUE(q.bind(name, value)) << q.error().toStdString();
        QVector<qint64> out;
        while (q.next()) out << q.int64(0);
        EXPECT_TRUE(q.error().isEmpty()) << q.error().toStdString();
        return out;
    }
};

}  // namespace

// Only a select of all columns from one table, optionally with where and order by, is keyed; its
// table is returned as written, quotes included.
TEST(SelectSql, KeyedStatementsAndTheirTable)
{
    struct Case {
        const char *statement;
        bool keyed;
        const char *table;
    };
    const Case cases[] = {
        {"select * from T", true, "T"},
        {"  SELECT  *  FROM  t_2  ", true, "t_2"},
        {"select * from \"ArchiveData-12\" where A > :Time0 order by A desc", true, "\"ArchiveData-12\""},
        {"select * from \"a\"\"b\" order by X", true, "\"a\"\"b\""},
        {"select * from T\nwhere A = 1", true, "T"},
        {"select A from T", false, ""},
        {"select * from T, U where T.A = U.A", false, ""},
        {"select * from T join U on 1", false, ""},
        {"select * from T limit 5", false, ""},
        {"delete from T", false, ""},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        const SelectSql s(c.statement);
        EXPECT_EQ(s.isKeyed(), c.keyed) << c.statement;
        EXPECT_EQ(s.table(), QString(c.table)) << c.statement;
        // The statement text is kept unchanged, surrounding spaces included.
        EXPECT_EQ(s.statement(), QString(c.statement));
    }
}

// A placeholder is a colon followed by a letter or underscore and then name characters; colons
// inside single-quoted strings, where a doubled quote does not end the string, and inside
// double-quoted names are skipped.
TEST(SelectSql, PlaceholdersOutsideQuotesOnceEachInOrder)
{
    struct Case {
        const char *sql;
        QStringList names;
    };
    const Case cases[] = {
        {"select * from T where A >= :Time0 and A <= :Time1", {"Time0", "Time1"}},
        {"select * from T where A = :Time1 or B = :Time0 or C = :Time1", {"Time1", "Time0"}},
        {"select * from T where S = ':Time0' and \"a:b\" = :x", {"x"}},
        {"select * from T where S = 'it''s :no' and N = :_n1", {"_n1"}},
        {"select a::int from T", {}},
        {"select * from T where A=:a1b", {"a1b"}},
        {"select * from T where A = :9", {}},
    };
    // Each name is listed once, in order of first use: Time1 comes before Time0 in the second
    // case.
    for (const Case &c : cases) EXPECT_EQ(SelectSql::placeholders(c.sql), c.names) << c.sql;
}

TEST(SelectSql, ParameterValuesComeFromFilterExtraThenParams)
{
    SelectSql s("select * from T where A = :p");
    // The filter's value 7 is bound to the placeholder made from kFilterPrefix and the term index
    // 0.
    s.setFilter(filter("N", ">", 7));
    const QString sql = s.rowIds(false) + " and B = :" + SelectSql::kLocateParam;
    QVector<std::pair<QString, QVariant>> values;
    QString error;
    // The locate parameter comes both in params (2) and in extra (3); extra wins, so the result
    // holds 3.
    ASSERT_TRUE(s.parameterValues(
        sql, {{"p", 1}, {SelectSql::kLocateParam, 2}}, {{SelectSql::kLocateParam, 3}}, values, error));
    // The values follow the order of the placeholders in sql: p, then the filter value, then the
    // locate value.
    const QVector<std::pair<QString, QVariant>> expected {
        {"p", 1}, {SelectSql::kFilterPrefix + "0", 7}, {SelectSql::kLocateParam, 3}};
    EXPECT_EQ(values, expected);

    // Without a value for p the call fails, and the error names p.
    EXPECT_FALSE(s.parameterValues(sql, {}, {}, values, error));
    EXPECT_EQ(error, "Не задано значение параметра p.");
}

// Rows by id: N is 60 to 10 for row ids 1 to 6, and V = N % 3 gives 0, 2, 1, 0, 2, 1.
TEST_F(SelectSqlOnFile, RowIdsFollowStatementFilterAndSort)
{
    struct Case {
        const char *what;
        const char *statement;
        SqlFilter filter;
        QString sortField;
        Qt::SortOrder order;
        QVector<qint64> ids;
    };
    // The filter is ANDed with the statement's own where: N > 25 keeps rows 1 to 4, V <> 0 of
    // those keeps rows 2 and 3.
    const Case cases[] = {
        {"as stored", "select * from \"T-1\"", {}, "", Qt::AscendingOrder, {1, 2, 3, 4, 5, 6}},
        {"statement order", "select * from \"T-1\" order by N", {}, "", Qt::AscendingOrder,
            {6, 5, 4, 3, 2, 1}},
        {"statement where", "select * from \"T-1\" where V = 0", {}, "", Qt::AscendingOrder, {1, 4}},
        {"filter", "select * from \"T-1\" order by N", filter("V", "=", 2), "", Qt::AscendingOrder, {5, 2}},
        {"filter and statement where", "select * from \"T-1\" where N > 25", filter("V", "<>", 0), "",
            Qt::AscendingOrder, {2, 3}},
        {"sort replaces statement order", "select * from \"T-1\" order by N", {}, "N", Qt::DescendingOrder,
            {1, 2, 3, 4, 5, 6}},
        {"sort with nulls first", "select * from \"T-1\"", {}, "S", Qt::AscendingOrder, {4, 1, 2, 3, 5, 6}},
        {"sort on a filter", "select * from \"T-1\"", filter("N", "<=", 40), "N", Qt::AscendingOrder,
            {6, 5, 4, 3}},
        {"equal values by row id, in the sort's direction", "select * from \"T-1\" order by N", {}, "V",
            Qt::DescendingOrder, {5, 2, 6, 3, 4, 1}},
    };
    for (const Case &c : cases) {
        SelectSql s(c.statement);
        ASSERT_TRUE(s.isKeyed()) << c.what;
        s.setFilter(c.filter);
        s.setSort(c.sortField, c.order);
        EXPECT_EQ(s.isFiltered(), !c.filter.isEmpty()) << c.what;
        // The flag makes rowIds apply the sort; without a sort the statement's own order stays.
        EXPECT_EQ(firstColumn(s, s.rowIds(!c.sortField.isEmpty())), c.ids) << c.what;
        // The first ones alone, and the count, agree with the whole reading.
        EXPECT_EQ(firstColumn(s, s.rowIds(!c.sortField.isEmpty(), 3)), c.ids.mid(0, 3)) << c.what;
        // count returns one row whose value is the number of selected rows.
        EXPECT_EQ(firstColumn(s, s.count()), (QVector<qint64> {c.ids.size()})) << c.what;
        // The ids with the columns come in the same order.
        EXPECT_EQ(firstColumn(s, s.columns({"N", "V"}, !c.sortField.isEmpty())), c.ids) << c.what;
        // rowsWithIds is checked only when no sort is set.
        if (c.sortField.isEmpty()) {
            EXPECT_EQ(firstColumn(s, s.rowsWithIds()), c.ids) << c.what;
        }
    }
    // A sort orders the rows a statement's limit picked, no others.
    for (const char *limit : {" limit 4", " LIMIT 4 OFFSET 0"}) {
        // The limit picks N 10 to 40, rows 6, 5, 4 and 3; sorting those by V ascending with ties
        // by row id gives 4 (V 0), 3 and 6 (V 1), then 5 (V 2).
        SelectSql limited(QStringLiteral("select * from \"T-1\" order by N") + limit);
        limited.setSort("V", Qt::AscendingOrder);
        EXPECT_EQ(firstColumn(limited, limited.rowIds(true)), (QVector<qint64> {4, 3, 6, 5})) << limit;
    }
}

TEST_F(SelectSqlOnFile, LocateRowsByIdsAndWholeReads)
{
    SelectSql s("select * from \"T-1\" where N < 55");
    // locate returns the ids of rows whose named column equals the locate parameter, within the
    // statement's where: N < 55 drops row 1, and V = 1 gives rows 3 and 6.
    EXPECT_EQ(firstColumn(s, s.locate("V"), {{SelectSql::kLocateParam, 1}}), (QVector<qint64> {3, 6}));
    EXPECT_TRUE(
        firstColumn(s, s.locate("N"), {{SelectSql::kLocateParam, 60}}).isEmpty());  // outside the where
    // After the filter N > 35 only rows 2 and 3 remain, and only row 3 has V = 1.
    s.setFilter(filter("N", ">", 35));
    EXPECT_EQ(firstColumn(s, s.locate("V"), {{SelectSql::kLocateParam, 1}}), (QVector<qint64> {3}));

    // Rows by id: any order, missing ids left out.
    SqliteStatement q(db.nativeHandle());
    // rowsByIds(3) takes three positional ids and returns the row id followed by the table's
    // columns, so column 1 here is N.
    ASSERT_TRUE(q.prepare(s.rowsByIds(3)));
    const qlonglong ids[] = {5, 99, 2};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(q.bind(i + 1, ids[i]));
    QMap<qint64, qint64> n;
    while (q.next()) n.insert(q.int64(0), q.int64(1));
    EXPECT_EQ(n, (QMap<qint64, qint64> {{2, 50}, {5, 20}}));

    // A statement that is not keyed is read whole through its own text.
    SelectSql whole("select N, S from \"T-1\" where S is not null");
    // A column list makes it unkeyed.
    ASSERT_FALSE(whole.isKeyed());
    whole.setSort("N", Qt::AscendingOrder);
    whole.setFilter(filter("N", "<", 45));
    // whole(true) applies both the filter and the sort: the null S drops N 30, N < 45 keeps 40, 20
    // and 10, and the ascending sort gives 10, 20, 40.
    EXPECT_EQ(firstColumn(whole, whole.whole(true)), (QVector<qint64> {10, 20, 40}));
    EXPECT_EQ(firstColumn(whole, whole.whole(false)).size(), 3);
    SqliteStatement probe(db.nativeHandle());
    // The probe reads no rows but still reports the statement's columns, here N and S.
    ASSERT_TRUE(probe.prepare(whole.probe()));
    EXPECT_FALSE(probe.next());
    EXPECT_EQ(probe.columnCount(), 2);
    EXPECT_EQ(probe.columnName(1), "S");
}

TEST_F(SelectSqlOnFile, WritesInsertUpdateAndDeleteByRowId)
{
    const SelectSql s("select * from \"T-1\" order by N");
    SqliteStatement insert(db.nativeHandle());
    // insert takes the listed columns and binds the values by position; with six rows already
    // stored, the new row gets id 7.
    ASSERT_TRUE(insert.prepare(s.insert({"N", "S"})));
    ASSERT_TRUE(insert.run({70, "g"}));
    EXPECT_EQ(insert.lastInsertRowId(), 7);
    ASSERT_TRUE(insert.run({80, QVariant()}));  // the same statement again
    SqliteStatement defaults(db.nativeHandle());
    // An insert with no columns adds a row of defaults, all null here, as row 9.
    ASSERT_TRUE(defaults.prepare(s.insert({})));
    ASSERT_TRUE(defaults.run({}));

    SqliteStatement update(db.nativeHandle());
    ASSERT_TRUE(update.prepare(s.update({"V", "S"})));
    // update binds the column values first and the row id last: V = 2.5 and S = "x" go to row 7.
    ASSERT_TRUE(update.run({2.5, "x", 7}));
    SqliteStatement remove(db.nativeHandle());
    ASSERT_TRUE(remove.prepare(s.deleteRow()));
    ASSERT_TRUE(remove.run({1}));

    SqliteStatement q(db.nativeHandle());
    ASSERT_TRUE(q.prepare("select rowid, N, V, S from \"T-1\" where rowid in (1, 7, 8, 9) order by rowid"));
    QVector<QVariantList> rows;
    while (q.next()) rows << QVariantList {q.value(0), q.value(1), q.value(2), q.value(3)};
    const QVector<QVariantList> expected {
        {qlonglong(7), qlonglong(70), 2.5, "x"},
        {qlonglong(8), qlonglong(80), QVariant(), QVariant()},
        {qlonglong(9), QVariant(), QVariant(), QVariant()},
    };
    EXPECT_EQ(rows, expected);

    // A failed write says why and leaves the statement usable.
    ASSERT_TRUE(db.execute("create table K (A INT NOT NULL PRIMARY KEY)"));
    SqliteStatement key(db.nativeHandle());
    ASSERT_TRUE(key.prepare(SelectSql("select * from K").insert({"A"})));
    ASSERT_TRUE(key.run({1}));
    // A second insert of key 1 breaks the primary key; run fails with an error, and the next run
    // on the same statement still works.
    EXPECT_FALSE(key.run({1}));
    EXPECT_FALSE(key.error().isEmpty());
    EXPECT_TRUE(key.run({2}));
}

TEST_F(SelectSqlOnFile, StatementErrorsAreReported)
{
    // A statement made on a null handle fails to prepare with a fixed message, and next returns
    // false.
    SqliteStatement closed(nullptr);
    EXPECT_FALSE(closed.prepare("select 1"));
    EXPECT_EQ(closed.error(), "База данных не открыта.");
    EXPECT_FALSE(closed.next());

    SqliteStatement bad(db.nativeHandle());
    // A missing table is reported when preparing, and the error names it.
    EXPECT_FALSE(bad.prepare("select * from NoSuchTable"));
    EXPECT_TRUE(bad.error().contains("NoSuchTable")) << bad.error().toStdString();

    SqliteStatement q(db.nativeHandle());
    ASSERT_TRUE(q.prepare("select :a"));
    // Binding a name that the statement does not have fails and sets an error.
    EXPECT_FALSE(q.bind("b", 1));
    EXPECT_FALSE(q.error().isEmpty());

    // Values keep their kind; a text that is no number counts as 0.
    ASSERT_TRUE(q.prepare("select 5, 2.5, 'x', x'0102', null, '3.5'"));
    ASSERT_TRUE(q.next());
    // Each value keeps its SQLite kind: integer as qlonglong, real as double, text as QString,
    // blob as QByteArray and null as an invalid QVariant.
    EXPECT_EQ(q.value(0), QVariant(qlonglong(5)));
    EXPECT_EQ(q.value(1), QVariant(2.5));
    EXPECT_EQ(q.value(2), QVariant(QString("x")));
    EXPECT_EQ(q.value(3), QVariant(QByteArray("\x01\x02")));
    EXPECT_FALSE(q.value(4).isValid());
    // number reads text "3.5" as 3.5 and gives 0 for the text "x", the blob and the null.
    const double numbers[] = {5, 2.5, 0, 0, 0, 3.5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(q.number(i), numbers[i]) << i;
}
