// The exact request bytes the workstation sends, written by hand to the simulator,
// and the exact reply layout it expects back.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/sim_process.h"

using namespace simtest;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads until `want` bytes arrived or `ms` passed.
Bytes readSome(int fd, size_t want, int ms)
{
    Bytes out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Stops at the deadline, on a poll timeout or error, or on end of stream or a read error. A
    // single read may bring more than want.
    while (out.size() < want) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) break;
        pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        uint8_t buf[512];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

// Modbus RTU CRC-16 over the first n bytes, with initial value 0xFFFF and the reflected polynomial
// 0xA001.
uint16_t crc16(const Bytes &b, size_t n)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

class RawFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim_.start({"--tcp", "127.0.0.1:0", "--pty"})) << sim_.errorOutput();
    }
    int openPty()
    {
        const int fd = open(sim_.ptyPath().c_str(), O_RDWR | O_NOCTTY);
        termios t {};
        tcgetattr(fd, &t);
        // Raw mode, so the terminal layer passes bytes unchanged, with no echo and no line
        // editing.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        return fd;
    }
    int openTcp()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        // The port is the one the simulator's first TCP listener reports.
        a.sin_port = htons(static_cast<uint16_t>(sim_.tcp().at(0).port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        return fd;
    }
    SimProcess sim_;
};

TEST_F(RawFrames, SerialReadOfTheSignalizationBlock)
{
    const int fd = openPty();
    // A function 3 read of 14 registers from 16 on unit 1, followed by its two CRC bytes.
    const Bytes req = {0x01, 0x03, 0x00, 0x10, 0x00, 0x0E, 0xC5, 0xCB};
    ASSERT_EQ(write(fd, req.data(), req.size()), 8);
    // Expected size: address, function and byte count, 28 data bytes for 14 registers, and 2 CRC
    // bytes, which makes 33.
    const Bytes reply = readSome(fd, 5 + 28, 1000);
    ASSERT_EQ(reply.size(), 33u);
    EXPECT_EQ(reply[0], 0x01);
    EXPECT_EQ(reply[1], 0x03);
    EXPECT_EQ(reply[2], 28);
    // CRC low byte first on the wire
    const uint16_t crc = crc16(reply, 31);
    EXPECT_EQ(reply[31], crc & 0xFF);
    EXPECT_EQ(reply[32], crc >> 8);
    close(fd);
}

TEST_F(RawFrames, SerialFrameWithABadCrcIsIgnored)
{
    const int fd = openPty();
    // The good frame from the previous test with only its last CRC byte changed.
    const Bytes bad = {0x01, 0x03, 0x00, 0x10, 0x00, 0x0E, 0xC5, 0xCC};
    ASSERT_EQ(write(fd, bad.data(), bad.size()), 8);
    // No byte within 300 ms: the frame is dropped without any answer.
    EXPECT_TRUE(readSome(fd, 1, 300).empty());
    close(fd);
}

TEST_F(RawFrames, TcpReadAndServiceWrite)
{
    const int fd = openTcp();
    // MBAP header: transaction 1, protocol 0 and length 6 (the unit byte plus 5 PDU bytes), then
    // unit 1 and the same read as on the serial link.
    const Bytes read = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x10, 0x00, 0x0E};
    ASSERT_EQ(send(fd, read.data(), read.size(), 0), 12);
    Bytes reply = readSome(fd, 9 + 28, 1000);
    ASSERT_EQ(reply.size(), 37u);
    // The header echoes the transaction and gives length 31: unit, function, byte count and 28
    // data bytes.
    EXPECT_EQ(
        Bytes(reply.begin(), reply.begin() + 9), (Bytes {0x00, 0x01, 0x00, 0x00, 0x00, 31, 0x01, 0x03, 28}));

    // 257 into register 1000 clears the measurements journal
    const Bytes write = {
        0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x01, 0x10, 0x03, 0xE8, 0x00, 0x01, 0x02, 0x01, 0x01};
    ASSERT_EQ(send(fd, write.data(), write.size(), 0), 15);
    // The function 16 reply echoes start 0x03E8 and count 1 in a 12-byte frame.
    reply = readSome(fd, 12, 1000);
    EXPECT_EQ(reply, (Bytes {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x10, 0x03, 0xE8, 0x00, 0x01}));
    // The counter at 300 is checked through the simulator process's command interface rather than
    // over Modbus.
    EXPECT_EQ(sim_.command("get 300"), "ok 0");
    close(fd);
}

TEST_F(RawFrames, GarbageOnTcpClosesOnlyThatConnection)
{
    const int bad = openTcp();
    const Bytes junk = {0xDE, 0xAD, 0xBE, 0xEF, 0xFF, 0xFF, 0x00, 0x00};
    ASSERT_EQ(send(bad, junk.data(), junk.size(), 0), 8);
    uint8_t c;
    pollfd p {bad, POLLIN, 0};
    // Readable with recv returning 0 means the simulator shut the connection down in order.
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_EQ(recv(bad, &c, 1, 0), 0);  // closed by the device
    close(bad);
    // A new connection made after that is still answered.
    modbus_t *ctx = connectTcp(sim_.tcp().at(0));
    uint16_t v;
    EXPECT_EQ(modbus_read_registers(ctx, 0, 1, &v), 1);
    closeMaster(ctx);
}

TEST(RawSerial, ServesASerialDeviceItIsGiven)
{
    // the test holds the other end of the "cable": a pty master
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // The slave path is what the simulator opens as its serial device.
    const std::string slave = ptsname(master);
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--serial", slave, "--baud", "19200", "--parity", "even"})) << sim.errorOutput();
    EXPECT_TRUE(sim.tcp().empty());  // a serial link given: no default TCP listener
    const Bytes req = {0x01, 0x03, 0x00, 0x10, 0x00, 0x0E, 0xC5, 0xCB};
    ASSERT_EQ(write(master, req.data(), req.size()), 8);
    // The same 33-byte reply as over the simulator's own pty.
    const Bytes reply = readSome(master, 33, 1000);
    ASSERT_EQ(reply.size(), 33u);
    EXPECT_EQ(reply[2], 28);
    EXPECT_EQ(sim.stop(), 0);
    close(master);
}

}  // namespace
