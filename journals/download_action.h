#pragma once
// ktzrpn-cli download measurements|events|switches [--data-dir DIR] [--progress]: one
// controller's journal into the working database through the workstation's own download.
#include "schema/journal_schema.h"

#include <QString>
#include <QStringList>

class CliOutput;
class DatabaseConnection;
class RequestEngine;
struct DeviceDataState;
struct JournalDownloadResult;

struct DownloadActionOptions {
    Journal kind = Journal::Measurements;
    QString dataDir;        // the working database's directory
    QString database;       // its URL (empty: the SQLite file in dataDir)
    bool progress = false;  // progress lines also when standard error is no terminal
    int batchSize = 0;      // rows per transaction; 0: the default
};

// The words after "download"; the reason they are bad, or empty. An absent --data-dir takes
// $ORB_KTZRPN_HOME, else `defaultDir`.
QString parseDownloadAction(const QStringList &words, const QString &defaultDir, DownloadActionOptions &o);

// Runs the download on a connected engine: the device's identity gives its serial number
// and with it the table, which is created when missing. Ctrl-C stops the reading and stores
// what was read. The summary carries the counts, a failure too (with the device's exception
// code when it stopped the reading). Exit status: 0 the whole journal is in the database, 1
// otherwise.
int runDownloadAction(
    const DownloadActionOptions &o, RequestEngine &engine, int address, const CliOutput &out);

// One journal of the device into `table` of `db`, shown and stopped as the download action's.
// The decoders fill `data`, which must outlive every later request on `engine`.
JournalDownloadResult downloadJournalInto(const DownloadActionOptions &o, RequestEngine &engine,
    DeviceDataState &data, int address, DatabaseConnection &db, const QString &table, const CliOutput &out);

// The failure kind and the words of a download that did not complete.
struct DownloadStop {
    QString kind;
    QString message;
};
DownloadStop downloadStop(const JournalDownloadResult &res);
