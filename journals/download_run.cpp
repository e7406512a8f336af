/*
 * Performs the windowless journal download. runJournalDownload reads the device's identity for its
 * serial number, opens the working database, ensures the device's tables and passes the journal's
 * table to downloadJournalInto. That function sets up a quiet batch JournalDownload with Ctrl-C
 * tied to the engine's break. Each setup failure comes back as a DownloadRun state rather than
 * being printed, leaving the words and the exit status to the caller.
 */
#include "journals/download_run.h"

#include "common/byte_order.h"
#include "common/signal_stop.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "database/server_watch.h"
#include "devicedata/decoders.h"
#include "devicedata/records.h"
#include "journals/journal_progress.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/request_engine.h"

JournalDownloadResult downloadJournalInto(const DownloadRunOptions &o, RequestEngine &engine,
    DeviceDataState &data, int address, DatabaseConnection &db, const QString &table,
    JournalProgress &progress, const std::function<void()> &abandoned)
{
    registerDeviceDataDecoders(engine.decoders(), data, {});
    JournalDownloadSetup setup;
    setup.kind = o.kind;
    setup.address = address;
    setup.db = &db;
    setup.tableName = table;
    setup.quiet = true;  // no window and no status bar; the log file still gets every line
    setup.batchActive = true;
    if (o.batchSize > 0) setup.batchSize = o.batchSize;
    // A second signal ends the program at once.
    SignalStop cancel([&engine] { engine.requestBreak(); }, ServerWatch::breakAll, abandoned, 1);
    JournalDownload download(engine, data, progress);
    return download.run(setup);
}

DownloadRun runJournalDownload(const DownloadRunOptions &o, RequestEngine &engine, int address,
    JournalProgress &progress, const std::function<void()> &abandoned)
{
    DownloadRun run;
    DeviceDataState data;
    // Without an identity nothing else is tried: setup is NoIdentity and serial stays 0.
    if (!engine.sendCommand(CmdReadDeviceIdentity, address)) {
        run.setup = DownloadRun::Setup::NoIdentity;
        return run;
    }
    // The serial number is the big-endian 32-bit value two bytes into the identity reply's data,
    // whose offset differs between TCP and RTU frames.
    const auto *r = reinterpret_cast<const uint8_t *>(engine.replyBuffer().constData()) +
        (engine.useTcp() ? kTcpDataOffset : kRtuDataOffset);
    run.serial = GetDWordBE(r + 2);

    DatabaseConnection db;
    const auto opened = db.openWorking(o.dataDir, o.database);
    if (!opened.ok) {
        run.setup = DownloadRun::Setup::Database;
        run.error = opened.error;
        return run;
    }
    const EnsureTablesResult tables = ensureDeviceTables(db, run.serial);
    if (!tables.ok) {
        run.setup = DownloadRun::Setup::Database;
        run.error = tables.error;
        return run;
    }
    // The table name is chosen from the names ensureDeviceTables returned for this device, by
    // journal kind.
    run.table = tables.names.name(o.kind);
    run.result = downloadJournalInto(o, engine, data, address, db, run.table, progress, abandoned);
    return run;
}
