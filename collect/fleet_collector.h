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

#include <functional>
#include <optional>

class Clock;
class DatabaseConnection;
class RequestEngine;
class SerialLink;

struct CollectedJournal {
    JournalKind kind = JournalKind::Measurements;
    int onDevice = 0;
    int read = 0;
    int stored = 0;
    int already = 0;
    bool complete = false;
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
    QStringList alarms, warnings;
    std::optional<qint64> clockDriftS;  // the controller's clock minus this computer's
    bool clockSet = false;
    qint64 durationMs = 0;
};

struct CollectLinkSettings {
    int timeoutMs = 2000;
    int tries = 3;
    // Opens a serial port for the engine; nullptr with the reason in `error` when it cannot.
    std::function<SerialLink *(const FleetDevice &d, RequestEngine &engine, QString *error)> openSerial;
};

class FleetCollector
{
public:
    FleetCollector(const Fleet &fleet, DatabaseConnection &db, CollectLinkSettings link, const Clock &clock);
    ~FleetCollector();

    // One cycle; `report` gets each controller's outcome as soon as it is known.
    // Returns the number of controllers that failed.
    int runCycle(const std::function<void(const CollectOutcome &)> &report);

    // From a signal handler's notifier: the request under way ends, what was read is stored
    // in whole batches, no further controller is started.
    void requestStop();
    bool stopping() const { return stopping_; }

    // Cycles a controller rests after `failures` failures in a row: 0, 1, 2, 4, ... up to 32.
    static int restCycles(int failures);

private:
    CollectOutcome collectOne(RequestEngine &engine, const FleetDevice &d);

    Fleet fleet_;
    DatabaseConnection &db_;
    CollectLinkSettings link_;
    const Clock &clock_;
    QVector<int> failures_;  // failures in a row, per device
    QVector<int> resting_;   // cycles still to skip, per device
    RequestEngine *current_ = nullptr;
    bool stopping_ = false;
};
