#include "collect/fleet_publisher.h"

#include "collect/fleet_collector.h"
#include "database/database_connection.h"
#include "database/event_codes.h"
#include "publish/journal_feed.h"
#include "publish/mqtt_link.h"
#include "schema/journal_tables.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>

namespace {
constexpr int kFirstConnectWaitMs = 3000;
constexpr int kRowsPerRead = 500;
constexpr Journal kFedJournals[] = {Journal::Events, Journal::Switchings};

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

const char *leafOf(Journal kind)
{
    return kind == Journal::Events ? "events" : "switches";
}

// Where a failure leaves the controller: unreachable, or answering with a fault elsewhere.
bool linkFailure(const QString &kind)
{
    return kind == QLatin1String("no-connection") || kind == QLatin1String("port") ||
        kind == QLatin1String("no-reply") || kind == QLatin1String("closed") ||
        kind == QLatin1String("resting");
}
}  // namespace

FleetPublisher::FleetPublisher(const MqttSettings &settings, const QString &dataDir,
    const QString &databaseUrl, std::function<void(const QString &)> warn)
    : settings_(settings), marks_(dataDir, databaseUrl), warn_(std::move(warn))
{ }

FleetPublisher::~FleetPublisher()
{
    QHash<quint32, std::shared_ptr<Controller>> all;
    {
        // A link's network thread may be waiting for the lock to report a refusal.
        std::lock_guard<std::mutex> lock(mutex_);
        all.swap(controllers_);
    }
    for (auto &c : all) {
        if (!c->link) continue;
        if (!goodbye_) c->link->setGoodbye(QByteArray());
        c->link.reset();  // says goodbye, disconnects: the will is not sent
    }
}

QString FleetPublisher::topic(const PublishedDevice &d, const char *leaf) const
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(settings_.topicPrefix, topicLevel(d.station))
        .arg(d.serialNumber)
        .arg(QLatin1String(leaf));
}

FleetPublisher::Controller &FleetPublisher::controller(const PublishedDevice &d)
{
    std::shared_ptr<Controller> c;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        c = controllers_.value(d.serialNumber);
        if (!c) {
            c = std::make_shared<Controller>();
            controllers_.insert(d.serialNumber, c);
        }
    }
    if (!c->link) {
        const QString status = topic(d, "status");
        c->link = std::make_unique<MqttLink>(settings_,
            QStringLiteral("%1-%2").arg(settings_.clientIdOrDefault()).arg(d.serialNumber), status,
            compact(
                statusPayload(d, false, QStringLiteral("the collector's connection was lost"), QDateTime())),
            [this](const QString &text) {
                // Every controller's link meets the same refusal: one message is enough.
                std::lock_guard<std::mutex> lock(mutex_);
                if (warn_ && !refusalTold_) warn_(text);
                refusalTold_ = true;
            });
        c->link->setGoodbye(
            compact(statusPayload(d, false, QStringLiteral("the collector stopped"), QDateTime())));
        if (const QString why = c->link->start(); !why.isEmpty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (warn_) warn_(why);
        }
    }
    return *c;
}

void FleetPublisher::beforeStoring(quint32 serial, DatabaseConnection &db)
{
    const DeviceTableNames tables = DeviceTableNames::forSerial(serial);
    for (const Journal kind : kFedJournals) {
        if (marks_.mark(serial, kind)) continue;
        const qint64 highest = highestRowNumber(db, kind, tables.name(kind));
        if (highest >= 0) marks_.setMark(serial, kind, highest);
    }
}

void FleetPublisher::settle(Controller &c, Feed &f, Journal kind, quint32 serial)
{
    std::optional<qint64> last;
    while (!f.inFlight.empty() && c.link->acknowledged(f.inFlight.front().mid)) {
        last = f.inFlight.front().number;
        f.inFlight.pop_front();
    }
    if (last) marks_.setMark(serial, kind, *last);
}

void FleetPublisher::publishRows(
    Controller &c, Feed &f, Journal kind, const PublishedDevice &d, DatabaseConnection &db)
{
    const QString table = DeviceTableNames::forSerial(d.serialNumber).name(kind);
    if (!db.hasTable(table)) return;
    qint64 after = marks_.mark(d.serialNumber, kind).value_or(0);
    // A table emptied at the workstation numbers its rows from 1 again.
    if (f.inFlight.empty() && highestRowNumber(db, kind, table) < after) after = 0;
    if (!f.inFlight.empty()) after = f.inFlight.back().number;
    QHash<int, QString> codes;
    if (kind == Journal::Events) codes = loadEventCodes(db);
    for (;;) {
        QVector<FeedRow> rows;
        QString error;
        if (!readRowsAfter(db, kind, table, after, kRowsPerRead, d, codes, &rows, &error) || rows.isEmpty())
            return;
        for (const FeedRow &r : rows) {
            const auto mid = c.link->publish(topic(d, leafOf(kind)), compact(r.payload), 1, false);
            if (!mid) return;  // the broker went away: the next cycle goes on from the mark
            f.inFlight.push_back({r.number, *mid});
            after = r.number;
        }
    }
}

void FleetPublisher::publish(const FleetDevice &device, const CollectOutcome &o, DatabaseConnection &db)
{
    PublishedDevice d;
    d.name = o.name;
    d.station = device.station.isEmpty() ? settings_.station : device.station;
    if (o.serialNumber) {
        std::lock_guard<std::mutex> lock(mutex_);
        serialOf_.insert(o.name, *o.serialNumber);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto known = o.serialNumber ? o.serialNumber : device.serialNumber;
        if (known)
            d.serialNumber = *known;
        else if (serialOf_.contains(o.name))
            d.serialNumber = serialOf_.value(o.name);
        else
            return;  // never answered, no serial number expected: no topic to name
    }
    // Another controller than the one expected: nothing of it is published under either name.
    if (o.failKind == QLatin1String("mismatch")) return;
    Controller &c = controller(d);
    c.serial = d.serialNumber;
    // A new link is given a moment to connect, unless another one found the broker away:
    // a broker that is down must not hold every controller of the first cycle.
    if (!c.waited) {
        c.waited = true;
        if (!brokerAway_ && !c.link->waitConnected(kFirstConnectWaitMs)) brokerAway_ = true;
    }
    if (!c.link->connected()) return;
    brokerAway_ = false;
    // Acknowledgements that came since the last cycle.
    settle(c, c.events, Journal::Events, d.serialNumber);
    settle(c, c.switchings, Journal::Switchings, d.serialNumber);
    auto send = [&](const char *leaf, const QJsonObject &payload) {
        if (const auto mid = c.link->publish(topic(d, leaf), compact(payload), 1, true))
            c.retainedPending.insert(*mid);
    };
    const bool online = !linkFailure(o.failKind) && o.serialNumber;
    send("status",
        statusPayload(d, online, online ? QString() : o.failKind + QStringLiteral(": ") + o.message,
            QDateTime::currentDateTime()));
    if (o.live) {
        send("state", statePayload(d, *o.live));
        send("alarms", alarmsPayload(d, *o.live));
    }
    if (o.serialNumber) {
        publishRows(c, c.events, Journal::Events, d, db);
        publishRows(c, c.switchings, Journal::Switchings, d, db);
    }
    // The lane waits for this controller's acknowledgements before its next controller: the
    // link's thread sends while nothing else runs on the lane (a broker that stops answering
    // holds it once: later waits end with the time limit of the cycle).
    std::set<int> mids = c.retainedPending;
    for (const Feed *f : {&c.events, &c.switchings})
        for (const Sent &s : f->inFlight) mids.insert(s.mid);
    if (!mids.empty() && !brokerSlow_) {
        QElapsedTimer waited;
        waited.start();
        c.link->waitAcknowledged(mids, ackTimeoutMs_);
        if (waited.elapsed() >= ackTimeoutMs_) brokerSlow_ = true;
    }
    settle(c, c.events, Journal::Events, d.serialNumber);
    settle(c, c.switchings, Journal::Switchings, d.serialNumber);
}

void FleetPublisher::saveMarks()
{
    QVector<std::shared_ptr<Controller>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        all = controllers_.values().toVector();
    }
    const QDeadlineTimer deadline(ackTimeoutMs_);
    for (const auto &c : all) {
        if (!c->link) continue;
        std::set<int> mids = c->retainedPending;
        for (const Feed *f : {&c->events, &c->switchings})
            for (const Sent &s : f->inFlight) mids.insert(s.mid);
        // One time limit for all: a broker that stops acknowledging holds the cycle once.
        const qint64 left = deadline.remainingTime();
        if (!mids.empty() && left > 0) c->link->waitAcknowledged(mids, int(left));
        // Acknowledgements of the retained messages are not kept.
        for (auto it = c->retainedPending.begin(); it != c->retainedPending.end();)
            it = c->link->acknowledged(*it) ? c->retainedPending.erase(it) : std::next(it);
        settle(*c, c->events, Journal::Events, c->serial);
        settle(*c, c->switchings, Journal::Switchings, c->serial);
    }
    brokerSlow_ = false;
    const QString why = marks_.save();
    std::lock_guard<std::mutex> lock(mutex_);
    // Told once; a file that cannot be written costs a restart only messages published again.
    if (!why.isEmpty() && why != marksTrouble_ && warn_)
        warn_(QStringLiteral("the publishing marks cannot be saved: ") + why);
    marksTrouble_ = why;
}
