#pragma once
// The download shared by the three journals: the count, then for every record the wanted
// number and the record read (a switch record in three parts, each checked to be of that
// number), records the device failed to keep in its FLASH skipped, then the records read
// stored into the device's table and shown.
// Runs on the request engine with no windows; a JournalProgress shows it.
#include "journals/journal_store.h"
#include "journals/wanted_record_read.h"
#include "schema/journal_schema.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

class DatabaseConnection;
class DeviceOperation;
class JournalProgress;
class RequestEngine;
struct DeviceDataState;
enum class RequestFailure : uint8_t;

struct JournalDownloadSetup {
    Journal kind = Journal::Measurements;
    int address = 1;  // Modbus address on the serial line
    DatabaseConnection *db = nullptr;
    QString tableName;
    bool quiet = false;           // QuietMode: no status texts, no progress window
    bool batchActive = false;     // BatchOperationActive: the progress window belongs to another
    std::function<double()> now;  // the saving date-time as a day count; the computer's clock if empty
    int batchSize = kDefaultStoreBatch;
    // Records 1..known.number were stored before: when the device still holds the same record
    // at that number, the reading starts after it; otherwise the whole journal is read.
    std::optional<JournalMark> known;
    // Raised from another thread to stop: a storing under way ends after its batch. One raised
    // before the storing began leaves it whole, as a cancel while reading does.
    const std::atomic<bool> *stop = nullptr;
    // Runs in the transaction of the storing's last batch with the last record read and whether
    // the reading stopped early (see storeJournalRecords' inLastBatch).
    std::function<QString(const JournalMark &last, bool readingInterrupted)> inLastBatch;
};

struct JournalDownloadResult {
    bool started = false;  // false: the link was busy, nothing done
    bool counterRead = false;
    int deviceCount = 0;
    int read = 0;
    int flashErrors = 0;
    int skipped = 0;                  // records before the first one read, stored before (`known`)
    JournalMark last;                 // the last record read (number 0: none)
    bool readingInterrupted = false;  // no reply, lost link or cancel before the last record
    bool deviceLost = false;          // the device stopped answering
    // Another master kept moving the wanted-record register: the records checked before are
    // stored, the next download reads on.
    bool otherMaster = false;
    // Why the reading stopped early: the failure of that request (RequestFailure::None when
    // it did not), with the device's exception code or the reason its reply was rejected.
    RequestFailure stopFailure {};
    int exceptionCode = 0;
    QString rejectReason;
    JournalStoreResult store;
    bool complete() const
    {
        return started && counterRead && !readingInterrupted && !store.cancelled && store.ok();
    }
};

class JournalDownload
{
public:
    JournalDownload(RequestEngine &engine, DeviceDataState &data, JournalProgress &progress);
    JournalDownloadResult run(const JournalDownloadSetup &setup);

    // The journal counters of all three journals; false when one could not be read.
    static bool readCounters(RequestEngine &engine, DeviceDataState &data, int address, bool quiet);

private:
    WantedRead readRecord(int k);
    void noteStop(JournalDownloadResult &result, WantedRead how) const;
    void abandon(bool otherMaster);
    void log(const QString &text);
    void status(const QString &text, bool red = false);
    void showTime();
    int &recordsNumber();
    int recordsRead() const;
    void keepRecord();

    RequestEngine &engine_;
    DeviceDataState &data_;
    JournalProgress &progress_;
    JournalDownloadSetup setup_;
    const JournalDescription *journal_ = nullptr;
    const JournalTexts *texts_ = nullptr;
    DeviceOperation *op_ = nullptr;
    QHash<int, QString> eventCodes_;
    bool haveEventCodes_ = false;
    QElapsedTimer elapsed_;
    bool visible_ = false;
};
