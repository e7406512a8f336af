/*
 * Tests for DataSet, DataSetModel, SelectSql, SqlStatement and RowIdReader. DataSets runs on both
 * backends through KTZRPN_ON_BOTH_DATABASES, and DataSetsOnServer runs on the server only. SetUp
 * creates the device tables for serial 12255420 and keeps their names in `names`. fillMeasurements
 * and addMeasurement then write archive rows whose numbers, times and temperatures the tests work
 * back from. The tests open a DataSet on a statement and then navigate, edit, filter or sort it.
 * They check the result through the data set, a DataSetModel attached to it, or SQL on the same
 * connection. Several tests follow rows being read lazily in pages, with row ids past the first
 * batch read later.
 */
#include "tests/support/db_backends.h"

#include "common/datetime_days.h"
#include "database/data_set.h"
#include "database/data_set_model.h"
#include "database/device_tables.h"
#include "database/row_id_reader.h"
#include "database/sql_statement.h"
#include "schema/select_sql.h"
#include "schema/switch_counters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {

class DataSets : public DbBackendTest
{
protected:
    // The base SetUp may end on a fatal failure. An ASSERT there returns only from that function,
    // so the check here stops this SetUp too.
    void SetUp() override
    {
        DbBackendTest::SetUp();
        if (HasFatalFailure()) return;
        // Creates the per-device tables for this serial. `names` holds the table names every test
        // uses.
        const auto r = ensureDeviceTables(db, 12255420u);
        ASSERT_TRUE(r.ok);
        names = r.names;
    }

    // Measurement rows numbered 1..n, one hour apart from day 45000, temperatures i % 50.
    void fillMeasurements(int n)
    {
        // All n inserts go into one transaction, so they make one commit rather than one per row.
        ASSERT_TRUE(db.database().transaction());
        QSqlQuery q(db.database());
        // One prepared insert is reused, with four positional values bound per row.
        ASSERT_TRUE(q.prepare(db.sql("insert into " + quoteIdentifier(names.RecsArchiveTableName) +
            " (KTZRPNRecordNumber, KTZRPNRecordDateTime, KTZRPNBlockTemperature,"
            " KTZRPNObmCurrent0) values (?, ?, ?, ?)")));
        for (int i = 1; i <= n; ++i) {
            q.addBindValue(i);
            // Record i is i/24 days past day 45000, one hour per record. Record 24 is exactly
            // 45001.0.
            q.addBindValue(45000.0 + i / 24.0);
            // Temperature i % 50 and current i % 7. Record 28 has temperature 28 and current 0.
            q.addBindValue(i % 50);
            q.addBindValue(i % 7);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        ASSERT_TRUE(db.database().commit());
    }

    void addMeasurement(int number, double time)
    {
        QSqlQuery q(db.database());
        // The time is written with six decimals in fixed notation. Only the number and the time
        // are set; the other columns are left unset.
        ASSERT_TRUE(q.exec(
            db.sql(QStringLiteral("insert into %1 (KTZRPNRecordNumber, KTZRPNRecordDateTime) values (%2, %3)")
                       .arg(quoteIdentifier(names.RecsArchiveTableName))
                       .arg(number)
                       .arg(time, 0, 'f', 6))))
            << q.lastError().text().toStdString();
    }

    // The default statement for the measurements journal. The tests show it orders the newest
    // record first.
    QString measurements() const
    {
        return defaultSelectStatement(Journal::Measurements, names.RecsArchiveTableName);
    }

    DeviceTableNames names;
};

}  // namespace

TEST_P(DataSets, DefaultStatementNavigatesNewestFirst)
{
    fillMeasurements(5);
    DataSet ds(db);
    ds.setStatement(measurements());
    ASSERT_TRUE(ds.open()) << ds.lastError().toStdString();
    EXPECT_TRUE(ds.isEditable());
    EXPECT_EQ(ds.recordCount(), 5);
    // recNo() counts from 1, and row 1 holds record 5, the newest.
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.fieldInt("KTZRPNRecordNumber"), 5);
    QList<int> numbers;
    for (ds.first(); !ds.eof(); ds.next()) numbers << ds.fieldInt("KTZRPNRecordNumber");
    EXPECT_EQ(numbers, (QList<int> {5, 4, 3, 2, 1}));
    EXPECT_TRUE(ds.last());
    EXPECT_EQ(ds.recNo(), 5);
    EXPECT_EQ(ds.fieldInt("KTZRPNRecordNumber"), 1);
    // Record number 2 holds record 4.
    EXPECT_TRUE(ds.setRecNo(2));
    EXPECT_EQ(ds.fieldInt("KTZRPNRecordNumber"), 4);
    // Record number 6 is past the five rows and is refused.
    EXPECT_FALSE(ds.setRecNo(6));
    // An unknown field gives an invalid QVariant.
    EXPECT_EQ(ds.fieldValue("NoSuchField"), QVariant());
}

TEST_P(DataSets, EmptyTableAndClosedStates)
{
    DataSet ds(db);
    // Open fails while no statement is set.
    EXPECT_FALSE(ds.open());  // no statement
    ds.setStatement(measurements());
    ASSERT_TRUE(ds.open());
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_TRUE(ds.eof());
    // recNo() is 0 on an empty result, and fieldInt() is 0.
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_EQ(ds.fieldInt("KTZRPNRecordNumber"), 0);
    ds.close();
    EXPECT_FALSE(ds.isOpen());
    ds.setStatement("select * from \"no_such_table\"");
    EXPECT_FALSE(ds.open());
    EXPECT_FALSE(ds.lastError().isEmpty());
}

TEST_P(DataSets, IntervalParameters)
{
    fillMeasurements(48);  // two days
    DataSet ds(db);
    ds.setStatement(intervalSelectStatement(Journal::Measurements, names.RecsArchiveTableName));
    // The interval statement needs Time0 and Time1 bound before it opens.
    EXPECT_FALSE(ds.open());  // parameters not set
    // The bounds are computed the same way as the inserted times, so records 10 through 20 match
    // exactly. That gives 11 rows, with record 20 first.
    ds.setParam("Time0", 45000.0 + 10 / 24.0);
    ds.setParam("Time1", 45000.0 + 20 / 24.0);
    ASSERT_TRUE(ds.open()) << ds.lastError().toStdString();
    EXPECT_EQ(ds.recordCount(), 11);
    EXPECT_EQ(ds.fieldInt("KTZRPNRecordNumber"), 20);
    ds.close();
    ds.setParam("Time0", 45010.0);  // start after end: nothing
    ASSERT_TRUE(ds.open());
    EXPECT_EQ(ds.recordCount(), 0);

    // Trend statement: the same parameters, the interval in brackets.
    DataSet trend(db);
    trend.setStatement(trendSelectStatement(Journal::Measurements, names.RecsArchiveTableName));
    trend.setParam("Time0", 45000.0);
    trend.setParam("Time1", 45001.0);
    ASSERT_TRUE(trend.open()) << trend.lastError().toStdString();
    // The interval includes both ends: records 1..24 lie in (45000, 45001], and record 24 sits
    // exactly on Time1.
    EXPECT_EQ(trend.recordCount(), 24);
    // A new statement forgets the parameters it does not name.
    trend.close();
    trend.setStatement(measurements());
    EXPECT_FALSE(trend.param("Time0").isValid());
}

TEST_P(DataSets, AppendEditPostDeleteAndLocate)
{
    DataSet ds(db);
    // The storing statement reads one table whole, so rows can be appended and edited.
    ds.setStatement(storingSelectStatement(Journal::Measurements, names.RecsArchiveTableName));
    ASSERT_TRUE(ds.open());
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(ds.append());
        ds.setFieldValue("KTZRPNRecordNumber", i);
        ds.setFieldValue("KTZRPNRecordDateTime", 45000.5 + i);
        ds.setFieldValue("KTZRPNRecordSavingDateTime", DateTimeDays::now());
        ds.setFieldValue("KTZRPNBlockTemperature", -5 * i);
        EXPECT_EQ(ds.fieldInt("KTZRPNBlockTemperature"), -5 * i);  // the pending value
        // post() stores the row, grows recordCount(), and leaves the appended row current.
        ASSERT_TRUE(ds.post()) << ds.lastError().toStdString();
        EXPECT_EQ(ds.recordCount(), i);
        EXPECT_EQ(ds.fieldInt("KTZRPNRecordNumber"), i);  // the appended row is current
    }
    EXPECT_FALSE(ds.setFieldValue("KTZRPNRecordNumber", 1));  // not editing

    // 45000.5 + 2 is record 2's time.
    ASSERT_TRUE(ds.locate("KTZRPNRecordDateTime", 45002.5));
    EXPECT_EQ(ds.fieldInt("KTZRPNRecordNumber"), 2);
    ASSERT_TRUE(ds.edit());
    ds.setFieldValue("KTZRPNAirTemperature", 33);
    ASSERT_TRUE(ds.post());
    EXPECT_EQ(ds.fieldInt("KTZRPNAirTemperature"), 33);
    // No row has time 1.0; locate() fails.
    EXPECT_FALSE(ds.locate("KTZRPNRecordDateTime", 1.0));

    // Reopened: in the statement's order, the edit stored.
    ds.close();
    ASSERT_TRUE(ds.open());
    // After reopening, record 3 comes first in the statement's order.
    EXPECT_EQ(ds.fieldInt("KTZRPNRecordNumber"), 3);
    ASSERT_TRUE(ds.locate("KTZRPNRecordNumber", 2));
    EXPECT_EQ(ds.fieldInt("KTZRPNAirTemperature"), 33);
    // The delete is stored, so a reopen still finds 2 rows and no record 2.
    ASSERT_TRUE(ds.deleteRecord());
    EXPECT_EQ(ds.recordCount(), 2);
    ds.close();
    ASSERT_TRUE(ds.open());
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_FALSE(ds.locate("KTZRPNRecordNumber", 2));

    // Moving away from a changed record stores it.
    ASSERT_TRUE(ds.first());
    // The edit is not posted explicitly.
    ASSERT_TRUE(ds.edit());
    ds.setFieldValue("KTZRPNObmCurrent2", 77);
    ds.last();
    ds.first();
    // Moving with last() and then first() stored the pending value 77.
    EXPECT_EQ(ds.fieldInt("KTZRPNObmCurrent2"), 77);
}

TEST_P(DataSets, ConfigurationRowFoundBySerialNumber)
{
    // The configuration tables: located by a REAL serial number given as an integer.
    DataSet table(db);
    table.setStatement("select * from ktzvkcontrolconfigparameters");
    ASSERT_TRUE(table.open());
    // The table is still empty.
    EXPECT_FALSE(table.locate("VIVEDDeviceSerialNumber", 12255420));
    for (int i : {3, 7}) {
        ASSERT_TRUE(table.append());
        table.setFieldValue("VIVEDRecNumber", i);
        // The serial is stored as a REAL.
        table.setFieldValue("VIVEDDeviceSerialNumber", double(12255420 + i));
        // The value is the double closest to the float 5.04. It is read back as exactly that
        // double.
        table.setFieldValue("KTZRPNWarningValMomentUp0", double(float(5.04)));
        ASSERT_TRUE(table.post());
    }
    // An integer key finds the REAL serial 12255420 + 7, which is row 7.
    ASSERT_TRUE(table.locate("VIVEDDeviceSerialNumber", 12255427));
    EXPECT_EQ(table.fieldInt("VIVEDRecNumber"), 7);
    EXPECT_EQ(table.fieldDouble("KTZRPNWarningValMomentUp0"), double(float(5.04)));
}

TEST_P(DataSets, SortByStoredAndCalculatedColumns)
{
    fillMeasurements(20);
    DataSet ds(db);
    ds.setStatement(measurements());
    // Sorting needs an open data set.
    EXPECT_FALSE(ds.setSort("KTZRPNObmCurrent0", Qt::AscendingOrder));  // closed
    ASSERT_TRUE(ds.open());
    ASSERT_TRUE(ds.setSort("KTZRPNObmCurrent0", Qt::AscendingOrder));
    // sortText() names the field and ASC or DESC.
    EXPECT_EQ(ds.sortText(), "KTZRPNObmCurrent0 ASC");
    int previous = -1;
    for (ds.first(); !ds.eof(); ds.next()) {
        EXPECT_GE(ds.fieldInt("KTZRPNObmCurrent0"), previous);
        previous = ds.fieldInt("KTZRPNObmCurrent0");
    }
    ASSERT_TRUE(ds.setSort("KTZRPNRecordNumber", Qt::DescendingOrder));
    EXPECT_EQ(ds.sortText(), "KTZRPNRecordNumber DESC");
    ds.first();
    EXPECT_EQ(ds.fieldInt("KTZRPNRecordNumber"), 20);
    // An unknown field is refused, and the previous sort stays.
    EXPECT_FALSE(ds.setSort("NoSuchField", Qt::AscendingOrder));
    EXPECT_EQ(ds.sortText(), "KTZRPNRecordNumber DESC");
    // A reopen forgets the sort.
    ds.close();
    ASSERT_TRUE(ds.open());
    EXPECT_TRUE(ds.sortText().isEmpty());

    // Calculated column: "number * 3 mod 10".
    DataSet calc(db);
    calc.setStatement(measurements());
    // The calculated field derives Calc from each row's record number.
    calc.setCalculatedFields({"Calc"}, [](const DataSet &d, const DataSet::Row &row, DataSet::Row &out) {
        // Calc = number * 3 % 10. Records 1..20 give 3, 6, 9, 2, 5, 8, 1, 4, 7, 0 twice, so the
        // largest value is 9.
        out[0] = row[d.fieldIndex("KTZRPNRecordNumber")].toInt() * 3 % 10;
    });
    ASSERT_TRUE(calc.open());
    ASSERT_TRUE(calc.setSort("Calc", Qt::DescendingOrder));
    QList<int> values;
    for (calc.first(); !calc.eof(); calc.next()) values << calc.fieldInt("Calc");
    EXPECT_EQ(values.size(), 20);
    EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
    EXPECT_EQ(values.first(), 9);

    // Filtered, then sorted by the calculated field: only the filtered rows, in order.
    const auto f = buildFilter({"KTZRPNRecordNumber"}, "KTZRPNRecordNumber", "<=", "5");
    ASSERT_TRUE(calc.setFilter(f.filter));
    ASSERT_TRUE(calc.setFiltered(true));
    // The sort applies to the filtered rows only.
    ASSERT_TRUE(calc.setSort("Calc", Qt::AscendingOrder)) << calc.lastError().toStdString();
    QList<int> numbers;
    for (calc.first(); !calc.eof(); calc.next()) numbers << calc.fieldInt("KTZRPNRecordNumber");
    EXPECT_EQ(numbers, (QList<int> {4, 1, 5, 2, 3}));  // calc 2, 3, 5, 6, 9
}

TEST_P(DataSets, FilterIsBoundAndInjectionIsRefused)
{
    fillMeasurements(30);
    const QStringList allowed = journalDescription(Journal::Measurements).columnNames();
    DataSet ds(db);
    ds.setStatement(measurements());
    ASSERT_TRUE(ds.open());

    // Two terms joined by "and". Of records 1..30, temperatures 25..30 pass the first term, and
    // only 28 has current 28 % 7 = 0.
    auto f = buildFilter(allowed, "KTZRPNBlockTemperature", ">=", "25", "and", "KTZRPNObmCurrent0", "=", "0");
    ASSERT_TRUE(f.ok);
    ASSERT_TRUE(ds.setFilter(f.filter));
    EXPECT_EQ(ds.recordCount(), 30);  // not yet switched on
    ASSERT_TRUE(ds.setFiltered(true)) << ds.lastError().toStdString();
    for (ds.first(); !ds.eof(); ds.next()) {
        EXPECT_GE(ds.fieldInt("KTZRPNBlockTemperature"), 25);
        EXPECT_EQ(ds.fieldInt("KTZRPNObmCurrent0"), 0);
    }
    EXPECT_EQ(ds.recordCount(), 1);  // number 28

    // Whatever is typed in the value or the join stays out of the statement.
    const char *values[] = {"1) or (1=1", "1 or 1=1", "0; drop table ktzvkeventcodes; --", "'1'"};
    // Each value that is more than a plain number is refused.
    for (const char *v : values) EXPECT_FALSE(buildFilter(allowed, "KTZRPNBlockTemperature", "=", v).ok) << v;
    // A join word other than a plain and/or is refused.
    EXPECT_FALSE(buildFilter(
        allowed, "KTZRPNBlockTemperature", "=", "1", "or 1=1 or", "KTZRPNBlockTemperature", "=", "1")
                     .ok);
    // A column name not in the allowed list is refused.
    EXPECT_FALSE(buildFilter(allowed, "KTZRPNBlockTemperature) or (1=1", "=", "1").ok);

    // A hand-made filter with a hostile value is bound, not pasted: SQLite compares the text
    // and matches nothing, the server refuses a text where a number belongs.
    SqlFilter hostile;
    hostile.terms << FilterTerm {"KTZRPNBlockTemperature", "=", QString("1) or (1=1")};
    // This filter bypasses buildFilter. On SQLite setFilter() succeeds and matches nothing; on the
    // server it fails.
    const bool applied = ds.setFilter(hostile);
    EXPECT_EQ(applied, !onServer());
    EXPECT_EQ(ds.recordCount(), 0);
    // The table the value names still exists.
    EXPECT_TRUE(db.hasTable("ktzvkeventcodes"));

    // Switching the filter off brings all 30 rows back.
    ASSERT_TRUE(ds.setFiltered(false));
    EXPECT_EQ(ds.recordCount(), 30);
}

TEST_P(DataSets, OtherStatementsAreReadWholeAndReadOnly)
{
    fillMeasurements(4);
    DataSet ds(db);
    // A computed column and a named parameter make this more than one table's plain rows. It is
    // read whole and cannot be edited.
    ds.setStatement("select KTZRPNRecordNumber, KTZRPNBlockTemperature * 2 as Twice from " +
        quoteIdentifier(names.RecsArchiveTableName) + " where KTZRPNRecordNumber > :N order by 1");
    // N = 1 leaves records 2, 3 and 4. Twice is each temperature doubled: 4, 6 and 8.
    ds.setParam("N", 1);
    ASSERT_TRUE(ds.open()) << ds.lastError().toStdString();
    EXPECT_FALSE(ds.isEditable());
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.fieldInt("Twice"), 4);
    EXPECT_FALSE(ds.append());
    // All three rows are cached, since the result is read whole.
    EXPECT_EQ(ds.cachedRowCount(), 3);
    EXPECT_EQ(ds.columnAsDoubles("Twice"), (QVector<double> {4, 6, 8}));

    // A join is not one table's rows either.
    DataSet join(db);
    // ktzvkeventcodes is empty, so the cross join has no rows.
    join.setStatement("select * from " + quoteIdentifier(names.RecsArchiveTableName) +
        " , ktzvkeventcodes order by KTZRPNRecordNumber");
    ASSERT_TRUE(join.open()) << join.lastError().toStdString();
    EXPECT_FALSE(join.isEditable());
    EXPECT_EQ(join.recordCount(), 0);
}

TEST_P(DataSets, ConnectionCloseClosesDataSets)
{
    fillMeasurements(3);
    DataSet ds(db);
    ds.setStatement(measurements());
    ASSERT_TRUE(ds.open());
    // The reopen of the connection closes the data set.
    ASSERT_TRUE(db.reopen().ok);
    EXPECT_FALSE(ds.isOpen());
    ASSERT_TRUE(ds.open());
    EXPECT_EQ(ds.recordCount(), 3);
    // Appends after the reopen use fresh statements.
    ASSERT_TRUE(ds.append());
    ds.setFieldValue("KTZRPNRecordDateTime", 1.0);
    EXPECT_TRUE(ds.post()) << ds.lastError().toStdString();
}

TEST_P(DataSets, LazyModelOverManyRows)
{
    // 100000 rows, enough that only pages of them are read.
    const int n = 100000;
    fillMeasurements(n);
    DataSet ds(db);
    ds.setStatement(measurements());
    ASSERT_TRUE(ds.open());
    EXPECT_EQ(ds.recordCount(), n);
    // Opening reads only row ids; no row values are cached yet.
    EXPECT_EQ(ds.cachedRowCount(), 0);  // nothing read but the row ids
    EXPECT_FALSE(ds.holdsAllRowIds());  // only the first; the rest are read behind

    DataSetModel model;
    // Each column gives a field, a header, a width, a format, a format text, and a number of
    // decimals.
    model.setColumns({{"KTZRPNRecordDateTime", "Дата создания записи", 140, GridColumn::Format::DateTime,
                          "dd.MM.yyyy hh:mm:ss.zzz", 0},
        {"KTZRPNBlockTemperature", "Темп. блока КТЗ-РПН, °С", 100, GridColumn::Format::Plain, {}, 0},
        {"KTZRPNRecordNumber", "№", 60, GridColumn::Format::Plain, {}, 0}});
    model.setDataSet(&ds);
    EXPECT_EQ(model.rowCount(), n);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Темп. блока КТЗ-РПН, °С");
    // Row 0 is the newest record, n.
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QString::number(n));
    // The last row is record 1, whose time is 45000 + 1/24.
    EXPECT_EQ(model.data(model.index(n - 1, 2)).toString(), "1");
    EXPECT_EQ(model.data(model.index(n - 1, 0)).toString(),
        DateTimeDays::format(45000.0 + 1 / 24.0, "dd.MM.yyyy hh:mm:ss.zzz"));
    // Sampling every 997th row reads pages across the whole table. EditRole returns the raw value.
    for (int row = 0; row < n; row += 997)
        EXPECT_EQ(model.data(model.index(row, 2), Qt::EditRole).toInt(), n - row);
    // However many rows are visited, the cache stays within kCachedPages pages.
    EXPECT_LE(ds.cachedRowCount(), DataSet::kPageRows * DataSet::kCachedPages);

    // Sorting through the model keeps the rows lazy.
    model.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(ds.sortText(), "KTZRPNBlockTemperature DESC");
    // 49 is the largest temperature, i % 50.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "49");
    EXPECT_EQ(model.rowCount(), n);
    EXPECT_LE(ds.cachedRowCount(), DataSet::kPageRows);

    // columnAsDoubles returns all n values in the current sort order, from 49 down to 0.
    const QVector<double> temps = ds.columnAsDoubles("KTZRPNBlockTemperature");
    ASSERT_EQ(temps.size(), n);
    EXPECT_EQ(temps.first(), 49);
    EXPECT_EQ(temps.last(), 0);
}

TEST_P(DataSets, RowsByTheirIdsInAnyOrderMissingOnesLeftOut)
{
    // 400 rows.
    fillMeasurements(400);  // on the server, rows in several blocks
    // The SelectSql is built on the measurements statement for this backend's dialect.
    const SelectSql s(measurements(), db.dialect());
    QHash<int, qint64> idOf;  // record number -> row id, as the data set reads them
    {
        SqlStatement q(db);
        // The row id is in column 0 and the record number in column 1, as the loop reads them.
        ASSERT_TRUE(q.prepare(s.columns({"KTZRPNRecordNumber"}, false)));
        while (q.next()) idOf.insert(int(q.int64(1)), q.int64(0));
        ASSERT_TRUE(q.error().isEmpty()) << q.error().toStdString();
    }
    ASSERT_EQ(idOf.size(), 400);
    // Record 7's id now names no row.
    ASSERT_TRUE(db.execute(
        "delete from " + quoteIdentifier(names.RecsArchiveTableName) + " where KTZRPNRecordNumber = 7"));

    // Five ids out of order: that of the deleted record 7, and 1 << 40, which no row has.
    const qint64 asked[] = {idOf[399], idOf[7], idOf[1], qint64(1) << 40, idOf[200]};
    SqlStatement q(db);
    ASSERT_TRUE(q.prepare(s.rowsByIds(5))) << q.error().toStdString();
    // Positional binds count from 1.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(q.bind(i + 1, asked[i]));
    QMap<qint64, int> numbers;
    while (q.next()) {
        int number = 1;
        while (number < q.columnCount() && q.columnName(number) != "KTZRPNRecordNumber") ++number;
        numbers.insert(q.int64(0), q.value(number).toInt());
    }
    ASSERT_TRUE(q.error().isEmpty()) << q.error().toStdString();
    // Only the three existing rows come back, keyed by their ids.
    EXPECT_EQ(numbers, (QMap<qint64, int> {{idOf[1], 1}, {idOf[200], 200}, {idOf[399], 399}}));
}

TEST_P(DataSets, RowIdsPastTheFirstAreReadBehindAndAgreeWithTheCount)
{
    // Three times the first batch, so most ids are read later.
    const int n = 3 * DataSet::kFirstRowIds;
    fillMeasurements(n);
    DataSet ds(db);
    ds.setStatement(measurements());
    ASSERT_TRUE(ds.open());
    const int number = ds.fieldIndex("KTZRPNRecordNumber");
    const int temperature = ds.fieldIndex("KTZRPNBlockTemperature");
    // Each row once, none empty, in the data set's order.
    const auto rowsOnce = [&] {
        QSet<int> numbers;
        for (int row = 0; row < ds.recordCount(); ++row) numbers.insert(ds.value(row, number).toInt());
        return numbers.size() == ds.recordCount() && !numbers.contains(0);
    };

    // Taken over once the window is idle.
    EXPECT_FALSE(ds.holdsAllRowIds());
    QElapsedTimer waited;
    waited.start();
    // Events are processed for up to 10 seconds, so the later read can hand over its ids.
    while (!ds.holdsAllRowIds() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(ds.holdsAllRowIds());
    // The last row is record 1.
    EXPECT_EQ(ds.value(n - 1, number).toInt(), 1);

    // Sorted by a column of equal values, the first ids and the rest make one order; a row
    // written since the count is counted.
    addMeasurement(n + 1, 46000.0);
    ASSERT_TRUE(ds.setSort("KTZRPNBlockTemperature", Qt::AscendingOrder));
    // The sort reads the ids again, the new row included.
    EXPECT_FALSE(ds.holdsAllRowIds());
    EXPECT_EQ(ds.recordCount(), n + 1);
    for (int row = 1; row < n + 1; ++row)
        ASSERT_LE(ds.value(row - 1, temperature).toInt(), ds.value(row, temperature).toInt()) << row;
    EXPECT_TRUE(rowsOnce());

    // A row committed while the rest is read: the data set holds what it counted or the new
    // row as well, each row once, and the grid follows.
    ds.close();
    ASSERT_TRUE(ds.open());
    // Added after the open has counted the rows, before the rest of the ids are read.
    addMeasurement(n + 2, 46001.0);
    DataSetModel model;
    model.setColumns({{"KTZRPNRecordNumber", "№", 60, GridColumn::Format::Plain, {}, 0}});
    model.setDataSet(&ds);
    ds.readAllRowIds();
    QCoreApplication::processEvents();
    // Either count is allowed, depending on whether the later read saw the new row.
    EXPECT_TRUE(ds.recordCount() == n + 1 || ds.recordCount() == n + 2) << ds.recordCount();
    EXPECT_EQ(model.rowCount(), ds.recordCount());
    EXPECT_TRUE(rowsOnce());

    // Rows not committed yet count on this connection.
    ds.close();
    ASSERT_TRUE(db.database().transaction());
    // This row stays uncommitted inside the transaction on `db`.
    addMeasurement(n + 3, 46002.0);
    ASSERT_TRUE(ds.open());
    EXPECT_TRUE(ds.holdsAllRowIds());  // read here: another connection would not see them
    EXPECT_EQ(ds.recordCount(), n + 3);
    // The uncommitted record n + 3 is first and record 1 is last.
    EXPECT_EQ(ds.value(0, number).toInt(), n + 3);
    EXPECT_EQ(ds.value(n + 2, number).toInt(), 1);
    ds.close();
    // The rollback removes record n + 3.
    ASSERT_TRUE(db.database().rollback());
}

TEST_P(DataSets, RowIdReaderReadsOnAConnectionOfItsOwnOrTellsItCouldNot)
{
    // 20000 rows.
    fillMeasurements(20000);
    const SelectSql s(
        intervalSelectStatement(Journal::Measurements, names.RecsArchiveTableName), db.dialect());
    // The interval holds records 10 through 250: 241 rows.
    const RowIdReader::Values values {{"Time0", 45000.0 + 10 / 24.0}, {"Time1", 45000.0 + 250 / 24.0}};
    QVector<qint64> expected;
    {
        SqlStatement q(db);
        ASSERT_TRUE(q.prepare(s.rowIds(false)));
        for (const auto &[name, value] : values) ASSERT_TRUE(q.bind(name, value));
        while (q.next()) expected << q.int64(0);
        ASSERT_EQ(expected.size(), 241);
    }
    // On this database, or on one that is not there.
    const auto reader = [&](bool missing, const QString &sql, const RowIdReader::Values &v) {
        // The completion callback does nothing here.
        const auto done = [] {};
        if (!onServer()) {
            const QString file =
                missing ? path("none.db") : DatabaseConnection::workingDatabasePath(dir.path());
            return std::make_unique<RowIdReader>(file, sql, v, done);
        }
        DatabaseUrl server = db.serverUrl();
        if (missing) server.database += "_none";
        return std::make_unique<RowIdReader>(server, sql, v, done);
    };
    QVector<qint64> ids;
    // wait() returns true and fills ids equal to those read on `db`.
    EXPECT_TRUE(reader(false, s.rowIds(false), values)->wait(ids));
    EXPECT_EQ(ids, expected);
    ids.clear();
    // A missing database makes wait() return false and leaves ids empty.
    EXPECT_FALSE(reader(true, s.rowIds(false), values)->wait(ids));
    EXPECT_TRUE(ids.isEmpty());
    // Stopped while reading: the thread ends, nothing is left open.
    reader(false, SelectSql(measurements(), db.dialect()).rowIds(true), {}).reset();
}

// A file always opens a second time; a server may turn a session away.
class DataSetsOnServer : public DataSets
{ };

// The server refuses new connections to the test database. The data set must then read every id on
// its own connection.
TEST_P(DataSetsOnServer, ASecondSessionTurnedAwayReadsEveryIdHere)
{
    const int n = 3 * DataSet::kFirstRowIds;
    fillMeasurements(n);
    // Turned away by the server, as when it has no connection left.
    QString why;
    PgServer *server = PgServer::shared(&why);
    ASSERT_TRUE(server) << why.toStdString();
    const QString alter =
        "alter database " + quoteIdentifier(db.serverUrl().database) + " allow_connections ";
    // The alter runs through psql on the postgres database.
    ASSERT_TRUE(server->psql("postgres", alter + "false")) << server->error().toStdString();
    DataSet ds(db);
    ds.setStatement(measurements());
    ASSERT_TRUE(ds.open());
    EXPECT_EQ(ds.recordCount(), n);
    ds.readAllRowIds();
    EXPECT_TRUE(ds.holdsAllRowIds());
    EXPECT_TRUE(ds.lastError().isEmpty()) << ds.lastError().toStdString();
    EXPECT_EQ(ds.recordCount(), n);
    EXPECT_EQ(ds.value(n - 1, ds.fieldIndex("KTZRPNRecordNumber")).toInt(), 1);
    // New connections are allowed again.
    EXPECT_TRUE(server->psql("postgres", alter + "true")) << server->error().toStdString();
}

TEST_P(DataSets, SwitchCountersAsCalculatedFields)
{
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.prepare(db.sql("insert into " + quoteIdentifier(names.SwitchRecsArchiveTableName) +
        " (KTZRPNSwitchRecordDateTime, KTZRPNSwitchSwNumberStr0, KTZRPNSwitchSwNumberStr2,"
        " KTZRPNSwitchCurrent0) values (?, ?, ?, ?)")));
    // One switching row. Drive 0 has "3;0;12;", drive 2 has "3;0;12", and drive 1 is left unset.
    for (const QVariant &v : {QVariant(45000.5), QVariant("3;0;12;"), QVariant("3;0;12"), QVariant(1.5)})
        q.addBindValue(v);
    ASSERT_TRUE(q.exec());

    QStringList calcNames;
    for (int d = 0; d < 3; ++d)
        for (int k = 1; k <= kSwitchCounterCount; ++k) calcNames << switchCounterFieldName(k, d);
    DataSet ds(db);
    ds.setStatement(defaultSelectStatement(Journal::Switchings, names.SwitchRecsArchiveTableName));
    ds.setCalculatedFields(calcNames, [](const DataSet &d, const DataSet::Row &row, DataSet::Row &calc) {
        for (int drive = 0; drive < 3; ++drive) {
            const auto c =
                switchCounters(row[d.fieldIndex(QString("KTZRPNSwitchSwNumberStr%1").arg(drive))].toString());
            for (int k = 0; k < kSwitchCounterCount; ++k)
                calc[drive * kSwitchCounterCount + k] = c[size_t(k)];
        }
    });
    ASSERT_TRUE(ds.open());
    // 38 stored columns and 150 calculated ones, for three drives.
    EXPECT_EQ(ds.fieldCount(), 38 + 150);
    EXPECT_TRUE(ds.isCalculated(ds.fieldIndex("KTZRPNSwitchSwNum1Priv0")));
    // Drive 0's "3;0;12;" gives counters 3, 0 and 12, and 0 past them.
    EXPECT_EQ(ds.fieldInt("KTZRPNSwitchSwNum1Priv0"), 3);
    EXPECT_EQ(ds.fieldInt("KTZRPNSwitchSwNum3Priv0"), 12);
    EXPECT_EQ(ds.fieldInt("KTZRPNSwitchSwNum4Priv0"), 0);
    // Drive 2's "3;0;12" has no final semicolon, and its third counter reads 0.
    EXPECT_EQ(ds.fieldInt("KTZRPNSwitchSwNum3Priv2"), 0);
    // Drive 1's unset string gives 0.
    EXPECT_EQ(ds.fieldInt("KTZRPNSwitchSwNum1Priv1"), 0);

    // Display formats follow the locale's decimal separator.
    const GridColumn current {"KTZRPNSwitchCurrent0", "Ток", 80, GridColumn::Format::Fixed, {}, 1};
    // The current default locale is kept so it can be restored at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // With the Russian locale the decimal separator is a comma.
    EXPECT_EQ(DataSetModel::displayText(current, ds.fieldValue("KTZRPNSwitchCurrent0")), "1,5");
    EXPECT_EQ(ds.fieldText("KTZRPNSwitchCurrent0"), "1,5");
    // A text field is shown as stored, unaffected by the locale.
    EXPECT_EQ(ds.fieldText("KTZRPNSwitchSwNumberStr0"), "3;0;12;");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(DataSetModel::displayText(current, ds.fieldValue("KTZRPNSwitchCurrent0")), "1.5");
    EXPECT_EQ(ds.fieldText("KTZRPNSwitchCurrent0"), "1.5");
    // A field the insert left unset shows as "0".
    EXPECT_EQ(ds.fieldText("KTZRPNSwitchRpnNumber1"), "0");
    QLocale::setDefault(saved);
}

TEST_P(DataSets, ColonsInsideTextsAreNoParameters)
{
    ASSERT_TRUE(db.execute("insert into ktzvkeventcodes values (1, 'a:b'), (2, ':Time0')"));
    DataSet ds(db);
    // ':Time0' in quotes is text, not a parameter. Only :Low needs a value.
    ds.setStatement("select * from ktzvkeventcodes where VIVEDStrCode <> ':Time0' and VIVEDIntCode >= :Low");
    ds.setParam("Low", 0);
    ASSERT_TRUE(ds.open()) << ds.lastError().toStdString();
    // Row 2, whose text is ':Time0', is excluded, leaving 'a:b'.
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldString("VIVEDStrCode"), "a:b");
}

TEST_P(DataSets, GridFollowsTheCurrentRowAndEdits)
{
    fillMeasurements(3);
    DataSet ds(db);
    ds.setStatement(measurements());
    ASSERT_TRUE(ds.open());
    DataSetModel model;
    model.setColumns(
        {{"KTZRPNAirTemperature", "Темп. окр. среды, °С", 100, GridColumn::Format::Plain, {}, 0}});
    model.setDataSet(&ds);
    QList<int> rows;
    QObject::connect(&ds, &DataSet::currentRowChanged, [&](int row) { rows << row; });
    int changed = -1;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex &from, const QModelIndex &) { changed = from.row(); });
    ds.next();
    ds.last();
    ds.first();
    // currentRowChanged counts rows from 0: next() gives 1, last() gives 2, first() gives 0.
    EXPECT_EQ(rows, (QList<int> {1, 2, 0}));
    // Record number 2 is model row 1, so the post reports dataChanged from row 1.
    ds.setRecNo(2);
    ASSERT_TRUE(ds.edit());
    ds.setFieldValue("KTZRPNAirTemperature", 21);
    ASSERT_TRUE(ds.post());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "21");

    // Appended and deleted rows reach the grid as such.
    int inserted = -1, removed = -1;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
        [&](const QModelIndex &, int first, int) { inserted = first; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
        [&](const QModelIndex &, int first, int) { removed = first; });
    ASSERT_TRUE(ds.append());
    ds.setFieldValue("KTZRPNRecordDateTime", 1.5);
    ds.setFieldValue("KTZRPNAirTemperature", -7);
    ASSERT_TRUE(ds.post());
    // The appended row arrives as an insert at the end, row 3.
    EXPECT_EQ(inserted, 3);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), "-7");
    ds.setRecNo(1);
    // Record number 1 is row 0.
    ASSERT_TRUE(ds.deleteRecord());
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(model.rowCount(), 3);
    // A data set that goes away leaves an empty grid, not a dangling one.
    {
        DataSet gone(db);
        gone.setStatement(measurements());
        ASSERT_TRUE(gone.open());
        // The model is moved to a data set that will be destroyed when the scope ends.
        model.setDataSet(&gone);
        EXPECT_EQ(model.rowCount(), 3);
    }
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_P(DataSets, ChangesAtPageEdgesKeepEveryRowRight)
{
    // Two full pages plus 40 rows.
    const int n = 2 * DataSet::kPageRows + 40;
    fillMeasurements(n);
    DataSet ds(db);
    ds.setStatement(measurements());  // newest first: row i holds record n - i
    ASSERT_TRUE(ds.open());
    const int number = ds.fieldIndex("KTZRPNRecordNumber");
    const int temperature = ds.fieldIndex("KTZRPNBlockTemperature");
    QVector<std::pair<int, int>> expected;  // (record number, temperature) per row
    for (int i = 0; i < n; ++i) expected.push_back({n - i, (n - i) % 50});
    // Every row is checked against the expected record number and temperature.
    const auto check = [&](const char *after) {
        ASSERT_EQ(ds.recordCount(), expected.size()) << after;
        for (int row = 0; row < expected.size(); ++row) {
            ASSERT_EQ(ds.value(row, number).toInt(), expected[row].first) << after << ", row " << row;
            ASSERT_EQ(ds.value(row, temperature).toInt(), expected[row].second) << after << ", row " << row;
        }
    };
    check("open");  // every page read once

    const int lastOfFirst = DataSet::kPageRows - 1;
    // The last row of page one, the first of page two, and the first of page three.
    for (int row : {lastOfFirst, lastOfFirst + 1, 2 * DataSet::kPageRows}) {
        ASSERT_TRUE(ds.setRecNo(row + 1));
        ASSERT_TRUE(ds.edit());
        ASSERT_TRUE(ds.setFieldValue("KTZRPNBlockTemperature", 900 + row));
        ASSERT_TRUE(ds.post()) << ds.lastError().toStdString();
        expected[row].second = 900 + row;
    }
    check("edits");

    // Deleting the higher row first keeps the lower index valid. expected.remove mirrors each
    // delete.
    for (int row : {lastOfFirst + 1, lastOfFirst, 0}) {  // first of a page, last of a page, the very first
        ASSERT_TRUE(ds.setRecNo(row + 1));
        ASSERT_TRUE(ds.deleteRecord()) << ds.lastError().toStdString();
        expected.remove(row);
    }
    check("deletes");

    ASSERT_TRUE(ds.append());
    ASSERT_TRUE(ds.setFieldValue("KTZRPNRecordNumber", n + 1));
    ASSERT_TRUE(ds.setFieldValue("KTZRPNRecordDateTime", 46000.0));
    ASSERT_TRUE(ds.setFieldValue("KTZRPNBlockTemperature", 7));
    ASSERT_TRUE(ds.post()) << ds.lastError().toStdString();
    expected.push_back({n + 1, 7});
    // The appended row is current and last.
    EXPECT_EQ(ds.recNo(), expected.size());
    check("append");

    // Opened again, the rows come back in the statement's order with the changes stored.
    ds.close();
    ASSERT_TRUE(ds.open());
    // In the statement's order the newest record, n + 1, comes first after the reopen.
    std::pair<int, int> appended = expected.takeLast();
    expected.prepend(appended);
    check("reopen");
}

// Instantiates DataSets for both backends.
KTZRPN_ON_BOTH_DATABASES(DataSets);
// DataSetsOnServer runs on the server backend only.
INSTANTIATE_TEST_SUITE_P(Db, DataSetsOnServer, ::testing::Values(DbBackend::Server), dbBackendName);
