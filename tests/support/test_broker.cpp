/*
 * Runs a real mosquitto broker from a temporary folder, plus a libmosquitto subscriber for tests.
 * start picks two free loopback ports, makes certificates and a password file through run, writes
 * mosquitto.conf and hands over to launch. launch starts the broker and polls until both listeners
 * accept connections, and restart reuses the same folder, config and ports. The subscriber's
 * callbacks run on libmosquitto's network thread and share messages_ and subscribed_ with the test
 * thread under mutex_, waking waiters through changed_.
 */
#include "tests/support/test_broker.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <mosquitto.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

namespace {
quint16 freePort()
{
    QTcpServer s;
    // The system picks the port; the server closes when s goes out of scope, leaving the port for
    // the broker. Gives 0 on failure.
    return s.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0) ? s.serverPort() : 0;
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
}  // namespace

QString TestBroker::run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Waits up to 60 s; the reason carries the merged output, and an empty string means success.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll());
    return QString();
}

QString TestBroker::start()
{
    if (!dir_.isValid()) return QStringLiteral("no temporary folder");
    port_ = freePort();
    tlsPort_ = freePort();
    const QString d = dir_.path() + QLatin1Char('/');
    const QString openssl = QStringLiteral("openssl");
    // A certificate authority and a server certificate for 127.0.0.1 signed by it.
    if (!writeText(d + "san.ext", "subjectAltName=IP:127.0.0.1\n")) return QStringLiteral("cannot write");
    for (const QStringList &args :
        {QStringList {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "ca.key", "-out",
             d + "ca.crt", "-days", "2", "-subj", "/CN=Test CA"},
            QStringList {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "server.key", "-out",
                d + "server.csr", "-subj", "/CN=127.0.0.1"},
            QStringList {"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.crt", "-CAkey", d + "ca.key",
                "-CAcreateserial", "-out", d + "server.crt", "-days", "2", "-extfile", d + "san.ext"}})
        if (const QString why = run(openssl, args); !why.isEmpty()) return why;
    if (const QString why = run(QStringLiteral("mosquitto_passwd"),
            {"-b", "-c", d + "passwd", QString::fromLatin1(kUser), QString::fromLatin1(kPassword)});
        !why.isEmpty())
        return why;
    if (!writeText(d + "password.txt", QByteArray(kPassword) + "\n")) return QStringLiteral("cannot write");
    const passwd *me = getpwuid(getuid());
    QByteArray conf;
    // The broker runs as the current user; root is the fallback when the lookup fails.
    conf += "user " + QByteArray(me ? me->pw_name : "root") + "\n";
    conf += "allow_anonymous false\npassword_file " + (d + "passwd").toUtf8() + "\n";
    // With autosave_interval 0 the broker writes its persistence database only when it exits,
    // which is why stop sends SIGTERM before a restart.
    conf += "persistence true\npersistence_location " + d.toUtf8() + "\nautosave_interval 0\n";
    conf += "max_queued_messages 100000\nlog_dest file " + (d + "broker.log").toUtf8() + "\n";
    conf += "listener " + QByteArray::number(port_) + " 127.0.0.1\n";
    conf += "listener " + QByteArray::number(tlsPort_) + " 127.0.0.1\n";
    // These lines follow the second listener line, so TLS applies to tlsPort_ while port_ stays
    // plain.
    conf += "cafile " + (d + "ca.crt").toUtf8() + "\ncertfile " + (d + "server.crt").toUtf8() + "\nkeyfile " +
        (d + "server.key").toUtf8() + "\n";
    if (!writeText(d + "mosquitto.conf", conf)) return QStringLiteral("cannot write");
    return launch();
}

QString TestBroker::launch()
{
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    proc_.start(QStringLiteral("mosquitto"), {"-c", dir_.filePath("mosquitto.conf")});
    if (!proc_.waitForStarted(10000)) return QStringLiteral("mosquitto did not start");
    // Ready when both listeners take connections.
    for (int i = 0; i < 200; ++i) {
        QTcpSocket a, b;
        a.connectToHost(QStringLiteral("127.0.0.1"), port_);
        b.connectToHost(QStringLiteral("127.0.0.1"), tlsPort_);
        if (a.waitForConnected(100) && b.waitForConnected(100)) return QString();
        if (proc_.state() == QProcess::NotRunning)
            return QStringLiteral("mosquitto ended: ") + QString::fromLocal8Bit(proc_.readAll());
        QThread::msleep(50);
    }
    return QStringLiteral("mosquitto does not listen");
}

void TestBroker::stop()
{
    if (proc_.state() == QProcess::NotRunning) return;
    ::kill(pid_t(proc_.processId()), SIGTERM);
    // Falls back to SIGKILL after 10 s, in which case the broker saves no sessions.
    if (!proc_.waitForFinished(10000)) {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
}

QString TestBroker::restart()
{
    stop();
    return launch();
}

TestBroker::~TestBroker()
{
    stop();
}

TestSubscriber::TestSubscriber(const QString &clientId, bool persistent)
{
    mosquitto_lib_init();
    // clean_session is the opposite of persistent, and this is passed as user data so the static
    // callbacks can reach the object.
    mosq_ = mosquitto_new(clientId.toUtf8().constData(), !persistent, this);
    mosquitto_message_callback_set(mosq_, &TestSubscriber::onMessage);
    mosquitto_subscribe_callback_set(mosq_, &TestSubscriber::onSubscribe);
}

TestSubscriber::~TestSubscriber()
{
    disconnect();
    mosquitto_destroy(mosq_);
}

bool TestSubscriber::connect(quint16 port, const QString &filter)
{
    mosquitto_username_pw_set(mosq_, TestBroker::kUser, TestBroker::kPassword);
    if (mosquitto_connect(mosq_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Reset before the network thread starts, so an acknowledgement from an earlier connect
        // cannot satisfy the wait below.
        subscribed_ = false;
    }
    mosquitto_loop_start(mosq_);
    if (mosquitto_subscribe(mosq_, nullptr, filter.toUtf8().constData(), 1) != MOSQ_ERR_SUCCESS) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits up to 10 s for onSubscribe, which sets the flag when the broker acknowledges the
    // subscription.
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return subscribed_; });
}

void TestSubscriber::disconnect()
{
    mosquitto_disconnect(mosq_);
    // With false, this waits for the network thread to end after the disconnect instead of
    // cancelling it.
    mosquitto_loop_stop(mosq_, false);
}

bool TestSubscriber::waitFor(const std::function<bool(const QVector<ReceivedMessage> &)> &done, int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // done runs with mutex_ held, once at the start and again on each notification, so it must not
    // call messages() or clear(), which lock the same mutex.
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done(messages_); });
}

QVector<ReceivedMessage> TestSubscriber::messages()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

void TestSubscriber::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
}

void TestSubscriber::onMessage(mosquitto *, void *self, const mosquitto_message *m)
{
    auto *s = static_cast<TestSubscriber *>(self);
    {
        std::lock_guard<std::mutex> lock(s->mutex_);
        // Topic and payload are copied because libmosquitto frees the message when the callback
        // returns.
        s->messages_.append({QString::fromUtf8(m->topic),
            QByteArray(static_cast<const char *>(m->payload), m->payloadlen), m->retain});
    }
    s->changed_.notify_all();
}

void TestSubscriber::onSubscribe(mosquitto *, void *self, int, int, const int *)
{
    auto *s = static_cast<TestSubscriber *>(self);
    {
        std::lock_guard<std::mutex> lock(s->mutex_);
        s->subscribed_ = true;
    }
    s->changed_.notify_all();
}
