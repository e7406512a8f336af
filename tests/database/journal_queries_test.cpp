// The journal data sets of the current device: default statements on a device change, a
// selection reset to all records, and every data set let go when the connection is reset.
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "database/journal_queries.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(JournalQueries, DeviceTablesResetAndConnectionReset)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DatabaseConnection db;
    ASSERT_TRUE(db.openWorking(dir.path()).ok);
    const EnsureTablesResult tables = ensureDeviceTables(db, 7);
    ASSERT_TRUE(tables.ok);
    JournalQueries q(db);
    q.setTables(tables.names);
    for (Journal j : kAllJournals) {
        EXPECT_EQ(q.query(j).statement(), defaultSelectStatement(j, tables.names.name(j)));
        EXPECT_EQ(q.query(j).isOpen(), j == Journal::Oscillograms) << journalTableBase(j).toStdString();
    }

    // A selection by condition, then back to all records.
    DataSet &m = q.ADOQuery8();
    m.setStatement(intervalSelectStatement(Journal::Measurements, tables.names.RecsArchiveTableName));
    ASSERT_TRUE(m.setFilter(SqlFilter {{{"KTZRPNBlockTemperature", ">", 5}}, QString()}));
    ASSERT_TRUE(m.setFiltered(true));
    ASSERT_TRUE(q.reopen(Journal::Measurements)) << m.lastError().toStdString();
    EXPECT_TRUE(m.isOpen());
    EXPECT_FALSE(m.filtered());
    EXPECT_TRUE(m.filter().isEmpty());
    EXPECT_EQ(m.statement(), q.defaultStatement(Journal::Measurements));

    QSignalSpy reset(&q, &JournalQueries::reset);
    q.connectionReset();
    EXPECT_EQ(reset.count(), 1);
    for (Journal j : kAllJournals) EXPECT_FALSE(q.query(j).isOpen());
}

}  // namespace
