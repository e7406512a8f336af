// Parallel connects on loopback: listeners, refusing addresses and silent ones (full accept
// queues), each settled with its own outcome; the bound on connects in flight.
#include "devices/parallel_connector.h"
#include "tests/devices/silent_hosts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Outcome = ParallelConnector::Outcome;

// Returns true once each of the first `count` slots is neither Pending nor NotStarted, and false
// when `timeoutMs` runs out first. Events are pumped in slices of at most 20 ms, each ended early
// by any `settled` signal.
bool waitAllSettled(ParallelConnector &c, int count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    const auto pending = [&] {
        for (int i = 0; i < count; ++i)
            if (c.outcome(i) == Outcome::Pending || c.outcome(i) == Outcome::NotStarted) return true;
        return false;
    };
    while (pending() && t.elapsed() < timeoutMs) {
        // A new loop each round, so the connection to `settled` goes away with it.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        QObject::connect(&c, &ParallelConnector::settled, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !pending();
}

TEST(ParallelConnector, EachAddressGetsItsOwnOutcome)
{
    const quint16 port = SilentHosts::freePort();
    ASSERT_NE(port, 0);
    QTcpServer live;
    ASSERT_TRUE(live.listen(QHostAddress(QStringLiteral("127.0.0.61")), port));
    SilentHosts silent;
    ASSERT_TRUE(silent.add(QStringLiteral("127.0.0.62"), port));

    ParallelConnector c;
    // Slot 3 is skipped (empty host), slot 4 is not an address.
    c.start({QStringLiteral("127.0.0.61"), QStringLiteral("127.0.0.62"), QStringLiteral("127.0.0.63"),
                QString(), QStringLiteral("not.an.ip")},
        port, 300, 8);
    // Only slots 0 to 2 are awaited, because slot 3 stays NotStarted and waiting on it would
    // always time out.
    ASSERT_TRUE(waitAllSettled(c, 3, 3000));
    EXPECT_EQ(c.outcome(0), Outcome::Connected);
    EXPECT_EQ(c.outcome(1), Outcome::Failed);  // timed out
    EXPECT_EQ(c.outcome(2), Outcome::Failed);  // refused
    EXPECT_EQ(c.outcome(3), Outcome::NotStarted);
    EXPECT_EQ(c.outcome(4), Outcome::Failed);

    // The connected descriptor passes to the test, which closes it.
    const int fd = c.takeDescriptor(0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(c.takeDescriptor(0), -1);  // taken once
    EXPECT_EQ(c.takeDescriptor(1), -1);
    if (fd >= 0) ::close(fd);
}

// Twelve silent addresses under a bound of five, so the connects run in waves and each one fails
// on its own.
TEST(ParallelConnector, SilentAddressesWaitTogetherWithinTheBound)
{
    const quint16 port = SilentHosts::freePort();
    SilentHosts silent;
    QStringList hosts;
    for (int n = 70; n < 82; ++n) {
        const QString ip = QStringLiteral("127.0.0.%1").arg(n);
        ASSERT_TRUE(silent.add(ip, port)) << ip.toStdString();
        hosts << ip;
    }
    ParallelConnector c;
    c.start(hosts, port, 400, 5);
    // Checked right after start, before any event runs, so start itself fills the bound.
    EXPECT_EQ(c.inFlight(), 5);
    ASSERT_TRUE(waitAllSettled(c, int(hosts.size()), 10000));
    EXPECT_EQ(c.maxInFlightSeen(), 5);
    for (int i = 0; i < hosts.size(); ++i) EXPECT_EQ(c.outcome(i), Outcome::Failed) << i;
    EXPECT_EQ(c.inFlight(), 0);
}

TEST(ParallelConnector, StopClosesWhatWasNotTaken)
{
    const quint16 port = SilentHosts::freePort();
    QTcpServer live;
    ASSERT_TRUE(live.listen(QHostAddress(QStringLiteral("127.0.0.64")), port));
    SilentHosts silent;
    ASSERT_TRUE(silent.add(QStringLiteral("127.0.0.65"), port));
    ParallelConnector c;
    // The long timeout keeps slot 1 pending when stop runs.
    c.start({QStringLiteral("127.0.0.64"), QStringLiteral("127.0.0.65")}, port, 5000, 4);
    ASSERT_TRUE(live.waitForNewConnection(2000));
    QTcpSocket *accepted = live.nextPendingConnection();
    ASSERT_NE(accepted, nullptr);
    // stop settles the pending slot as Failed and closes the untaken descriptor of slot 0, which
    // the peer sees as a disconnect.
    c.stop();
    EXPECT_EQ(c.outcome(1), Outcome::Failed);
    EXPECT_EQ(c.takeDescriptor(0), -1);
    // The peer sees the connection closed.
    EXPECT_TRUE(
        accepted->waitForDisconnected(2000) || accepted->state() == QAbstractSocket::UnconnectedState);
}

}  // namespace
