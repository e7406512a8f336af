// The journal export of 100 000 stored measurements to a CSV file, beside the sqlite3
// command-line program writing the same rows as CSV from the same file (the anchor; the
// target is at most 1.5 times its time); and the device data file of the same database
// beside SQLite's VACUUM INTO of it (target likewise). Runs in a temporary directory; prints
// one line for each.
#include "common/datetime_days.h"
#include "database/data_set.h"
#include "database/database_connection.h"
#include "database/device_data_file.h"
#include "database/device_tables.h"
#include "database/journal_export_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRows = 100000;

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// The better of two runs of `step` (the second finds the file in the page cache as well).
template<typename Step>
double bestOfTwo(Step step)
{
    double best = 1e300;
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer t;
        t.start();
        if (!step()) return -1;
        best = std::min(best, ms(t));
    }
    return best;
}

bool fill(DatabaseConnection &db, const QString &table)
{
    QSqlDatabase sql = db.database();
    sql.transaction();
    QSqlQuery q(sql);
    q.prepare("insert into " + quoteIdentifier(table) +
        " (KTZRPNRecordNumber, KTZRPNRecordDateTime, KTZRPNRecordSavingDateTime, KTZRPNBlockTemperature,"
        " KTZRPNAirTemperature, KTZRPNObmCurrent0, KTZRPNOilTemperature1, KTZRPNShkafTemperature2)"
        " values (?, ?, ?, ?, ?, ?, ?, ?)");
    const double start = DateTimeDays::encode(2025, 1, 1);
    for (int i = 0; i < kRows; ++i) {
        const QVariantList v {
            i, start + i / 1440.0, start + i / 1440.0 + 0.5, i % 90 - 20, i % 7 - 1, i % 500, i % 60, i % 40};
        for (int k = 0; k < v.size(); ++k) q.bindValue(k, v[k]);
        if (!q.exec()) return false;
    }
    return sql.commit();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    DatabaseConnection db;
    if (!dir.isValid() || !db.openWorking(dir.path()).ok) return 1;
    const EnsureTablesResult tables = ensureDeviceTables(db, 12255420);
    const QString table = tables.names.RecsArchiveTableName;
    if (!tables.ok || !fill(db, table)) return 1;

    QElapsedTimer t;
    t.start();
    DataSet rows(db);
    rows.setStatement(exportSelectStatement(Journal::Measurements, table));
    if (!rows.open()) return 1;
    const ExportOutcome r = exportJournalToFile(rows, Journal::Measurements, ExportFormat::Csv, table,
        QDateTime::currentDateTime(), dir.filePath("m.csv"), {});
    const double ours = ms(t);
    rows.close();
    if (!r.ok || r.records != kRows) return 1;

    const QString arp = dir.filePath("d.arp");
    const double save = bestOfTwo([&] {
        const DataFileWriteResult w = writeDeviceDataFile(db, 12255420, arp, {});
        return w.ok && w.records == kRows;
    });
    const double vacuum = bestOfTwo([&] {
        QFile::remove(dir.filePath("vacuum.db"));
        QSqlQuery q(db.database());
        return q.exec("VACUUM INTO '" + dir.filePath("vacuum.db") + "'");
    });
    db.close();
    if (save < 0 || vacuum < 0) return 1;
    std::printf(
        "data file of %d measurements: %.0f ms; VACUUM INTO of the same database: %.0f ms; ratio %.2f "
        "(target <= 1.5)\n",
        kRows, save, vacuum, save / vacuum);

    // The anchor: the same rows, newest first, as CSV by the sqlite3 program.
    QProcess sqlite;
    sqlite.setStandardOutputFile(dir.filePath("anchor.csv"));
    t.restart();
    sqlite.start("sqlite3",
        {"-csv", "-separator", ";", DatabaseConnection::workingDatabasePath(dir.path()),
            exportSelectStatement(Journal::Measurements, table)});
    if (!sqlite.waitForFinished(120000) || sqlite.exitCode() != 0) {
        std::printf("export %d measurements to CSV: %.0f ms; sqlite3 program not run\n", kRows, ours);
        return 1;
    }
    const double anchor = ms(t);
    std::printf("export %d measurements to CSV: %.0f ms; sqlite3 -csv of the same rows: %.0f ms; ratio %.2f "
                "(target <= 1.5)\n",
        kRows, ours, anchor, ours / anchor);
    return 0;
}
