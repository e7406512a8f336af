#pragma once
// One collection cycle over a fleet: for each controller its identity (checked against the
// expected serial number), the new records of each journal stored by the workstation's own
// download, the signalization and the clock (compared, set when asked). A controller that
// fails is reported where it failed and never stops the others; after repeated failures it
// is skipped for a growing number of cycles.
#include "collect/fleet_file.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Clock;
class CollectMarks;
class FleetPublisher;
struct LiveReading;
class DatabaseConnection;
class RequestEngine;
class SerialLink;

struct CollectedJournal {
    Journal kind = Journal::Measurements;
    int onDevice = 0;
    int read = 0;
    int stored = 0;
    int already = 0;
    bool complete = false;
    QString error;  // the failure kind of a journal that did not complete and did not stop the rest
};

struct CollectOutcome {
    QString name;
    std::optional<quint32> serialNumber;  // as the controller answered
    int typeCode = 0;
    QString protocolVersion;
    bool ok = false;
    bool skipped = false;  // resting after repeated failures; nothing asked
    QString failKind;      // no-connection, no-reply, mismatch, database, interrupted, ...
    QString failWhere;     // connect, identity, measurements, events, switches, signalization, clock
    QString message;
    QVector<CollectedJournal> journals;
    bool signalizationRead = false;
    bool alarm = false;
    QStringList alarms, warnings, selfDiagnosisFaults;
    std::optional<qint64> clockDriftS;  // the controller's clock minus this computer's
    bool clockSet = false;
    qint64 durationMs = 0;
    std::shared_ptr<const LiveReading> live;  // the live values, read when they are published
};

struct CollectLinkSettings {
    QString dataDir;   // the working database's folder; each lane opens its own connection
    QString database;  // its URL (empty: the SQLite file in dataDir)
    int jobs = 1;      // lanes: TCP controllers and serial lines taken at once
    int timeoutMs = 2000;
    int tries = 3;
    // Opens a serial port for the engine; nullptr with the reason in `error` when it cannot.
    std::function<SerialLink *(const FleetDevice &d, RequestEngine &engine, QString *error)> openSerial;
};

class FleetCollector
{
public:
    FleetCollector(const Fleet &fleet, CollectLinkSettings link, const Clock &clock);
    ~FleetCollector();

    // One cycle; `report` gets each controller's outcome as soon as it is known (from the
    // lane's thread, one call at a time). Each TCP controller and each serial line is one
    // piece of work; `jobs` lanes take them, the controllers of a serial line one after the
    // other. Returns the number of controllers that failed.
    int runCycle(const std::function<void(const CollectOutcome &)> &report);

    // From a signal handler's notifier: the request under way ends, what was read is stored
    // in whole batches (a storing under way ends after its batch), no further controller is
    // started.
    void requestStop();
    bool stopping() const { return stopping_.load(); }

    // Each controller's live values, alarms, status, new events and switchings go to the
    // broker after its collection.
    void setPublisher(FleetPublisher *publisher) { publisher_ = publisher; }

    // Cycles a controller rests after `failures` failures in a row: 0, 1, 2, 4, ... up to 32.
    static int restCycles(int failures);

private:
    // The controllers of groups taken from the shared counter until none is left.
    void runLane(const QVector<QVector<int>> &groups, std::atomic<int> &next, std::atomic<int> &failed,
        const std::function<void(const CollectOutcome &)> &report);
    CollectOutcome linkAndCollect(DatabaseConnection &db, int index);
    CollectOutcome collectOne(RequestEngine &engine, DatabaseConnection &db, const FleetDevice &d);
    // The oscillograms not stored yet; false (with the failure in `o`) when the copy stopped.
    bool collectOscillograms(
        RequestEngine &engine, DatabaseConnection &db, int address, const QString &table, CollectOutcome &o);

    Fleet fleet_;
    CollectLinkSettings link_;
    const Clock &clock_;
    QVector<int> failures_;  // failures in a row, per device (each device is in one lane)
    QVector<int> resting_;   // cycles still to skip, per device
    std::mutex mutex_;       // the engines under way and the report
    QVector<RequestEngine *> current_;
    std::atomic<bool> stopping_ {false};
    std::unique_ptr<CollectMarks> marks_;  // where each journal was read up to
    FleetPublisher *publisher_ = nullptr;
};
