// Storing records into a real database file: numbering, duplicates by time stamp (events: by
// time stamp and code), zero stamps, batches, and a database error mid-way.
#include "common/datetime_days.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "devicedata/decoders.h"
#include "journals/journal_grid_model.h"
#include "journals/journal_store.h"
#include "schema/sql_dialect.h"

#include <QLocale>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "tests/support/db_backends.h"
#include "tests/support/run_locale.h"

#include <gtest/gtest.h>

namespace {

// A parameterised fixture over the database backends. SetUp creates the tables for serial 7 and
// keeps their names for the queries.
class JournalStoreTest : public DbBackendTest
{
protected:
    void SetUp() override
    {
        DbBackendTest::SetUp();
        // If the base setup failed there is no usable database, so no tables are created.
        if (HasFatalFailure()) return;
        const EnsureTablesResult t = ensureDeviceTables(db, 7);
        ASSERT_TRUE(t.ok);
        names = t.names;
    }
    // The block temperature and its negative in oil temperature 2 make each stored row traceable
    // to the record it came from.
    static ArchiveRecord measurement(double when, int block)
    {
        ArchiveRecord r;
        r.DateTime = when;
        r.BlockTemperature = block;
        r.OilTemperature[2] = -block;
        return r;
    }
    QVariant scalar(const QString &sql)
    {
        QSqlQuery q(db.database());
        // Returns the first column of the first row, or an invalid QVariant when the query fails
        // or has no rows. The statement passes through db.sql before it runs.
        return q.exec(db.sql(sql)) && q.next() ? q.value(0) : QVariant();
    }
    QString table(Journal k) const { return quoteIdentifier(names.name(k)); }

    DeviceTableNames names;
    DeviceDataState data;
};

TEST_P(JournalStoreTest, AllZeroStampsStoreOnceAs30December1899)
{
    // The stored value below shows that this stamp is day 0.0.
    const double zero = journalStampDateTime(0, 0, 0, 0, 0, 0, 0);
    data.ArchiveRecords = {measurement(zero, 1), measurement(zero, 2)};
    const JournalStoreResult r =
        storeJournalRecords(db, Journal::Measurements, names.RecsArchiveTableName, data, 1.0);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Both records have the same stamp, so only one row goes in and the other is counted as a
    // duplicate.
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(r.duplicates, 1);
    EXPECT_EQ(scalar("select KTZRPNRecordDateTime from " + table(Journal::Measurements)).toDouble(), 0.0);
    // The later read one went in.
    EXPECT_EQ(scalar("select KTZRPNBlockTemperature from " + table(Journal::Measurements)).toInt(), 2);
    // Day 0 of the day count is shown as 30 December 1899.
    EXPECT_EQ(JournalGridModel::cellText(Journal::Measurements, data, 0, 1),
        runlocale::withDateSeparator("30/12/1899 00:00:00"));
}

TEST_P(JournalStoreTest, NumbersContinueFromTheTableAndKnownStampsAreLeftOut)
{
    // An existing row with number 7, whose stamp equals the second record's stamp.
    ASSERT_TRUE(db.execute("insert into " + table(Journal::Measurements) +
        " (KTZRPNRecordNumber, KTZRPNRecordDateTime) values (7, 45000.25)"));
    // Stored last first, with the duplicate 45000.25 left out: 45000.75 gets number 8 and 45000.5
    // gets number 9.
    data.ArchiveRecords = {measurement(45000.5, 1), measurement(45000.25, 2), measurement(45000.75, 3)};
    const JournalStoreResult r =
        storeJournalRecords(db, Journal::Measurements, names.RecsArchiveTableName, data, 1.0);
    EXPECT_EQ(r.stored, 2);
    EXPECT_EQ(r.duplicates, 1);
    EXPECT_EQ(scalar("select KTZRPNRecordNumber from " + table(Journal::Measurements) +
                  " where KTZRPNRecordDateTime = 45000.75")
                  .toInt(),
        8);
    EXPECT_EQ(scalar("select KTZRPNRecordNumber from " + table(Journal::Measurements) +
                  " where KTZRPNRecordDateTime = 45000.5")
                  .toInt(),
        9);
    // Number 8 belongs to the record with block 3, so its oil temperature 2 is -3.
    EXPECT_EQ(scalar("select KTZRPNOilTemperature2 from " + table(Journal::Measurements) +
                  " where KTZRPNRecordNumber = 8")
                  .toInt(),
        -3);
}

TEST_P(JournalStoreTest, EventsAreTheSameOnlyWithTimeAndCode)
{
    EventRecord a;
    a.DateTime = DateTimeDays::encode(2025, 3, 1, 10, 0, 0, 123);
    a.Code = 5;
    a.Flag = 1;
    a.CodeText = "Пять";
    EventRecord b = a;
    b.Code = 6;
    // c differs from a only in the flag. Since only time and code count, it is a duplicate of a,
    // while b, with code 6, is a new row.
    EventRecord c = a;  // the same event again, gone this time: still the same pair
    c.Flag = 0;
    data.EventRecords = {a, b, c};
    const JournalStoreResult r =
        storeJournalRecords(db, Journal::Events, names.EventsArchiveTableName, data, 1.0);
    EXPECT_EQ(r.stored, 2);
    EXPECT_EQ(r.duplicates, 1);
    EXPECT_EQ(scalar("select KTZRPNRecordEventCodeString from " + table(Journal::Events) +
                  " where KTZRPNRecordEventCode = 5")
                  .toString(),
        "Пять");
    // The time keeps its milliseconds bit for bit.
    EXPECT_EQ(
        scalar("select KTZRPNRecordEventDateTime from " + table(Journal::Events)).toDouble(), a.DateTime);
}

TEST_P(JournalStoreTest, TextsWithControlCharactersComeBackAsStored)
{
    // All texts share one time, and each gets its own code, so none is a duplicate. Each must come
    // back character for character.
    const QStringList texts {"tab\there", "line\nbreak", "cr\rand\r\n", "back\\slash\\", "\\N", "\\.",
        "\\.\nafter", "quotes ' \" ;", "Кириллица\tи\\ещё", "", "  spaces  "};
    for (int i = 0; i < texts.size(); ++i) {
        EventRecord e;
        e.DateTime = 45000.5;
        e.Code = i;
        e.CodeText = texts[i];
        data.EventRecords << e;
    }
    const JournalStoreResult r =
        storeJournalRecords(db, Journal::Events, names.EventsArchiveTableName, data, 1.0);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.stored, texts.size());
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(scalar(QStringLiteral(
                             "select KTZRPNRecordEventCodeString from %1 where KTZRPNRecordEventCode = %2")
                             .arg(table(Journal::Events))
                             .arg(i))
                      .toString(),
            texts[i])
            << i;
}

TEST_P(JournalStoreTest, BatchesReportProgressAndStopWhenAsked)
{
    // Twenty-five records with distinct stamps, stored in batches of 10.
    for (int i = 0; i < 25; ++i) data.ArchiveRecords << measurement(45000 + i, i);
    QList<int> steps;
    JournalStoreResult r = storeJournalRecords(
        db, Journal::Measurements, names.RecsArchiveTableName, data, 1.0, 10, [&](int processed, int total) {
            steps << processed;
            EXPECT_EQ(total, 25);
            // The callback runs after each batch. Returning false at 20 stops the store with 20
            // rows in the table and cancelled set.
            return processed < 20;
        });
    EXPECT_EQ(steps, (QList<int> {10, 20}));
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.stored, 20);
    steps.clear();
    r = storeJournalRecords(
        db, Journal::Measurements, names.RecsArchiveTableName, data, 1.0, 10, [&](int processed, int) {
            steps << processed;
            return true;
        });
    // The second run handles all 25 records again, so the callback sees 10, 20 and 25. Only the
    // last 5 are new; the other 20 are duplicates by stamp.
    EXPECT_EQ(steps, (QList<int> {10, 20, 25}));
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.stored, 5);
    EXPECT_EQ(scalar("select count(*) from " + table(Journal::Measurements)).toInt(), 25);
}

TEST_P(JournalStoreTest, DatabaseErrorKeepsTheRowsBeforeIt)
{
    // A table that refuses one value stands for any error of the database while storing.
    ASSERT_TRUE(db.execute("drop table " + table(Journal::Measurements)));
    // The definition text differs by backend. The replace below only adds the check when this text
    // occurs exactly in the created SQL.
    const QString column =
        onServer() ? "\"KTZRPNBlockTemperature\" bigint default 0" : "KTZRPNBlockTemperature INT default 0";
    ASSERT_TRUE(db.execute(createJournalTable(db.dialect(), Journal::Measurements, names.RecsArchiveTableName)
                               .replace(column, column + " check (KTZRPNBlockTemperature <> 99)")))
        << db.lastError().toStdString();
    // Taken from the end in batches of 10, the batches are 24..15 and then 14..5. The second batch
    // holds record 8, whose value 99 is refused.
    for (int i = 0; i < 25; ++i) data.ArchiveRecords << measurement(45000 + i, i == 8 ? 99 : i);
    const JournalStoreResult r =
        storeJournalRecords(db, Journal::Measurements, names.RecsArchiveTableName, data, 1.0, 10);
    EXPECT_FALSE(r.ok());
    // Records 24 .. 9 went in (stored last first), record 8 failed; a server keeps no part of
    // the failed batch (14 .. 9).
    const int kept = onServer() ? 10 : 16;
    EXPECT_EQ(r.stored, kept);
    EXPECT_EQ(scalar("select count(*) from " + table(Journal::Measurements)).toInt(), kept);
    if (!onServer()) {
        // After the error the SQLite file must still pass its own integrity check.
        EXPECT_EQ(scalar("pragma integrity_check").toString(), "ok");
    }
}

// The file's own limits: SQLite only.
class JournalStoreFileTest : public JournalStoreTest
{ };
// Only the SQLite backend is instantiated here.
INSTANTIATE_TEST_SUITE_P(File, JournalStoreFileTest, ::testing::Values(DbBackend::Sqlite), dbBackendName);

TEST_P(JournalStoreFileTest, AFullDiskCountsOnlyTheRowsCommitted)
{
    // A file that may not grow beyond a few pages stands for a full disk.
    const int pages = scalar("pragma page_count").toInt();
    // The file may grow by only eight pages, which 3000 records in batches of 100 cannot fit into,
    // so the store must fail.
    ASSERT_TRUE(db.execute(QStringLiteral("pragma max_page_count = %1").arg(pages + 8)));
    for (int i = 0; i < 3000; ++i) data.ArchiveRecords << measurement(45000 + i, i % 50);
    const JournalStoreResult r =
        storeJournalRecords(db, Journal::Measurements, names.RecsArchiveTableName, data, 1.0, 100);
    ASSERT_FALSE(r.ok());
    // The reported count must match the rows that are actually in the table.
    EXPECT_EQ(r.stored, scalar("select count(*) from " + table(Journal::Measurements)).toInt());
    EXPECT_EQ(scalar("pragma integrity_check").toString(), "ok");
}

// The server's unique key: a row another writer stored without a new number between two
// batches is left out, and the rest of the batch still goes in.
class JournalStoreServerTest : public JournalStoreTest
{ };
// Only the server backend is instantiated here.
INSTANTIATE_TEST_SUITE_P(Server, JournalStoreServerTest, ::testing::Values(DbBackend::Server), dbBackendName);

TEST_P(JournalStoreServerTest, ARowStoredUnnumberedMeanwhileIsLeftOut)
{
    for (int i = 0; i < 25; ++i) data.ArchiveRecords << measurement(45000 + i, i);
    const JournalStoreResult r = storeJournalRecords(
        db, Journal::Measurements, names.RecsArchiveTableName, data, 1.0, 10, [&](int processed, int) {
            // After the first batch (records 24..15) another writer inserts number 0 at stamp
            // 45010, the stamp of record 10 in the next batch.
            if (processed == 10) {
                EXPECT_TRUE(db.execute("insert into " + table(Journal::Measurements) +
                    " (KTZRPNRecordNumber, KTZRPNRecordDateTime, KTZRPNBlockTemperature) values (0, 45010, "
                    "1000)"));
            }
            return true;
        });
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Record 10 is left out as a duplicate. Records 14..11 and 9..0 still go in, so the table
    // holds 24 stored rows plus the foreign one.
    EXPECT_EQ(r.stored, 24);
    EXPECT_EQ(r.duplicates, 1);
    EXPECT_EQ(scalar("select count(*) from " + table(Journal::Measurements)).toInt(), 25);
    // The foreign row keeps its value of 1000.
    EXPECT_EQ(scalar("select KTZRPNBlockTemperature from " + table(Journal::Measurements) +
                  " where KTZRPNRecordDateTime = 45010")
                  .toInt(),
        1000);
    // Record 9, from the same batch as the conflict, is stored once.
    EXPECT_EQ(
        scalar("select count(*) from " + table(Journal::Measurements) + " where KTZRPNBlockTemperature = 9")
            .toInt(),
        1);
}

TEST_P(JournalStoreTest, SwitchRowsCarryEveryDriveAndTheShortestReals)
{
    SwitchRecord s;
    s.DateTime = 45000.5;
    s.CommResource[1] = 12.34f;
    s.Drives[2].MechResource = 0.01f;
    s.Drives[0].SwitchTime = 5.6f;
    for (int d = 0; d < 3; ++d) {
        // Each tap adds "0;". The expected string below repeats it 50 times, so kTapCount is 50
        // here.
        for (int k = 0; k < kTapCount; ++k) s.Drives[d].SwNumberStr += "0;";
    }
    // This value exceeds the 32-bit signed range and must come back whole as a 64-bit integer.
    s.Drives[1].SwFullNumber = 4000000000u;
    data.SwitchRecords = {s};
    const JournalStoreResult r =
        storeJournalRecords(db, Journal::Switchings, names.SwitchRecsArchiveTableName, data, 1.0);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const QString t = table(Journal::Switchings);
    // The floats must come back as the shortest decimals that give them, for example 12.34 rather
    // than the longer double value of the float.
    EXPECT_EQ(scalar("select KTZRPNSwitchCommResource1 from " + t).toDouble(), 12.34);
    EXPECT_EQ(scalar("select KTZRPNSwitchMechResource2 from " + t).toDouble(), 0.01);
    EXPECT_EQ(scalar("select KTZRPNSwitchTime0 from " + t).toDouble(), 5.6);
    EXPECT_EQ(scalar("select KTZRPNSwitchSwFullNumber1 from " + t).toLongLong(), 4000000000LL);
    EXPECT_EQ(scalar("select KTZRPNSwitchSwNumberStr2 from " + t).toString(), QString("0;").repeated(50));
}

KTZRPN_ON_BOTH_DATABASES(JournalStoreTest);

TEST(JournalGridModelTest, ColumnsTitlesAndFormats)
{
    EXPECT_EQ(JournalGridModel::titles(Journal::Measurements).size(), 13);
    EXPECT_EQ(JournalGridModel::widths(Journal::Measurements).size(), 13);
    EXPECT_EQ(JournalGridModel::titles(Journal::Events),
        (QStringList {"№", "Дата и время", "Признак", "Код", "Расшифровка кода"}));
    const QStringList sw = JournalGridModel::titles(Journal::Switchings);
    // The counter titles run from column 34, "... 1 прив. 1", to column 183, "... 50 прив. 3".
    // That is 3 drives × 50 taps, and 34 + 150 - 1 = 183.
    ASSERT_EQ(sw.size(), 184);
    EXPECT_EQ(JournalGridModel::widths(Journal::Switchings).size(), 184);
    EXPECT_EQ(sw[5], "Ток через обм. ф.B, А");
    EXPECT_EQ(sw[8], "Комм. износ ф.В, %");
    EXPECT_EQ(sw[17], "Длит. перекл. прив. 1, сек");
    EXPECT_EQ(sw[28], "Номер отпайки прив. 3");
    EXPECT_EQ(sw[34], "Число переключений 1 прив. 1");
    EXPECT_EQ(sw[183], "Число переключений 50 прив. 3");

    DeviceDataState d;
    EventRecord e;
    e.DateTime = DateTimeDays::encode(2024, 12, 31, 23, 59, 58, 7);
    e.Code = 12;
    e.CodeText = "Текст";
    for (int flag : {0, 1, 5}) {
        e.Flag = flag;
        d.EventRecords << e;
    }
    // Flags 0 and 1 get a text after the number, while any other flag is shown as the bare number.
    EXPECT_EQ(JournalGridModel::cellText(Journal::Events, d, 0, 2), "0 (ушло)");
    EXPECT_EQ(JournalGridModel::cellText(Journal::Events, d, 1, 2), "1 (пришло)");
    EXPECT_EQ(JournalGridModel::cellText(Journal::Events, d, 2, 2), "5");
    // Column 0 shows the row numbered from 1, so row 2 shows "3".
    EXPECT_EQ(JournalGridModel::cellText(Journal::Events, d, 2, 0), "3");
    EXPECT_EQ(JournalGridModel::cellText(Journal::Events, d, 0, 1),
        runlocale::withDateSeparator("31/12/2024 23:59:58.007"));

    SwitchRecord s;
    s.CommResource[0] = 12.3f;
    s.Drives[1].DriveCurrent = 2.25f;
    s.Drives[2].SwNumber[49] = 77;
    s.Drives[0].SwFullNumber = 4000000000u;
    d.SwitchRecords << s;
    const QLocale l;
    EXPECT_EQ(JournalGridModel::cellText(Journal::Switchings, d, 0, 7), l.toString(12.3));
    // Column 23 holds drive 1's current. The value 2.25 is shown with one decimal, as the locale's
    // 2.3.
    EXPECT_EQ(JournalGridModel::cellText(Journal::Switchings, d, 0, 15 + 8), l.toString(2.3));
    EXPECT_EQ(JournalGridModel::cellText(Journal::Switchings, d, 0, 14), "4000000000");
    // The last column is tap 50 of the third drive, so it shows SwNumber[49] of Drives[2].
    EXPECT_EQ(JournalGridModel::cellText(Journal::Switchings, d, 0, 183), "77");
}

}  // namespace
