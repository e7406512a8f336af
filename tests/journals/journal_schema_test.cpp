// The journal descriptions against what is built from them: the columns of a created table,
// the download grid's columns, and simulator records stored, read back and shown in the grid
// as they were read.
#include "sim_download_fixture.h"

#include "journals/journal_grid_model.h"
#include "schema/journal_schema.h"
#include "schema/switch_counters.h"

#include <QSet>

namespace {

// Takes the second space-separated word of the column definition. For "KTZRPNBlockTemperature INT
// default 0" that is "INT".
QString sqlType(const JournalField &f)
{
    return f.definition().section(QLatin1Char(' '), 1, 1);
}

// Positions 0..n-1 each used once.
void expectDense(const QList<int> &positions, int n, const char *what)
{
    // Sorting and comparing with 0..n-1 catches both duplicates and gaps. For example {2,0,0} with
    // n=3 sorts to {0,0,2}, which differs from {0,1,2}.
    QList<int> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    QList<int> all;
    for (int i = 0; i < n; ++i) all << i;
    EXPECT_EQ(sorted, all) << what;
}

using JournalSchemaTest = SimDownloadTest;

TEST_F(JournalSchemaTest, CreatedTablesHaveTheDescribedColumns)
{
    for (Journal k : kAllJournals) {
        const JournalDescription &j = journalDescription(k);
        SCOPED_TRACE(j.name);
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec("pragma table_info(" + quoteIdentifier(names.name(k)) + ")"));
        int i = 0;
        while (q.next()) {
            ASSERT_LT(i, j.fields.size());
            const JournalField &f = j.fields[i++];
            EXPECT_EQ(q.value("name").toString(), f.column);
            EXPECT_EQ(q.value("type").toString(), sqlType(f));
            EXPECT_EQ(q.value("pk").toInt() != 0, f.constraint.contains("PRIMARY KEY"))
                << f.column.toStdString();
            // A default of "0" is expected only when the constraint is exactly "default 0"; any
            // other field must have no default.
            EXPECT_EQ(q.value("dflt_value").toString(), f.constraint == "default 0" ? "0" : "");
        }
        // Catches a described field that has no column in the table.
        EXPECT_EQ(i, j.fields.size());
        // One record time and one number per journal; every stored value can be read.
        ASSERT_NE(j.field(ColumnRole::RecordTime), nullptr);
        ASSERT_NE(j.field(ColumnRole::Number), nullptr);
        // Oscillograms are skipped only for the check below. In the other journals, every field
        // except the number and the saving time needs a reader of device data.
        if (k == Journal::Oscillograms) continue;
        for (const JournalField &f : j.fields)
            EXPECT_EQ(f.value == nullptr, f.role == ColumnRole::Number || f.role == ColumnRole::SavingTime)
                << f.column.toStdString();
    }
}

TEST_F(JournalSchemaTest, GridsUseEveryColumnOnce)
{
    for (Journal k : kRecordJournals) {
        const JournalDescription &j = journalDescription(k);
        SCOPED_TRACE(j.name);
        QList<int> device, grid;
        for (const JournalField &f : j.fields) {
            if (f.deviceColumn >= 0) device << f.deviceColumn;
            if (f.gridColumn >= 0) grid << f.gridColumn;
        }
        // The counters take kDriveCount times perDrive consecutive columns, starting at their own
        // first column in each grid. Together with the fields, they must fill both grids exactly
        // once.
        for (int c = 0; c < kDriveCount * j.counters.perDrive; ++c) {
            device << j.counters.deviceColumn + c;
            grid << j.counters.gridColumn + c;
        }
        expectDense(device, j.deviceColumnCount(), "download grid");
        expectDense(grid, j.gridColumnCount(), "database grid");
        const QStringList titles = JournalGridModel::titles(k);
        EXPECT_EQ(titles.size(), j.deviceColumnCount());
        // Every column needs a non-empty title, and there must be as many widths as titles.
        EXPECT_FALSE(titles.contains(QString())) << titles.join('|').toStdString();
        EXPECT_EQ(JournalGridModel::widths(k).size(), titles.size());
    }
}

TEST_F(JournalSchemaTest, StoredRecordsReadBackAsTheGridShowsThem)
{
    // The simulator serves three records in each of the measurements, events and switches
    // journals.
    ASSERT_TRUE(startSim({{"journals", QJsonObject {{"measurements", 3}, {"events", 3}, {"switches", 3}}}}));
    for (Journal k : kRecordJournals) {
        const JournalDescription &j = journalDescription(k);
        SCOPED_TRACE(j.name);
        RecordingProgress progress;
        ASSERT_TRUE(download(k, progress).complete());
        const int total = collectedRecordCount(data, k);
        ASSERT_GT(total, 0);
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec("select * from " + quoteIdentifier(names.name(k))));
        int rows = 0;
        while (q.next()) {
            ++rows;
            // The last record read got number 1.
            const int row = total - q.value(j.recordNumberColumn()).toInt();
            ASSERT_GE(row, 0);
            for (const JournalField &f : j.fields) {
                if (!f.value) continue;
                const QVariant stored = q.value(f.column);
                const QVariant read = f.value(data, row, f.index);
                // Text columns are compared as strings. Other columns are compared with 17
                // significant digits, which is enough to tell any two doubles apart.
                const bool text = f.type == ColumnType::Memo || f.type == ColumnType::VarChar120;
                EXPECT_EQ(text ? stored.toString() : QString::number(stored.toDouble(), 'g', 17),
                    text ? read.toString() : QString::number(read.toDouble(), 'g', 17))
                    << f.column.toStdString();
                // For a column shown in the download grid, formatting the stored value must give
                // the same text as the cell for the record read.
                if (f.deviceColumn >= 0) {
                    EXPECT_EQ(JournalGridModel::valueText(k, f, stored),
                        JournalGridModel::cellText(k, data, row, f.deviceColumn))
                        << f.column.toStdString();
                }
            }
            // The counters of the grid are those of the stored counter text.
            for (int d = 0; d < kDriveCount && j.counters.perDrive; ++d) {
                const auto counters =
                    switchCounters(q.value("KTZRPNSwitchSwNumberStr" + QString::number(d)).toString());
                for (int c = 0; c < j.counters.perDrive; ++c)
                    ASSERT_EQ(QString::number(counters[size_t(c)]),
                        JournalGridModel::cellText(
                            k, data, row, j.counters.deviceColumn + d * j.counters.perDrive + c));
            }
        }
        // Each record read must be stored exactly once.
        EXPECT_EQ(rows, total);
    }
}

}  // namespace
