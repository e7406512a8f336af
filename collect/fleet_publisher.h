#pragma once
// The collector's publishing: one broker connection per controller (its last will marks
// that controller offline when the collector dies), and after each controller's collection
// its status, live values and alarms (retained), then every event and switching stored since
// the last one the broker acknowledged (QoS 1, one message each). It reads what was stored
// and committed, so a broker that is away or a restart loses nothing: the next cycle
// publishes what the broker missed.
#include "publish/live_payloads.h"
#include "publish/mqtt_settings.h"
#include "publish/publish_marks.h"
#include "schema/journal_schema.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

class DatabaseConnection;
class MqttLink;
struct CollectOutcome;
struct FleetDevice;

class FleetPublisher
{
public:
    // `warn` gets the messages for the operator (a refused login), each once.
    FleetPublisher(const MqttSettings &settings, const QString &dataDir, const QString &databaseUrl,
        std::function<void(const QString &)> warn);
    ~FleetPublisher();

    // Before a controller's journals are stored: where its events and switchings stand, the
    // first time it is met (older rows are not news).
    void beforeStoring(quint32 serial, DatabaseConnection &db);
    // After a controller's collection, from its lane's thread.
    void publish(const FleetDevice &device, const CollectOutcome &o, DatabaseConnection &db);
    // At the end of a cycle: waits for the broker's acknowledgements and writes the marks of
    // what it acknowledged (once a cycle: each write is synced).
    void saveMarks();
    // On a clean end, each controller's status says the collector stopped.
    void setGoodbyeOnExit(bool on) { goodbye_ = on; }
    // Time to wait for the broker's acknowledgements of one controller's messages.
    void setAckTimeoutMs(int ms) { ackTimeoutMs_ = ms; }

private:
    struct Sent {
        qint64 number;
        int mid;
    };
    struct Feed {
        std::deque<Sent> inFlight;  // published, not yet acknowledged, in number order
    };
    struct Controller {
        std::unique_ptr<MqttLink> link;
        Feed events, switchings;
        bool waited = false;  // the first connection was waited for
        quint32 serial = 0;
        std::set<int> retainedPending;  // ids of the retained messages not yet acknowledged
    };
    Controller &controller(const PublishedDevice &d);
    QString topic(const PublishedDevice &d, const char *leaf) const;
    // Publishes the rows after the acknowledged ones; true when the link took them all.
    void publishRows(
        Controller &c, Feed &f, Journal kind, const PublishedDevice &device, DatabaseConnection &db);
    // Moves the mark over the rows acknowledged in order.
    void settle(Controller &c, Feed &f, Journal kind, quint32 serial);

    MqttSettings settings_;
    PublishMarks marks_;
    std::function<void(const QString &)> warn_;
    bool goodbye_ = false;
    bool refusalTold_ = false;
    std::atomic<bool> brokerAway_ {false};  // a link's first wait for its connection timed out
    std::atomic<bool> brokerSlow_ {false};  // a wait for acknowledgements timed out this cycle
    QString marksTrouble_;
    int ackTimeoutMs_ = 10000;
    std::mutex mutex_;  // the map of controllers
    QHash<quint32, std::shared_ptr<Controller>> controllers_;
    QHash<QString, quint32> serialOf_;  // by controller name: the serial it last answered
};
