/*
 * Runs non-blocking IPv4 connects to a list of hosts, with at most maxInFlight pending at once.
 * start resets the slots and calls launchMore, which launches slots in order and re-arms one
 * single-shot timer for the earliest pending deadline. A write-ready notifier (onWritable) or that
 * timer (expire) settles a slot through finish, which frees its in-flight place, and launchMore
 * then fills the gap. Each outcome settled by launch or finish is announced through settled(slot).
 * A connected descriptor stays in its slot until takeDescriptor hands it over or stop closes it.
 */
#include "devices/parallel_connector.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ParallelConnector::ParallelConnector(QObject *parent) : QObject(parent)
{
    // One timer serves all slots: armTimer restarts it for whichever pending deadline comes first.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ParallelConnector::expire);
}

ParallelConnector::~ParallelConnector()
{
    stop();
}

void ParallelConnector::start(const QStringList &hosts, quint16 port, int timeoutMs, int maxInFlight)
{
    // An earlier run's sockets and notifiers are closed before its slots are replaced.
    stop();
    slots_ = QVector<Slot>(hosts.size());
    for (int i = 0; i < hosts.size(); ++i) slots_[i].host = hosts[i];
    port_ = port;
    timeoutMs_ = timeoutMs;
    // With 0 the launch loop would never start a connect, so at least one is allowed.
    maxInFlight_ = qMax(1, maxInFlight);
    next_ = 0;
    inFlight_ = 0;
    maxInFlightSeen_ = 0;
    clock_.start();
    launchMore();
}

ParallelConnector::Outcome ParallelConnector::outcome(int slot) const
{
    return slot >= 0 && slot < slots_.size() ? slots_[slot].outcome : Outcome::Failed;
}

int ParallelConnector::takeDescriptor(int slot)
{
    // A descriptor is given once; after that the slot stays Connected but its fd is -1, so a
    // second call returns -1.
    if (slot < 0 || slot >= slots_.size() || slots_[slot].outcome != Outcome::Connected) return -1;
    const int fd = slots_[slot].fd;
    slots_[slot].fd = -1;
    return fd;
}

void ParallelConnector::stop()
{
    timer_.stop();
    for (Slot &s : slots_) {
        if (s.notifier) {
            // Possibly inside its own signal: let the event loop delete it.
            s.notifier->setEnabled(false);
            s.notifier->deleteLater();
            s.notifier = nullptr;
        }
        if (s.fd >= 0) ::close(s.fd);
        s.fd = -1;
        // Stop leaves no slot Pending or NotStarted, so a caller reading outcome() sees a final
        // value; settled is not emitted for these.
        if (s.outcome == Outcome::Pending || s.outcome == Outcome::NotStarted) s.outcome = Outcome::Failed;
    }
    // Makes launchMore start nothing more until the next start.
    next_ = static_cast<int>(slots_.size());
    inFlight_ = 0;
}

void ParallelConnector::launchMore()
{
    while (inFlight_ < maxInFlight_ && next_ < slots_.size()) {
        const int slot = next_++;
        // An empty host is skipped without taking an in-flight place, and its outcome stays
        // NotStarted until stop.
        if (!slots_[slot].host.isEmpty()) launch(slot);
    }
    armTimer();
}

void ParallelConnector::launch(int slot)
{
    Slot &s = slots_[slot];
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    // Host names and malformed text fail here at once, without a socket and without counting as in
    // flight.
    if (::inet_pton(AF_INET, s.host.toLatin1().constData(), &addr.sin_addr) != 1) {
        s.outcome = Outcome::Failed;
        emit settled(slot);
        return;
    }
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s.fd < 0) {
        s.outcome = Outcome::Failed;
        emit settled(slot);
        return;
    }
    s.outcome = Outcome::Pending;
    // Each time-out counts from this slot's own launch, not from start.
    s.deadline = clock_.elapsed() + timeoutMs_;
    // Counted before connect so that finish, which decrements only for a Pending slot, balances it
    // even when connect completes at once.
    ++inFlight_;
    maxInFlightSeen_ = qMax(maxInFlightSeen_, inFlight_);
    const int r = ::connect(s.fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    if (r == 0) {
        finish(slot, Outcome::Connected);
        return;
    }
    // EINPROGRESS is the normal non-blocking case; any other error fails the slot immediately.
    if (errno != EINPROGRESS) {
        finish(slot, Outcome::Failed);
        return;
    }
    s.notifier = new QSocketNotifier(s.fd, QSocketNotifier::Write, this);
    connect(s.notifier, &QSocketNotifier::activated, this, [this, slot] { onWritable(slot); });
}

void ParallelConnector::onWritable(int slot)
{
    Slot &s = slots_[slot];
    // An activation after expire or stop already settled the slot is ignored.
    if (s.outcome != Outcome::Pending) return;
    int error = 0;
    socklen_t len = sizeof error;
    // SO_ERROR holds the result of the background connect; 0 means connected.
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    finish(slot, error == 0 ? Outcome::Connected : Outcome::Failed);
    launchMore();
}

void ParallelConnector::finish(int slot, Outcome outcome)
{
    Slot &s = slots_[slot];
    // deleteLater, because finish can run inside this notifier's own activated signal.
    if (s.notifier) {
        s.notifier->setEnabled(false);
        s.notifier->deleteLater();
        s.notifier = nullptr;
    }
    if (outcome != Outcome::Connected && s.fd >= 0) {
        ::close(s.fd);
        s.fd = -1;
    }
    if (s.outcome == Outcome::Pending) --inFlight_;
    s.outcome = outcome;
    emit settled(slot);
}

void ParallelConnector::expire()
{
    const qint64 now = clock_.elapsed();
    // Example with a 1000 ms time-out and slots launched at 0 and 300 ms: the timer fires at 1000,
    // slot 0 fails, slot 1 (due at 1300) stays pending, launchMore starts the next host and
    // re-arms for about 300 ms.
    for (int i = 0; i < slots_.size(); ++i)
        if (slots_[i].outcome == Outcome::Pending && slots_[i].deadline <= now) finish(i, Outcome::Failed);
    launchMore();
}

void ParallelConnector::armTimer()
{
    qint64 earliest = -1;
    for (const Slot &s : slots_)
        if (s.outcome == Outcome::Pending && (earliest < 0 || s.deadline < earliest)) earliest = s.deadline;
    if (earliest < 0) {
        timer_.stop();
        return;
    }
    // A deadline already passed gives 0, so the timer fires on the next event-loop turn.
    timer_.start(static_cast<int>(qMax<qint64>(0, earliest - clock_.elapsed())));
}
