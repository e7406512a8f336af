#pragma once
// Storing the records of a download into the device's journal table: the last record read
// goes in first, a record whose time stamp (events: time stamp and code) the table already
// holds is left out, new rows are numbered on from the table's highest number. Rows go in
// transactions of a batch, so a kill or a crash leaves whole rows of whole batches and a new
// download completes the journal. Each batch holds the table and first reads what other
// writers stored meanwhile, so several workstations or collectors storing one journal at once
// store each record once and number it once.
#include "devicedata/records.h"
#include "schema/journal_schema.h"

#include <QString>

#include <functional>

class DatabaseConnection;

struct JournalStoreResult {
    int processed = 0;   // records looked at, stored or not
    int stored = 0;      // rows added
    int duplicates = 0;  // records the table held already
    bool cancelled = false;
    QString error;  // the database's text; the rows of earlier batches stay
    bool ok() const { return error.isEmpty(); }
};

// Called after every batch with the records looked at so far; false stops the storing there.
using StoreProgressFn = std::function<bool(int processed, int total)>;

constexpr int kDefaultStoreBatch = 500;

// Stores the records of `kind` held in `data` (ArchiveRecords, EventRecords or
// SwitchRecords). `savingDateTime` (a day count) goes into the saving-time column.
// `inLastBatch` runs inside the transaction of the last batch, before its commit (what it
// writes describes the rows stored, and goes in with them or not at all); an error it returns
// fails the storing.
JournalStoreResult storeJournalRecords(DatabaseConnection &db, Journal kind, const QString &tableName,
    const DeviceDataState &data, double savingDateTime, int batchSize = kDefaultStoreBatch,
    const StoreProgressFn &afterBatch = {}, const std::function<QString()> &inLastBatch = {});
