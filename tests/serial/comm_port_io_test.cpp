// Moving bytes through the serial port component on a pty: deliveries on the window thread,
// the two rings (limits, wrap-around, a full ring), flushing, closing under traffic and
// from inside a delivery, and the ports that cannot be opened or go away.
#include "common/scripted_dialogs.h"
#include "serial/comm_port.h"
#include "tests/support/pty_pair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

class PortOnPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        port.setPortName(pty.slavePath());
    }
    void open()
    {
        port.OpenPort();
        ASSERT_TRUE(port.Open());
    }
    // Collects every byte OnDataReceived sees, checking it runs on the window thread.
    void collect()
    {
        port.OnDataReceived = [this](TCommPort *sender, int count) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            EXPECT_EQ(sender, &port);
            // Count is what the ring held at delivery; more may have come since.
            EXPECT_GT(count, 0);
            EXPECT_LE(static_cast<unsigned>(count), port.GetInBuffUsed());
            ++deliveries;
            QByteArray chunk(count, 0);
            received += chunk.left(port.GetBlock(chunk.data(), count));
        };
    }
    ScopedScriptedDialogs seen;
    PtyPair pty;
    TCommPort port;
    QByteArray received;
    int deliveries = 0;
};

TEST_F(PortOnPty, ReceivedBytesReachOnDataReceivedInOrder)
{
    int opens = 0;
    port.OnOpen = [&](TCommPort *, int error) {
        ++opens;
        EXPECT_EQ(error, 0);
    };
    collect();
    open();
    EXPECT_EQ(opens, 1);
    const QByteArray reply = QByteArray::fromHex("0103080001000200030004E2B9");
    ASSERT_TRUE(pty.send(reply));
    ASSERT_TRUE(waitFor([&] { return received.size() >= reply.size(); }));
    EXPECT_EQ(received, reply);
    EXPECT_GE(deliveries, 1);

    // Binary bytes that a terminal would interpret pass unchanged.
    received.clear();
    const QByteArray binary = QByteArray::fromHex("000D0A0D11130304FF7F1A");
    ASSERT_TRUE(pty.send(binary));
    ASSERT_TRUE(waitFor([&] { return received.size() >= binary.size(); }));
    EXPECT_EQ(received, binary);
}

TEST_F(PortOnPty, PutBlockAcceptsWhatFitsAndAllOfItIsSent)
{
    open();
    const QByteArray data = pattern(5000);
    EXPECT_EQ(port.PutBlock(data.constData(), data.size()), 4096);
    EXPECT_EQ(pty.receive(4096), data.left(4096));
    EXPECT_TRUE(pty.receiveFor(50).isEmpty());
    EXPECT_TRUE(waitFor([&] { return port.GetOutBuffUsed() == 0; }));
    EXPECT_EQ(port.GetOutBuffFree(), 4096u);

    EXPECT_TRUE(port.PutChar('A'));
    EXPECT_EQ(port.PutString("BC"), 2);
    EXPECT_EQ(pty.receive(3), "ABC");
}

// PutBlock writes to the device itself while the ring is empty; bytes it queues behind a full
// driver must still leave after the ones the writer holds, never before them.
TEST_F(PortOnPty, BytesKeepTheirOrderWhetherWrittenAtOnceOrQueued)
{
    open();
    const QByteArray data = pattern(200000, 3);
    QByteArray got;
    std::atomic<bool> done {false};
    std::thread farEnd([&] {
        // A slow device: pauses that let the driver fill, so that later blocks queue.
        while (got.size() < data.size()) {
            const QByteArray part =
                pty.receive(std::min<int>(1500, static_cast<int>(data.size() - got.size())), 5000);
            if (part.isEmpty()) break;
            got += part;
            if (got.size() % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        done = true;
    });
    int sent = 0, queued = 0;
    while (sent < data.size() && !done) {
        const int accepted =
            port.PutBlock(data.constData() + sent, std::min(333, static_cast<int>(data.size()) - sent));
        sent += accepted;
        if (port.GetOutBuffUsed() > 0) ++queued;
        if (accepted == 0) QThread::usleep(200);
    }
    farEnd.join();
    EXPECT_EQ(sent, data.size());
    EXPECT_GT(queued, 0);  // the ring was used, not only the direct path
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
}

TEST_F(PortOnPty, TransmitRingWrapsAround)
{
    port.SetOBuffSize(16);
    open();
    const QByteArray first = pattern(10), second = pattern(12, 100);
    ASSERT_EQ(port.PutBlock(first.constData(), first.size()), 10);
    EXPECT_EQ(pty.receive(10), first);
    ASSERT_TRUE(waitFor([&] { return port.GetOutBuffUsed() == 0; }));
    ASSERT_EQ(port.PutBlock(second.constData(), second.size()), 12);  // crosses the end
    EXPECT_EQ(pty.receive(12), second);
}

TEST_F(PortOnPty, GetBlockReadsAcrossTheWrapPointInOrder)
{
    port.SetIBuffSize(16);
    open();  // no OnDataReceived: the bytes stay in the ring
    const QByteArray data = pattern(20, 1);
    ASSERT_TRUE(pty.send(data.left(10)));
    ASSERT_TRUE(waitFor([&] { return port.GetInBuffUsed() == 10; }));
    char buf[64];
    ASSERT_EQ(port.GetBlock(buf, 6), 6);
    EXPECT_EQ(QByteArray(buf, 6), data.left(6));
    ASSERT_TRUE(pty.send(data.mid(10)));
    ASSERT_TRUE(waitFor([&] { return port.GetInBuffUsed() == 14; }));
    EXPECT_EQ(port.GetInBuffFree(), 2u);
    // More than the ring holds is asked for: what it holds comes, across the wrap point.
    ASSERT_EQ(port.GetBlock(buf, sizeof buf), 14);
    EXPECT_EQ(QByteArray(buf, 14), data.mid(6));
    EXPECT_EQ(port.GetBlock(buf, sizeof buf), 0);
    EXPECT_FALSE(port.CharReady());
}

TEST_F(PortOnPty, FullReceiveRingWaitsForRoomWithoutLosingBytes)
{
    port.SetIBuffSize(16);
    open();
    const QByteArray data = pattern(300, 7);
    ASSERT_TRUE(pty.send(data));
    ASSERT_TRUE(waitFor([&] { return port.GetInBuffUsed() == 16; }));
    QThread::msleep(20);
    EXPECT_EQ(port.GetInBuffUsed(), 16u);  // the driver keeps the rest
    QByteArray got;
    ASSERT_TRUE(waitFor(
        [&] {
            char c[5];
            got += QByteArray(c, port.GetBlock(c, sizeof c));
            return got.size() >= data.size();
        },
        5000));
    EXPECT_EQ(got, data);
}

TEST_F(PortOnPty, FlushInBufferDropsWhatWasReceived)
{
    open();
    ASSERT_TRUE(pty.send("stale"));
    ASSERT_TRUE(waitFor([&] { return port.GetInBuffUsed() == 5; }));
    port.FlushInBuffer();
    EXPECT_EQ(port.GetInBuffUsed(), 0u);
    collect();
    ASSERT_TRUE(pty.send("fresh"));
    ASSERT_TRUE(waitFor([&] { return received.size() >= 5; }));
    EXPECT_EQ(received, "fresh");
}

TEST_F(PortOnPty, CloseWhileBytesArriveStopsEverythingAndRaisesOnCloseOnce)
{
    int closes = 0;
    port.OnClose = [&](TCommPort *) { ++closes; };
    collect();
    open();
    std::atomic<bool> stop {false};
    std::thread peer([&] {
        const QByteArray burst = pattern(64);
        while (!stop) {
            pty.send(burst);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    ASSERT_TRUE(waitFor([&] { return deliveries >= 20; }));
    port.ClosePort();
    const int deliveriesAtClose = deliveries;
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(closes, 1);
    waitFor([] { return false; }, 100);  // late deliveries would run here
    stop = true;
    peer.join();
    EXPECT_EQ(deliveries, deliveriesAtClose);
    EXPECT_EQ(closes, 1);

    // The port opens again and works.
    pty.receiveFor(10);
    received.clear();
    open();
    ASSERT_TRUE(pty.send("again"));
    ASSERT_TRUE(waitFor([&] { return received.endsWith("again"); }));
}

TEST_F(PortOnPty, ClosingFromInsideADeliveryDoesNotDeadlock)
{
    int closes = 0;
    port.OnClose = [&](TCommPort *) { ++closes; };
    port.OnDataReceived = [&](TCommPort *sender, int) {
        ++deliveries;
        sender->ClosePort();
    };
    port.OnRxDSignal = [&](TCommPort *sender) { sender->ClosePort(); };
    open();
    ASSERT_TRUE(pty.send(pattern(100)));
    ASSERT_TRUE(waitFor([&] { return !port.Open(); }));
    waitFor([] { return false; }, 50);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(deliveries <= 1, true);
}

// A handler that runs a nested event loop (a box, a wait) while more bytes arrive is not
// entered again: the next delivery waits until it has returned, and then brings the rest.
// Closing the port at the end of such a handler releases the delivery that waits.
TEST_F(PortOnPty, ADeliveryWaitsForTheHandlerBeforeIt)
{
    for (const bool closeInside : {false, true}) {
        SCOPED_TRACE(closeInside ? "closing inside" : "staying open");
        int depth = 0, deepest = 0;
        received.clear();
        deliveries = 0;
        port.OnDataReceived = [&](TCommPort *sender, int count) {
            deepest = std::max(deepest, ++depth);
            ++deliveries;
            QByteArray chunk(count, 0);
            received += chunk.left(sender->GetBlock(chunk.data(), count));
            if (deliveries == 1) {
                EXPECT_TRUE(pty.send("second"));
                waitFor([&] { return sender->GetInBuffUsed() >= 6; }, 2000);
                waitFor([] { return false; }, 50);  // a second delivery would run in here
                if (closeInside) sender->ClosePort();
            }
            --depth;
        };
        open();
        ASSERT_TRUE(pty.send("first"));
        if (closeInside) {
            ASSERT_TRUE(waitFor([&] { return !port.Open(); }));
            waitFor([] { return false; }, 50);
            EXPECT_EQ(deliveries, 1);
        } else {
            ASSERT_TRUE(waitFor([&] { return received == "firstsecond"; }));
            EXPECT_EQ(deliveries, 2);
            port.ClosePort();
        }
        EXPECT_EQ(deepest, 1);
        pty.receiveFor(10);
    }
}

TEST_F(PortOnPty, LineEventHandlersRunOnTheWindowThread)
{
    int rx = 0, tx = 0, eventChar = 0;
    const auto onWindowThread = [] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    };
    port.OnRxDSignal = [&](TCommPort *) {
        onWindowThread();
        ++rx;
    };
    port.OnTxDSignal = [&](TCommPort *) {
        onWindowThread();
        ++tx;
    };
    port.OnRxEventSignal = [&](TCommPort *) {
        onWindowThread();
        ++eventChar;
    };
    port.SetEventChar(0x7E);
    open();
    ASSERT_TRUE(pty.send("abc"));
    ASSERT_TRUE(waitFor([&] { return rx > 0; }));
    EXPECT_EQ(eventChar, 0);  // not watched by default
    ASSERT_EQ(port.PutString("out"), 3);
    ASSERT_TRUE(waitFor([&] { return tx > 0; }));
    EXPECT_EQ(pty.receive(3), "out");

    port.setMonitorEvents(kDefaultMonitorEvents | eventBit(evRxEventChar));
    ASSERT_TRUE(pty.send("x~y"));
    ASSERT_TRUE(waitFor([&] { return eventChar > 0; }));

    // Events left out of the mask are not reported.
    port.setMonitorEvents(0);
    rx = 0;
    char drop[64];
    port.GetBlock(drop, sizeof drop);
    ASSERT_TRUE(pty.send("zz"));
    ASSERT_TRUE(waitFor([&] { return port.GetInBuffUsed() > 0; }));
    waitFor([] { return false; }, 30);
    EXPECT_EQ(rx, 0);
}

TEST_F(PortOnPty, ChangingARingSizeReopensAnOpenPort)
{
    QStringList events;
    port.OnOpen = [&](TCommPort *, int) { events << "open"; };
    port.OnClose = [&](TCommPort *) { events << "close"; };
    collect();
    open();
    port.SetIBuffSize(64);
    EXPECT_EQ(events, QStringList({"open", "close", "open"}));
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(port.GetInBuffFree(), 64u);
    ASSERT_TRUE(pty.send("ok"));
    ASSERT_TRUE(waitFor([&] { return received == "ok"; }));
}

TEST_F(PortOnPty, SecondOpenOfABusyPortFails)
{
    open();
    TCommPort other;
    other.setPortName(pty.slavePath());
    other.OpenPort();
    EXPECT_FALSE(other.Open());
    EXPECT_EQ(seen.count("Can't open COM port"), 1);
    EXPECT_TRUE(port.Open());
}

TEST_F(PortOnPty, FarEndGoneClosesThePortAndSaysSo)
{
    int closes = 0, errors = 0;
    port.OnClose = [&](TCommPort *) { ++closes; };
    port.OnErrorSignal = [&](TCommPort *, int) { ++errors; };
    open();
    pty.closeMaster();
    ASSERT_TRUE(waitFor([&] { return !port.Open(); }));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(seen.wasShown("COM port error", "COM port device is no longer available"));
    EXPECT_EQ(port.PutBlock("x", 1), 0);
}

// A reader stopped at a full receive ring still notices the far end going away.
TEST_F(PortOnPty, FarEndGoneWhileTheReceiveRingIsFullClosesThePort)
{
    int closes = 0;
    port.OnClose = [&](TCommPort *) { ++closes; };
    port.SetIBuffSize(16);
    open();
    ASSERT_TRUE(pty.send(pattern(300)));
    ASSERT_TRUE(waitFor([&] { return port.GetInBuffUsed() == 16; }));
    pty.closeMaster();
    ASSERT_TRUE(waitFor([&] { return !port.Open(); }));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(seen.wasShown("COM port error", "COM port device is no longer available"));
}

TEST_F(PortOnPty, DestroyingAnOpenPortClosesItQuietly)
{
    int closes = 0;
    auto owned = std::make_unique<TCommPort>();
    owned->setPortName(pty.slavePath());
    owned->OnClose = [&](TCommPort *) { ++closes; };
    owned->OnDataReceived = [&](TCommPort *, int) { ++deliveries; };
    owned->OpenPort();
    ASSERT_TRUE(owned->Open());
    ASSERT_TRUE(pty.send("data"));
    QThread::msleep(20);  // a delivery is now waiting for the window thread
    owned.reset();
    waitFor([] { return false; }, 30);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(deliveries, 0);
}

TEST(CommPortOpen, PortsThatCannotBeOpenedLeaveItClosed)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString paths[] = {
        dir.filePath("missing"), dir.filePath("plain"), dir.path(), "/dev/ttyS-1", QString()};
    for (const QString &path : paths) {
        ScopedScriptedDialogs seen;
        TCommPort port;
        int opens = 0;
        port.OnOpen = [&](TCommPort *, int) { ++opens; };
        if (path.isEmpty())
            port.SetComNumber(0);  // no such serial device
        else
            port.setPortName(path);
        port.SetOpen(true);
        EXPECT_FALSE(port.Open()) << path.toStdString();
        EXPECT_EQ(opens, 0);
        ASSERT_EQ(seen.shown.size(), 1) << path.toStdString();
        EXPECT_EQ(seen.shown[0].caption, "COM port error");
        EXPECT_EQ(seen.shown[0].text, "Can't open COM port");
        EXPECT_EQ(seen.shown[0].icon, DialogIcon::Error);
    }
}

int openDescriptors()
{
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
}

// A device that opens while the process has no descriptors left for the port's own wake-ups:
// refused like a device that does not open, nothing kept, and the port opens once there are.
TEST(CommPortOpen, NoDescriptorsLeftForThePortRefusesTheOpen)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ScopedScriptedDialogs seen;
    TCommPort port;
    port.setPortName(pty.slavePath());
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int before = openDescriptors();
    // Room for exactly one more descriptor, the device's (descriptors below the lowest free
    // number are all taken).
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    port.OpenPort();
    const bool opened = port.Open();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_FALSE(opened);
    ASSERT_EQ(seen.shown.size(), 1u);
    EXPECT_EQ(seen.shown[0].text, "Can't open COM port");
    EXPECT_EQ(openDescriptors(), before);

    port.OpenPort();  // the device was not left locked or exclusive
    EXPECT_TRUE(port.Open());
}

}  // namespace
