#pragma once
// One connection to the broker through libmosquitto, with its own network thread: it
// connects and reconnects by itself, carries a retained last will, publishes, and tells
// which QoS 1 messages the broker acknowledged. A broker that refuses the login is named
// once (never with the password); publishing waits for it, nothing else does.
#include "publish/mqtt_settings.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

struct mosquitto;

class MqttLink
{
public:
    // `clientId` unique per connection; the will goes to `willTopic` (retained, QoS 1) when
    // the connection is lost without a goodbye. `refused` gets the login refusal once.
    MqttLink(const MqttSettings &settings, const QString &clientId, const QString &willTopic,
        const QByteArray &willPayload, std::function<void(const QString &)> refused = {});
    // Publishes `goodbye` (retained, on the will's topic) when connected, then disconnects.
    ~MqttLink();
    MqttLink(const MqttLink &) = delete;
    MqttLink &operator=(const MqttLink &) = delete;

    // Starts the connection; the reason it cannot start (bad TLS files), or empty. A broker
    // not there yet is no failure: the link keeps trying.
    QString start();
    bool connected() const;
    // Waits up to `ms` for the connection, or for the broker's refusal (a first cycle right
    // after the start).
    bool waitConnected(int ms);
    // The message id, or nothing when it could not be queued (not connected).
    std::optional<int> publish(const QString &topic, const QByteArray &payload, int qos, bool retain);
    // Waits up to `ms` until every id in `mids` is acknowledged or the connection drops.
    void waitAcknowledged(const std::set<int> &mids, int ms);
    bool acknowledged(int mid);
    void setGoodbye(const QByteArray &payload) { goodbye_ = payload; }

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onPublish(mosquitto *, void *self, int mid);

    MqttSettings settings_;
    QString clientId_;
    QString willTopic_;
    QByteArray willPayload_;
    QByteArray goodbye_;
    std::function<void(const QString &)> refused_;
    mosquitto *mosq_ = nullptr;
    bool looping_ = false;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool connected_ = false;
    bool refusalTold_ = false;
    bool refusedOnce_ = false;
    std::set<int> acked_;
};
