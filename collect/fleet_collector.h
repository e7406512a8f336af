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
    // Left to another master that holds it (a collector sharing the server, a workstation):
    // who. Not a failure.
    QString readBy;
};

struct CollectLinkSettings {
    QString dataDir;   // the working database's folder; each lane opens its own connection
    QString database;  // its URL (empty: the SQLite file in dataDir)
    int jobs = 1;      // lanes: TCP controllers and serial lines taken at once
    // The name other masters sharing the server see this collector by.
    QString collectorId;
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
    // What names a fleet among the collectors sharing a server: its controllers' names and links.
    static QString fleetKey(const Fleet &fleet);
    // "HOST:PORT#UNIT" or "PATH#ADDRESS": what the lock of a controller not yet identified is keyed by.
    static QString linkName(const FleetDevice &d);
    // The shared cycle the last runCycle took part in (0: the database is not a server).
    qint64 sharedCycle() const { return cycle_; }

private:
    // The devices `indices` (each TCP controller alone, the controllers of a serial line
    // together), taken by up to `jobs` lanes. Those another collector holds go into `pending`.
    void runPass(const QVector<int> &indices, std::atomic<int> &failed, QVector<int> &pending,
        const std::function<void(const CollectOutcome &)> &report);
    // The controllers of groups taken from the shared counter until none is left.
    void runLane(const QVector<QVector<int>> &groups, std::atomic<int> &next, std::atomic<int> &failed,
        QVector<int> &pending, const std::function<void(const CollectOutcome &)> &report);
    // One controller of a cycle shared with other collectors through the server: false when
    // another holds it (it goes into pending).
    bool sharedOne(DatabaseConnection &db, int index, CollectOutcome &o);
    // Failures in a row and rest, as the outcome leaves them (not changed by a failure that is
    // not the controller's).
    void countFailure(const CollectOutcome &o, int &failures, int &rest) const;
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
    // A server shared with other collectors: the fleet's key, the cycle of this run, and the
    // connection of the main thread that joins cycles.
    bool shared_ = false;
    QString fleetKey_;
    qint64 cycle_ = 0;
    std::unique_ptr<DatabaseConnection> coordinator_;
};
