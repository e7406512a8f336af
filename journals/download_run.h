#pragma once
// One controller's journal into the working database through the workstation's own download,
// without windows: the work of ktzrpn-cli download and of datafile save with a link, whose
// words, progress and printing are the command line's (cli/download_action.cpp).
#include "journals/journal_download.h"
#include "schema/journal_schema.h"

#include <QString>

#include <functional>

class DatabaseConnection;
class JournalProgress;
class RequestEngine;
struct DeviceDataState;

struct DownloadRunOptions {
    Journal kind = Journal::Measurements;
    QString dataDir;    // the working database's directory
    QString database;   // its URL (empty: the SQLite file in dataDir)
    int batchSize = 0;  // rows per transaction; 0: the default
};

// One journal of the device into `table` of `db`. The decoders fill `data`, which must outlive
// every later request on `engine`. The first Ctrl-C (or SIGTERM) cancels as the progress
// window's button does: the reading stops, what was read is stored; a server that does not
// answer then is cut off, and a run that still has not ended is ended after `abandoned`.
JournalDownloadResult downloadJournalInto(const DownloadRunOptions &o, RequestEngine &engine,
    DeviceDataState &data, int address, DatabaseConnection &db, const QString &table,
    JournalProgress &progress, const std::function<void()> &abandoned);

// The whole download: the device's identity gives its serial number and with it the table,
// which is created when missing.
struct DownloadRun {
    enum class Setup { Done, NoIdentity, Database };
    Setup setup = Setup::Done;
    QString error;  // Database: the database's words
    quint32 serial = 0;
    QString table;
    JournalDownloadResult result;
};
DownloadRun runJournalDownload(const DownloadRunOptions &o, RequestEngine &engine, int address,
    JournalProgress &progress, const std::function<void()> &abandoned);
