// The request engine's link over TCommPort: whole frames or nothing, discarding stale
// input, and received bytes handed on in bounded chunks with nothing left behind.
#include "common/scripted_dialogs.h"
#include "serial/comm_port.h"
#include "serial/comm_port_serial_link.h"
#include "tests/support/pty_pair.h"

#include <gtest/gtest.h>

namespace {

class LinkOnPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        port.setPortName(pty.slavePath());
    }
    ScopedScriptedDialogs seen;
    PtyPair pty;
    TCommPort port;
    CommPortSerialLink link {port};
};

TEST_F(LinkOnPty, WritesWholeFramesOnly)
{
    const QByteArray frame = QByteArray::fromHex("01030FA00076C6E2");
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.write(frame));

    port.SetOBuffSize(12);
    port.OpenPort();
    ASSERT_TRUE(link.isOpen());
    ASSERT_TRUE(link.write(frame));
    EXPECT_EQ(pty.receive(frame.size()), frame);

    // A frame larger than the ring's free space is refused whole.
    EXPECT_FALSE(link.write(pattern(13)));
    EXPECT_TRUE(pty.receiveFor(30).isEmpty());
    EXPECT_TRUE(link.write(QByteArray()));
}

TEST_F(LinkOnPty, DiscardInputDropsStaleBytes)
{
    port.OpenPort();
    ASSERT_TRUE(pty.send("late reply"));
    ASSERT_TRUE(waitFor([&] { return port.GetInBuffUsed() == 10; }));
    link.discardInput();
    EXPECT_EQ(port.GetInBuffUsed(), 0u);

    QByteArray got;
    link.deliverTo([&](const QByteArray &chunk) { got += chunk; });
    ASSERT_TRUE(pty.send("new"));
    ASSERT_TRUE(waitFor([&] { return got.size() >= 3; }));
    EXPECT_EQ(got, "new");
}

TEST_F(LinkOnPty, DeliversEverythingInChunksOfAtMost256Bytes)
{
    // A large ring lets several hundred bytes gather before one delivery.
    port.SetIBuffSize(4096);
    QByteArray got;
    int largest = 0;
    link.deliverTo([&](const QByteArray &chunk) {
        EXPECT_FALSE(chunk.isEmpty());
        largest = std::max(largest, int(chunk.size()));
        got += chunk;
    });
    port.OpenPort();
    // Let bytes gather without serving the window thread, so one delivery sees them all.
    const QByteArray data = pattern(700, 3);
    ASSERT_TRUE(pty.send(data));
    ASSERT_TRUE(waitFor([&] { return got.size() >= data.size(); }));
    EXPECT_EQ(got, data);
    EXPECT_LE(largest, CommPortSerialLink::kMaxChunk);
    EXPECT_EQ(port.GetInBuffUsed(), 0u);
}

TEST(CommPortSerialLinkDrain, EmptiesTheRingThoughMoreThanAChunkWaits)
{
    ScopedScriptedDialogs seen;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TCommPort port;
    port.setPortName(pty.slavePath());
    port.OpenPort();  // no handler yet: bytes pile up in the ring
    const QByteArray data = pattern(600, 9);
    ASSERT_TRUE(pty.send(data));
    ASSERT_TRUE(waitFor([&] { return port.GetInBuffUsed() == 600; }));
    QVector<int> sizes;
    QByteArray got;
    CommPortSerialLink::drain(port, [&](const QByteArray &c) {
        sizes << int(c.size());
        got += c;
    });
    EXPECT_EQ(got, data);
    EXPECT_EQ(sizes, QVector<int>({256, 256, 88}));
}

}  // namespace
