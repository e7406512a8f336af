#include "publish/mqtt_link.h"

#include <mosquitto.h>

#include <chrono>

namespace {
constexpr int kKeepAliveS = 30;
constexpr unsigned kReconnectDelayS = 1;
constexpr unsigned kReconnectDelayMaxS = 30;
constexpr int kGoodbyeWaitMs = 2000;

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString refusalText(int rc)
{
    switch (rc) {
    case 4:
        return QStringLiteral("bad user name or password");
    case 5:
        return QStringLiteral("not authorised");
    default:
        return QString::fromUtf8(mosquitto_connack_string(rc));
    }
}
}  // namespace

MqttLink::MqttLink(const MqttSettings &settings, const QString &clientId, const QString &willTopic,
    const QByteArray &willPayload, std::function<void(const QString &)> refused)
    : settings_(settings),
      clientId_(clientId),
      willTopic_(willTopic),
      willPayload_(willPayload),
      refused_(std::move(refused))
{
    initLibrary();
}

MqttLink::~MqttLink()
{
    if (!mosq_) return;
    if (connected() && !goodbye_.isEmpty()) {
        if (const auto mid = publish(willTopic_, goodbye_, 1, true)) waitAcknowledged({*mid}, kGoodbyeWaitMs);
    }
    mosquitto_disconnect(mosq_);
    if (looping_) mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
}

QString MqttLink::start()
{
    // A clean session: what must not be lost is kept by the marks, not by the broker.
    mosq_ = mosquitto_new(clientId_.toUtf8().constData(), true, this);
    if (!mosq_) return QStringLiteral("the MQTT client cannot be made");
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, &MqttLink::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttLink::onDisconnect);
    mosquitto_publish_callback_set(mosq_, &MqttLink::onPublish);
    mosquitto_reconnect_delay_set(mosq_, kReconnectDelayS, kReconnectDelayMaxS, true);
    if (!settings_.username.isEmpty())
        mosquitto_username_pw_set(mosq_, settings_.username.toUtf8().constData(),
            settings_.password.isEmpty() ? nullptr : settings_.password.toUtf8().constData());
    if (!willTopic_.isEmpty())
        mosquitto_will_set(mosq_, willTopic_.toUtf8().constData(), int(willPayload_.size()),
            willPayload_.constData(), 1, true);
    if (settings_.tls) {
        const QByteArray ca = settings_.caFile.toLocal8Bit(), cert = settings_.certFile.toLocal8Bit(),
                         key = settings_.keyFile.toLocal8Bit();
        const int rc = mosquitto_tls_set(mosq_, ca.isEmpty() ? nullptr : ca.constData(),
            ca.isEmpty() ? "/etc/ssl/certs" : nullptr, cert.isEmpty() ? nullptr : cert.constData(),
            key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return QStringLiteral("%1: the TLS files cannot be used (%2)")
                .arg(settings_.brokerName(), QString::fromUtf8(mosquitto_strerror(rc)));
    }
    // A broker that is not there yet is tried again by the network thread.
    mosquitto_connect_async(mosq_, settings_.host.toUtf8().constData(), settings_.port, kKeepAliveS);
    const int rc = mosquitto_loop_start(mosq_);
    if (rc != MOSQ_ERR_SUCCESS)
        return QStringLiteral("%1: %2").arg(
            settings_.brokerName(), QString::fromUtf8(mosquitto_strerror(rc)));
    looping_ = true;
    return QString();
}

bool MqttLink::connected() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

bool MqttLink::waitConnected(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A refusal is an answer too: no use waiting for the rest of the time.
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return connected_ || refusedOnce_; });
    return connected_;
}

std::optional<int> MqttLink::publish(const QString &topic, const QByteArray &payload, int qos, bool retain)
{
    // Queued only while connected: the library would keep the rest in memory for as long as
    // the broker is away, and the marks publish it again anyway.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!mosq_ || !connected_) return std::nullopt;
    int mid = 0;
    // The network thread runs the callbacks, so holding the lock here blocks no callback of
    // this call; an acknowledgement of this id cannot be counted before it is forgotten.
    const int rc = mosquitto_publish(
        mosq_, &mid, topic.toUtf8().constData(), int(payload.size()), payload.constData(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) return std::nullopt;
    // Ids run round after 65535: an old acknowledgement of this id is not this message's.
    acked_.erase(mid);
    return mid;
}

void MqttLink::waitAcknowledged(const std::set<int> &mids, int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        if (!connected_) return true;
        for (const int m : mids)
            if (!acked_.count(m)) return false;
        return true;
    });
}

bool MqttLink::acknowledged(int mid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return acked_.erase(mid) > 0;
}

void MqttLink::onConnect(mosquitto *, void *self, int rc)
{
    auto *l = static_cast<MqttLink *>(self);
    std::function<void(const QString &)> tell;
    QString text;
    {
        std::lock_guard<std::mutex> lock(l->mutex_);
        l->connected_ = rc == 0;
        if (rc != 0) l->refusedOnce_ = true;
        if (rc != 0 && !l->refusalTold_ && l->refused_) {
            l->refusalTold_ = true;
            tell = l->refused_;
            text = QStringLiteral("%1 refused the login%2 (%3); publishing waits for it, collection goes on")
                       .arg(l->settings_.brokerName(),
                           l->settings_.username.isEmpty()
                               ? QString()
                               : QStringLiteral(" of \"%1\"").arg(l->settings_.username),
                           refusalText(rc));
        }
    }
    l->changed_.notify_all();
    if (tell) tell(text);
}

void MqttLink::onDisconnect(mosquitto *, void *self, int)
{
    auto *l = static_cast<MqttLink *>(self);
    {
        std::lock_guard<std::mutex> lock(l->mutex_);
        l->connected_ = false;
    }
    l->changed_.notify_all();
}

void MqttLink::onPublish(mosquitto *, void *self, int mid)
{
    auto *l = static_cast<MqttLink *>(self);
    {
        std::lock_guard<std::mutex> lock(l->mutex_);
        l->acked_.insert(mid);
    }
    l->changed_.notify_all();
}
