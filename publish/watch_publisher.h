#pragma once
// ktzrpn-cli watch --mqtt: each poll's live values, alarms and status of the one controller
// watched, retained, on the same topics and in the same form as the collector's; its will
// marks the controller offline when watch dies.
#include "publish/live_payloads.h"
#include "publish/mqtt_settings.h"

#include <functional>
#include <memory>

class MqttLink;

class WatchPublisher
{
public:
    WatchPublisher(const MqttSettings &settings, const PublishedDevice &device,
        std::function<void(const QString &)> warn);
    ~WatchPublisher();
    // The reason the link cannot start, or empty.
    QString start();
    void publishLive(const LiveReading &r);
    void publishOffline(const QString &reason);

private:
    QString topic(const char *leaf) const;

    MqttSettings settings_;
    PublishedDevice device_;
    std::function<void(const QString &)> warn_;
    std::unique_ptr<MqttLink> link_;
};
