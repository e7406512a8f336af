// The stored events and switchings after a running number, as the broker gets them, on both
// working databases: the download of ktzrpn-cli stores a simulated controller's journals.
#include "database/device_tables.h"
#include "database/event_codes.h"
#include "publish/journal_feed.h"
#include "schema/journal_tables.h"
#include "tests/support/cli_run.h"
#include "tests/support/db_backends.h"
#include "tests/support/sim_child.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

constexpr quint32 kSerial = 12255420;

class JournalFeedTest : public DbBackendTest
{ };

TEST_P(JournalFeedTest, RowsAfterANumberInOrder)
{
    SimChild sim;
    ASSERT_TRUE(sim.startTcp());
    ASSERT_EQ(runCliProcess(
                  {"import-event-codes", KTZRPN_SIM_EVENT_CODES, "--data-dir", dir.path(), "--database", url})
                  .status,
        0);
    for (const char *kind : {"events", "switches"}) {
        const CliRun r = runCliProcess({"--tcp", QString("127.0.0.1:%1").arg(sim.tcpPort()), "--data-dir",
            dir.path(), "--database", url, "download", kind});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    const DeviceTableNames tables = DeviceTableNames::forSerial(kSerial);
    const QHash<int, QString> codes = loadEventCodes(db);
    ASSERT_FALSE(codes.isEmpty());
    PublishedDevice device {"T1", "PS", kSerial};
    for (const Journal kind : {Journal::Events, Journal::Switchings}) {
        SCOPED_TRACE(journalName(kind).toStdString());
        const qint64 highest = highestRowNumber(db, kind, tables.name(kind));
        ASSERT_GT(highest, 3);
        QVector<FeedRow> rows;
        QString error;
        // After row 2, at most 2 rows, then the rest.
        ASSERT_TRUE(readRowsAfter(db, kind, tables.name(kind), 2, 2, device, codes, &rows, &error))
            << error.toStdString();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0].number, 3);
        EXPECT_EQ(rows[1].number, 4);
        ASSERT_TRUE(readRowsAfter(db, kind, tables.name(kind), 4, 1000, device, codes, &rows, &error));
        ASSERT_EQ(rows.size(), highest - 4);
        EXPECT_EQ(rows.last().number, highest);
        for (const FeedRow &r : rows) {
            const QJsonObject &p = r.payload;
            EXPECT_EQ(p.value("serial_number").toInteger(), kSerial);
            EXPECT_EQ(p.value("number").toInteger(), r.number);
            EXPECT_EQ(p.value("record_time").toString().size(), 23)
                << p.value("record_time").toString().toStdString();
            EXPECT_EQ(p.value("saving_time").toString().size(), 23);
            if (kind == Journal::Events) {
                EXPECT_EQ(p.value("text").toString(), codes.value(p.value("code").toInt()));
            } else {
                const QJsonArray drives = p.value("record").toObject().value("Drives").toArray();
                ASSERT_FALSE(drives.isEmpty());
                EXPECT_TRUE(drives[0].toObject().value("SwNumber").isArray());
            }
        }
        ASSERT_TRUE(readRowsAfter(db, kind, tables.name(kind), highest, 1000, device, codes, &rows, &error));
        EXPECT_TRUE(rows.isEmpty());
    }
}

KTZRPN_ON_BOTH_DATABASES(JournalFeedTest);

}  // namespace
