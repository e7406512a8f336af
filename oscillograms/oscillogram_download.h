#pragma once
// The exchanges of the oscillograms with the device, headless on the request engine: the
// count, the list of date-time blocks (newest first), the download of one oscillogram
// (20 packets into a buffer that becomes the result only when all arrived) with its storing,
// and the bulk copy of every oscillogram not yet stored. The date-time block and each packet
// are checked to be of the oscillogram asked for (the wanted number is read back after each).
// Replies are decoded where they are asked for; an OscillogramProgress shows the steps.
#include "journals/wanted_record_read.h"
#include "oscillograms/oscillogram.h"
#include "oscillograms/oscillogram_store.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class DatabaseConnection;
class DeviceOperation;
class OscillogramProgress;
class RequestEngine;

struct OscillogramListEntry {
    OscillogramInfo info;
    int number = 0;  // in the device, from 1
    double dateTime = 0;
    QString stampText;  // listStampText
};

struct OscillogramList {
    bool started = false;                   // false: the link was busy
    bool ok = false;                        // every block was read
    bool otherMaster = false;               // another master kept moving the wanted number
    int count = -1;                         // the device's count, -1 when it could not be read
    QVector<OscillogramListEntry> entries;  // the blocks read, newest first
    QStringList lines() const;
};

enum class OscillogramOutcome {
    Busy,           // the link was busy: nothing done
    CountFailed,    // the count could not be read: "Устройство недоступно."
    NoSuchNumber,   // below 1 or above the count
    Interrupted,    // a break between the steps
    Failed,         // a request failed (the engine reported it)
    OtherMaster,    // another master kept moving the wanted number: nothing stored or shown
    AlreadyStored,  // copy mode: stored before, its samples not read
    Loaded,         // all 20 packets arrived
};

struct OscillogramDownloadSetup {
    int address = 1;
    int wanted = 0;
    DatabaseConnection *db = nullptr;  // no database: nothing stored
    QString table;
    bool toDatabaseMode = false;  // OscillogramsToDatabaseMode: nothing shown, stored ones skipped
};

struct OscillogramDownloadResult {
    OscillogramOutcome outcome = OscillogramOutcome::Busy;
    int deviceCount = -1;
    Oscillogram oscillogram;  // complete only when Loaded
    OscillogramStoreResult store;
    bool loaded() const { return outcome == OscillogramOutcome::Loaded; }
};

struct OscillogramCopyResult {
    bool started = false;
    bool countRead = false;
    int deviceCount = 0;
    int stored = 0;   // rows added
    int skipped = 0;  // stored before
    bool cancelled = false;
    bool deviceLost = false;
    bool otherMaster = false;  // another master kept moving the wanted number
    QString storeError;
    bool complete() const
    {
        return started && countRead && !cancelled && !deviceLost && !otherMaster && storeError.isEmpty();
    }
};

class OscillogramDownload
{
public:
    OscillogramDownload(RequestEngine &engine, OscillogramProgress &progress);

    // KTZRPNGetOscillogramsQuantityButtonClick: the count, -1 when it could not be read.
    int readCount(int address);
    // KTZRPNGetOscillogramsInfoButtonClick without its controls.
    OscillogramList readList(int address);
    // KTZRPNGetOscillogramDataButtonClick without its controls: the count, the wanted number,
    // the date-time block, the packets, the storing.
    OscillogramDownloadResult download(const OscillogramDownloadSetup &setup);
    // KTZRPNGetOscillogramsToDatabaseButtonClick without its controls; `ownWindow` false when
    // another operation's window shows the progress.
    OscillogramCopyResult copyAll(
        int address, DatabaseConnection &db, const QString &table, bool ownWindow = true);

private:
    void log(const QString &line, bool timeLine = true);
    void status(const QString &text, bool red = false);
    int dataOffset() const;
    // The date-time block of oscillogram `number`, whose number was just written, checked to be
    // that oscillogram's.
    WantedRead readInfo(DeviceOperation &op, int address, int number, OscillogramInfo &info);
    // A read of oscillogram `number` checked as readWanted() does, with its mismatch log line.
    WantedRead readChecked(
        DeviceOperation &op, int address, int number, int command, const std::function<bool()> &read);
    // The red status and the log line of a step given up to another master.
    void stopForOtherMaster(const QString &stopText);

    RequestEngine &engine_;
    OscillogramProgress &progress_;
};
