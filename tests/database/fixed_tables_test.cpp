// The names schema/ owns, checked against what the working database holds on both databases,
// and the columns derived from the journal descriptions.
#include "schema/fixed_tables.h"
#include "schema/journal_schema.h"
#include "schema/journal_tables.h"
#include "tests/support/db_backends.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

class FixedTablesTest : public DbBackendTest
{ };

TEST_P(FixedTablesTest, EveryNamedTableAndKeyIsInTheWorkingDatabase)
{
    const QStringList tables = db.tableNames();
    for (const FixedTable &t : fixedTables()) {
        SCOPED_TRACE(t.name.toStdString());
        ASSERT_TRUE(tables.contains(t.name));
        ASSERT_FALSE(t.keys.isEmpty());
        QSqlQuery q(db.database());
        EXPECT_TRUE(q.exec(db.sql(
            QStringLiteral("select %1 from %2").arg(t.keys.join(QLatin1Char(',')), quoteIdentifier(t.name)))))
            << q.lastError().text().toStdString();
        EXPECT_EQ(fixedTable(t.name), &t);
    }
    EXPECT_EQ(fixedTable(DeviceTableNames::forSerial(7).RecsArchiveTableName), nullptr);
}

KTZRPN_ON_BOTH_DATABASES(FixedTablesTest);

// Every grid column of a journal is taken once, by a field or by a counter, and a counter is
// read from one of its journal's stored counter texts.
TEST(CounterColumnsTest, FieldsAndCountersTakeEachGridColumnOnce)
{
    for (Journal j : kAllJournals) {
        const JournalDescription &d = journalDescription(j);
        SCOPED_TRACE(journalName(j).toStdString());
        QVector<int> taken(d.gridColumnCount(), 0);
        QVector<int> device(d.deviceColumnCount(), 0);
        for (const JournalField &f : d.fields) {
            if (f.gridColumn >= 0) ++taken.data()[qBound(0, f.gridColumn, int(taken.size()) - 1)];
            if (f.deviceColumn >= 0) ++device.data()[qBound(0, f.deviceColumn, int(device.size()) - 1)];
        }
        const QStringList texts = counterTextColumns(j);
        QSet<QString> names;
        for (const CounterColumn &c : counterColumns(j)) {
            ASSERT_GE(c.gridColumn, 0);
            ASSERT_LT(c.gridColumn, taken.size());
            ASSERT_GE(c.deviceColumn, 0);
            ASSERT_LT(c.deviceColumn, device.size());
            ++taken[c.gridColumn];
            ++device[c.deviceColumn];
            EXPECT_TRUE(d.field(c.textColumn)) << c.textColumn.toStdString();
            EXPECT_EQ(c.textColumn, texts.value(c.drive));
            names.insert(c.field);
        }
        EXPECT_EQ(names.size(), counterColumns(j).size());
        EXPECT_EQ(taken, QVector<int>(taken.size(), 1));
        EXPECT_EQ(device, QVector<int>(device.size(), 1));
    }
    EXPECT_EQ(counterColumns(Journal::Switchings).size(), 150);
    EXPECT_EQ(counterColumns(Journal::Switchings).at(52).field, QStringLiteral("KTZRPNSwitchSwNum3Priv1"));
}
