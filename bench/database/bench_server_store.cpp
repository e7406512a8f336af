// Storing 10 000 measurement records into a PostgreSQL server through the journal storing,
// beside psql's \copy of the same rows into a table of the same layout (the anchor). The
// server is the tests' private one (a temporary folder, a Unix socket). Prints both and
// their ratio.
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "journals/journal_store.h"
#include "schema/sql_dialect.h"
#include "tests/support/pg_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRecords = 10000;

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString why;
    PgServer *server = PgServer::shared(&why);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(why));
        return 1;
    }
    const QString name = server->createDatabase();
    QTemporaryDir dir;
    DatabaseConnection db;
    const auto opened = db.openWorking(dir.path(), server->url(name));
    if (!opened.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error));
        return 1;
    }
    const EnsureTablesResult tables = ensureDeviceTables(db, 12255420u);
    DeviceDataState data;
    for (int i = 0; i < kRecords; ++i) {
        ArchiveRecord r;
        r.DateTime = 46000.0 + i / 1440.0;
        r.BlockTemperature = i % 90;
        r.AirTemperature = (i + 1) % 90;
        for (int p = 0; p < 3; ++p) {
            r.ObmCurrent[p] = (i + p) % 500;
            r.OilTemperature[p] = (i + p) % 90;
            r.ShkafTemperature[p] = (i + 2 * p) % 60;
        }
        data.ArchiveRecords << r;
    }
    QElapsedTimer t;
    t.start();
    const JournalStoreResult stored =
        storeJournalRecords(db, Journal::Measurements, tables.names.RecsArchiveTableName, data, 46100.0);
    const double storing = ms(t);
    if (!stored.ok() || stored.stored != kRecords) {
        std::fprintf(stderr, "storing failed: %s\n", qPrintable(stored.error));
        return 1;
    }

    // The anchor: the same rows, written out by the server, read back by psql's \copy.
    const QString csv = dir.filePath("rows.csv");
    const QString table = tables.names.RecsArchiveTableName;
    db.execute(QStringLiteral("create table anchor (like \"%1\" including all)").arg(table));
    db.close();
    if (!server->psql(name, QStringLiteral("\\copy \"%1\" to '%2' csv").arg(table, csv))) {
        std::fprintf(stderr, "%s\n", qPrintable(server->error()));
        return 1;
    }
    t.restart();
    if (!server->psql(name, QStringLiteral("\\copy anchor from '%1' csv").arg(csv))) {
        std::fprintf(stderr, "%s\n", qPrintable(server->error()));
        return 1;
    }
    const double copy = ms(t);
    std::printf(
        "store %d measurement records into PostgreSQL: %.1f ms; psql \\copy of the same rows: %.1f ms; "
        "ratio %.2f x (target <= 2 x)\n",
        kRecords, storing, copy, storing / copy);
    return 0;
}
