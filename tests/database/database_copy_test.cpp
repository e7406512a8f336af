// copyDatabase from an SQLite file into either working database: records arriving at a table
// that holds other records of the controller are numbered after the largest stored, into an
// empty table they keep their numbers; a text with a NUL the file holds arrives cut at the NUL.
#include "tests/support/db_backends.h"

#include "database/database_copy.h"
#include "database/device_tables.h"
#include "database/event_codes.h"
#include "schema/journal_tables.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

constexpr quint32 kShared = 5001;   // the target holds records of it already
constexpr quint32 kNewOnly = 5002;  // only the source holds it
constexpr double kDay = 46000.0;    // record times, in days

class DatabaseCopy : public DbBackendTest
{
protected:
    void SetUp() override
    {
        DbBackendTest::SetUp();
        ASSERT_TRUE(sourceDir.isValid());
        const auto r = source.openWorking(sourceDir.path());
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }

    static QString table(quint32 serial)
    {
        return DeviceTableNames::forSerial(serial).name(Journal::Measurements);
    }

    // Measurement records numbered from `first`, one a minute from `fromMinute`.
    static void addRecords(DatabaseConnection &to, quint32 serial, int first, int fromMinute, int count)
    {
        ASSERT_TRUE(ensureDeviceTables(to, serial).ok);
        QSqlQuery q(to.database());
        ASSERT_TRUE(q.prepare(to.sql(QStringLiteral("insert into %1 (%2, %3) values (?, ?)")
                                         .arg(quoteIdentifier(table(serial)),
                                             journalDescription(Journal::Measurements).recordNumberColumn(),
                                             journalDescription(Journal::Measurements).recordTimeColumn()))))
            << q.lastError().text().toStdString();
        for (int i = 0; i < count; ++i) {
            q.addBindValue(first + i);
            q.addBindValue(kDay + (fromMinute + i) / 1440.0);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }

    // The numbers of a table in the order of its record times.
    QList<int> numbers(quint32 serial)
    {
        QSqlQuery q(db.database());
        QList<int> n;
        EXPECT_TRUE(q.exec(db.sql(QStringLiteral("select %1 from %2 order by %3")
                                      .arg(journalDescription(Journal::Measurements).recordNumberColumn(),
                                          quoteIdentifier(table(serial)),
                                          journalDescription(Journal::Measurements).recordTimeColumn()))))
            << q.lastError().text().toStdString();
        while (q.next()) n << q.value(0).toInt();
        return n;
    }

    static QList<int> range(int from, int to)
    {
        QList<int> r;
        for (int i = from; i <= to; ++i) r << i;
        return r;
    }

    QTemporaryDir sourceDir;
    DatabaseConnection source;  // an SQLite file
};

}  // namespace

TEST_P(DatabaseCopy, RecordsJoiningStoredOnesAreNumberedAfterThemAndAnEmptyTableKeepsTheSources)
{
    // Target: 36 records numbered 1..36. Source: 36 others numbered 1..36, the first 4 at
    // times the target holds, and a controller the target has no table of, numbered 5..9.
    addRecords(db, kShared, 1, 0, 36);
    addRecords(source, kShared, 1, 32, 36);
    addRecords(source, kNewOnly, 5, 0, 5);

    const DatabaseCopyResult r = copyDatabase(source, db);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The 32 new ones after the stored, in the source's order; the 4 held are left out.
    EXPECT_EQ(numbers(kShared), range(1, 68));
    EXPECT_EQ(numbers(kNewOnly), range(5, 9));

    // Again: nothing twice, no number moved.
    ASSERT_TRUE(copyDatabase(source, db).ok);
    EXPECT_EQ(numbers(kShared), range(1, 68));
    EXPECT_EQ(numbers(kNewOnly), range(5, 9));
}

// A file imported before NUL texts were refused: the copy succeeds on both databases alike,
// with the text as far as its NUL.
TEST_P(DatabaseCopy, AnEventTextWithANulArrivesCutAtTheNul)
{
    QSqlQuery q(source.database());
    ASSERT_TRUE(q.prepare("insert into ktzvkeventcodes (VIVEDIntCode, VIVEDStrCode) values (?, ?)"));
    for (const auto &row : {qMakePair(7, QString::fromUtf8("Отказ\0мусор", sizeof "Отказ\0мусор" - 1)),
             qMakePair(8, QString("Целый текст"))}) {
        q.addBindValue(row.first);
        q.addBindValue(row.second);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    ASSERT_EQ(loadEventCodes(source).value(7).size(), 11);  // SQLite keeps it whole

    const DatabaseCopyResult r = copyDatabase(source, db);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const auto codes = loadEventCodes(db);
    EXPECT_EQ(codes.value(7), QString("Отказ"));
    EXPECT_EQ(codes.value(8), QString("Целый текст"));
}

KTZRPN_ON_BOTH_DATABASES(DatabaseCopy);
