// Downloads a measurements journal of 10 000 records from ktzrpn-sim over loopback TCP with
// the workstation's own download and storing, and prints the times beside two anchors:
// libmodbus doing the same 20 000 requests (target: within 1.3 x), and a plain SQLite insert
// loop of the same rows in one transaction (storing alone, target: at most 0.5 s). With the
// exchange log on the download may take at most 1.3 x the time with it off.
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "devicedata/decoders.h"
#include "journals/journal_download.h"
#include "journals/journal_progress.h"
#include "journals/journal_store.h"
#include "modbus/command_table.h"
#include "modbus/request_engine.h"
#include "tests/support/sim_child.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <modbus.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// Each record takes two requests, a write of its number and a read, so 10 000 records make 20 000
// requests.
constexpr int kRecords = 10000;

// Per record, it writes the record number to register 301 and then reads 19 registers from 301. It
// returns the seconds taken, or -1 if the connect or any request fails.
double libmodbusSeconds(quint16 port)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx || modbus_connect(ctx) != 0) return -1;
    modbus_set_slave(ctx, 1);
    QElapsedTimer t;
    t.start();
    uint16_t rec[19];
    for (int k = 1; k <= kRecords; ++k) {
        // modbus_write_register returns 1 on success, and modbus_read_registers returns the number
        // of registers read, here 19.
        if (modbus_write_register(ctx, 301, k) != 1 || modbus_read_registers(ctx, 301, 19, rec) != 19) {
            std::fprintf(stderr, "libmodbus: record %d: %s\n", k, modbus_strerror(errno));
            modbus_free(ctx);
            return -1;
        }
    }
    const double s = t.nsecsElapsed() / 1e9;
    modbus_close(ctx);
    modbus_free(ctx);
    return s;
}

// The same rows the storing writes, through the bare C API: one transaction, one prepared
// statement.
double plainSqliteSeconds(const QString &dir, const DeviceDataState &data)
{
    sqlite3 *db = nullptr;
    const QByteArray path = (dir + "/plain.db").toUtf8();
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK) return -1;
    // WAL and synchronous=normal are set before timing. The table is created untimed, and the
    // clock starts after prepare.
    sqlite3_exec(db, "pragma journal_mode=wal; pragma synchronous=normal", nullptr, nullptr, nullptr);
    const QByteArray create = CreateSQLQuery("Create recs table", "plain").toUtf8();
    sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    // 14 placeholders: number, time, saving time, block and air temperature, then three each of
    // current, oil and cabinet temperature.
    sqlite3_prepare_v2(db, "insert into plain values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    int n = 0;
    // Walks the records from last to first, numbering them 1, 2, 3 in that order.
    for (int i = data.ArchiveRecords.size() - 1; i >= 0; --i) {
        const ArchiveRecord &r = data.ArchiveRecords[i];
        int c = 1;
        sqlite3_bind_int(st, c++, ++n);
        sqlite3_bind_double(st, c++, r.DateTime);
        // The fixed saving time 45000.5 is the same one passed to storeJournalRecords below.
        sqlite3_bind_double(st, c++, 45000.5);
        sqlite3_bind_int(st, c++, r.BlockTemperature);
        sqlite3_bind_int(st, c++, r.AirTemperature);
        for (int p = 0; p < 3; ++p) sqlite3_bind_int(st, c++, r.ObmCurrent[p]);
        for (int d = 0; d < 3; ++d) sqlite3_bind_int(st, c++, r.OilTemperature[d]);
        for (int d = 0; d < 3; ++d) sqlite3_bind_int(st, c++, r.ShkafTemperature[d]);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    const double s = t.nsecsElapsed() / 1e9;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString scenario = dir.filePath("bench.json");
    {
        QFile f(scenario);
        f.open(QIODevice::WriteOnly);
        // One simulated device whose measurements journal holds 10 000 records, with no events or
        // switches.
        f.write(R"({"devices": [{"journals": {"measurements": 10000, "events": 0, "switches": 0}}]})");
    }
    SimChild sim;
    // Port 0 lets the simulator pick a free port, and tcpPort() reports it.
    if (!sim.start({"--scenario", scenario, "--tcp", "127.0.0.1:0"})) {
        std::fprintf(stderr, "simulator did not start: %s\n", qPrintable(sim.error()));
        return 1;
    }
    const double anchor = libmodbusSeconds(sim.tcpPort());
    if (anchor <= 0) return 1;
    std::printf("libmodbus, %d requests:                          %6.2f s\n", 2 * kRecords, anchor);

    {
        // The request engine alone, the same requests with no journal code around them.
        ExchangeLog log;
        RequestEngine engine(log);
        engine.setBatchOperationActive(false);
        DeviceDataState data;
        registerDeviceDataDecoders(engine.decoders(), data, {});
        if (!engine.connectSocket("127.0.0.1", sim.tcpPort(), 3000)) return 1;
        QElapsedTimer t;
        t.start();
        for (int k = 1; k <= kRecords; ++k) {
            // The same two requests per record as the libmodbus loop, so the figures compare
            // directly.
            if (!engine.sendCommand(CmdSetArchiveRecordNumber, 1, recordNumberWords(k)) ||
                !engine.sendCommand(CmdReadArchiveRecord, 1)) {
                std::fprintf(stderr, "engine: record %d failed\n", k);
                return 1;
            }
        }
        const double bare = t.nsecsElapsed() / 1e9;
        std::printf("request engine alone, exchange log off:          %6.2f s  %.2f x libmodbus\n", bare,
            bare / anchor);
        engine.closeSocket();
    }

    // Off, on, on, off: the best of two each, so that a machine warming up or getting busier
    // favours neither.
    double withLog = 1e9, withoutLog = 1e9;
    int run = 0;
    for (const bool logOn : {false, true, true, false}) {
        ++run;
        ExchangeLog log;
        const QString logPath = dir.filePath(QStringLiteral("log-%1.txt").arg(run));
        log.isWriteProtocolChecked = logOn;
        // The log file is created only on the runs with the log on.
        if (logOn) log.create(logPath);
        RequestEngine engine(log);
        engine.setBatchOperationActive(false);
        DeviceDataState data;
        registerDeviceDataDecoders(engine.decoders(), data, {});
        if (!engine.connectSocket("127.0.0.1", sim.tcpPort(), 3000)) return 1;
        DatabaseConnection db;
        // Each run stores into its own database directory, so every download writes into empty
        // tables.
        const QString dbDir = dir.filePath(QString::number(run));
        QDir().mkpath(dbDir);
        db.openWorking(dbDir);
        const EnsureTablesResult tables = ensureDeviceTables(db, 12255420);
        JournalDownloadSetup s;
        s.db = &db;
        s.tableName = tables.names.RecsArchiveTableName;
        s.quiet = true;
        JournalProgress quiet;
        JournalDownload d(engine, data, quiet);
        QElapsedTimer t;
        t.start();
        const JournalDownloadResult r = d.run(s);
        const double ours = t.nsecsElapsed() / 1e9;
        // The run must read and store all 10 000 records, or the benchmark stops.
        if (!r.complete() || r.store.stored != kRecords) {
            std::fprintf(stderr, "download incomplete: %d read, %d stored\n", r.read, r.store.stored);
            return 1;
        }
        std::printf(
            "download and store, exchange log %-3s:              %6.2f s  %.2f x libmodbus (target 1.3 x)\n",
            logOn ? "on" : "off", ours, ours / anchor);
        double &best = logOn ? withLog : withoutLog;
        best = std::min(best, ours);
        engine.closeSocket();

        // Only run 2, the first with the log on, also times storing alone. Its data still holds
        // the records this run decoded.
        if (run != 2) continue;
        // Storing alone, into a fresh table of another device.
        const EnsureTablesResult other = ensureDeviceTables(db, 99);
        t.restart();
        const JournalStoreResult st =
            storeJournalRecords(db, Journal::Measurements, other.names.RecsArchiveTableName, data, 45000.5);
        const double store = t.nsecsElapsed() / 1e9;
        // The plain loop writes the same records, so the two times compare directly.
        const double plain = plainSqliteSeconds(dir.path(), data);
        std::printf(
            "storing %d records alone:                     %6.3f s  (%.0f records/s, target <= 0.5 s)\n",
            st.stored, store, st.stored / store);
        std::printf("plain SQLite insert loop, one transaction:       %6.3f s  (%.0f records/s) -> %.2f x\n",
            plain, kRecords / plain, store / plain);
    }
    // The best run with the log on divided by the best with it off.
    std::printf("exchange log on / off:                                    %.2f x (target <= 1.3 x)\n",
        withLog / withoutLog);
    return 0;
}
