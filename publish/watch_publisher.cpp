/*
 * Wraps one MqttLink for the watched controller. start builds the link with a client id made from
 * the settings and the serial number, sets the will and the goodbye on the status topic, and waits
 * briefly for the first connection. publishLive and publishOffline then publish retained QoS 1
 * payloads through the link that start created.
 */
#include "publish/watch_publisher.h"

#include "publish/mqtt_link.h"

#include <QJsonDocument>

namespace {
constexpr int kFirstConnectWaitMs = 3000;

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
}  // namespace

WatchPublisher::WatchPublisher(
    const MqttSettings &settings, const PublishedDevice &device, std::function<void(const QString &)> warn)
    : settings_(settings), device_(device), warn_(std::move(warn))
{ }

WatchPublisher::~WatchPublisher() = default;

QString WatchPublisher::topic(const char *leaf) const
{
    // Topics have the form prefix/station/serial/leaf, with only the station passed through
    // topicLevel, for example "ktzrpn/station/123/status".
    return QStringLiteral("%1/%2/%3/%4")
        .arg(settings_.topicPrefix, topicLevel(device_.station))
        .arg(device_.serialNumber)
        .arg(QLatin1String(leaf));
}

QString WatchPublisher::start()
{
    link_ = std::make_unique<MqttLink>(settings_,
        QStringLiteral("%1-watch-%2").arg(settings_.clientIdOrDefault()).arg(device_.serialNumber),
        topic("status"),
        compact(statusPayload(device_, false, QStringLiteral("watch's connection was lost"), {})), warn_);
    link_->setGoodbye(compact(statusPayload(device_, false, QStringLiteral("watch stopped"), {})));
    const QString why = link_->start();
    // The wait runs only after a good start, and its result is ignored, since the link keeps
    // retrying on its own.
    if (why.isEmpty()) link_->waitConnected(kFirstConnectWaitMs);
    return why;
}

void WatchPublisher::publishLive(const LiveReading &r)
{
    // Retained and QoS 1; a broker that is away misses a poll, the next one brings it up to date.
    link_->publish(topic("status"), compact(statusPayload(device_, true, QString(), r.readAt)), 1, true);
    link_->publish(topic("state"), compact(statePayload(device_, r)), 1, true);
    link_->publish(topic("alarms"), compact(alarmsPayload(device_, r)), 1, true);
}

void WatchPublisher::publishOffline(const QString &reason)
{
    link_->publish(topic("status"),
        compact(statusPayload(device_, false, reason, QDateTime::currentDateTime())), 1, true);
}
