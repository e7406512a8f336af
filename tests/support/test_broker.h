#pragma once
// A real mosquitto broker for the tests and benchmarks, in a temporary folder: a free loopback port with a
// password file, a TLS listener with a certificate authority and server certificate made
// by openssl for 127.0.0.1, persistence (a subscriber's session survives a restart). And a
// subscriber on libmosquitto that keeps every message it gets.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

struct mosquitto;

class TestBroker
{
public:
    static constexpr char kUser[] = "collector";
    static constexpr char kPassword[] = "s3cret-Pa55";

    // Makes the files and starts the broker; the reason when it cannot.
    QString start();
    // SIGTERM (the broker saves its sessions) and wait.
    void stop();
    // Again on the same ports with the same sessions.
    QString restart();
    ~TestBroker();

    quint16 port() const { return port_; }
    quint16 tlsPort() const { return tlsPort_; }
    QString caFile() const { return dir_.filePath("ca.crt"); }
    QString passwordFile() const { return dir_.filePath("password.txt"); }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(port_); }
    QString tlsUrl() const { return QStringLiteral("mqtts://127.0.0.1:%1").arg(tlsPort_); }
    QString path(const QString &name) const { return dir_.filePath(name); }

private:
    QString run(const QString &program, const QStringList &args);
    QString launch();

    QTemporaryDir dir_;
    QProcess proc_;
    quint16 port_ = 0, tlsPort_ = 0;
};

struct ReceivedMessage {
    QString topic;
    QByteArray payload;
    bool retained = false;
};

class TestSubscriber
{
public:
    // A session that the broker keeps (clean_session false) under `clientId`.
    TestSubscriber(const QString &clientId, bool persistent);
    ~TestSubscriber();
    // Connects to 127.0.0.1:port with the test login and subscribes to `filter` at QoS 1.
    bool connect(quint16 port, const QString &filter);
    void disconnect();
    // Waits until `done` holds for the messages so far (true) or `ms` passed (false).
    bool waitFor(const std::function<bool(const QVector<ReceivedMessage> &)> &done, int ms);
    QVector<ReceivedMessage> messages();
    void clear();

private:
    static void onMessage(mosquitto *, void *self, const struct mosquitto_message *m);
    static void onSubscribe(mosquitto *, void *self, int, int, const int *);

    mosquitto *mosq_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    QVector<ReceivedMessage> messages_;
    bool subscribed_ = false;
};
