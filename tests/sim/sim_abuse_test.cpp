// Peers that misbehave on purpose: a client that floods requests and never reads, frames that
// announce data they do not carry, an endless frame on the serial line, an endless control
// line, a control socket left behind. The simulator keeps serving everyone else and stops
// when told to.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "tests/support/sim_process.h"

using namespace simtest;

namespace {

using Ms = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

int openTcp(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    return fd;
}

// MBAP header with `len` bytes following it, unit 1, then the PDU bytes.
std::string tcpFrame(int tid, int len, std::initializer_list<int> pdu)
{
    std::string f {char(tid >> 8), char(tid), 0, 0, char(len >> 8), char(len), 1};
    for (int b : pdu) f.push_back(static_cast<char>(b));
    return f;
}

// How many of `n` reads of the identity block by a well-behaved master were answered. The
// master waits up to kHangMs for each: only a simulator that stopped serving it fails, not a
// busy machine.
constexpr int kHangMs = 10000;

int wellBehavedReads(const Endpoint &e, int n)
{
    modbus_t *ctx = connectTcp(e, kHangMs / 1000.0);
    EXPECT_NE(ctx, nullptr);
    if (!ctx) return 0;
    int answered = 0;
    for (int i = 0; i < n; ++i) {
        uint16_t v[4] = {};
        const int rc = modbus_read_registers(ctx, 0, 4, v);
        EXPECT_EQ(rc, 4) << "read " << i << ": " << modbus_strerror(errno);
        EXPECT_EQ(v[0], 9);
        if (rc == 4) ++answered;
    }
    closeMaster(ctx);
    return answered;
}

long long residentKb(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    return -1;
}

}  // namespace

TEST(SimAbuse, FloodingClientHoldsUpNeitherAnotherClientNorTheStopSignal)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0"})) << sim.errorOutput();
    const int bad = openTcp(sim.tcp().at(0).port);
    std::string frames;
    for (int i = 0; i < 512; ++i) frames += tcpFrame(i, 6, {3, 0, 0, 0, 1});
    std::atomic<bool> done {false};
    std::atomic<long long> sent {0};
    std::thread flooder([&] {
        size_t at = 0;  // the stream stays whole across partial sends
        while (!done) {
            const ssize_t n = send(bad, frames.data() + at, frames.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
                at = (at + static_cast<size_t>(n)) % frames.size();
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p {bad, POLLOUT, 0};
                poll(&p, 1, 10);
            } else {
                break;
            }
        }
    });
    const auto start = SteadyClock::now();
    while (sent < 256 * 1024 && SteadyClock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(Ms(10));
    EXPECT_GE(sent, 256 * 1024) << "the flood did not get going";

    EXPECT_EQ(wellBehavedReads(sim.tcp().at(0), 20), 20) << "the well-behaved client waits behind the flood";
    EXPECT_EQ(sim.command("status").rfind("ok", 0), 0u) << "the control channel is served too";

    // The flood is still on when the stop signal comes.
    EXPECT_EQ(sim.stop(SIGTERM, kHangMs), 0) << "not stopped by SIGTERM";
    done = true;
    flooder.join();
    close(bad);
}

TEST(SimAbuse, FramesThatDoNotCarryWhatTheyAnnounceHoldUpNobody)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0"})) << sim.errorOutput();
    const std::string before = sim.command("get 826 4");
    const int bad = openTcp(sim.tcp().at(0).port);
    std::string frames;
    for (int i = 0; i < 100; ++i) {
        // Function 16: 100 registers, 200 bytes announced, none sent.
        frames += tcpFrame(i, 7, {16, 0x03, 0x3A, 0, 100, 200});
    }
    // Shorter still: a read without its count, function 23 without its data.
    frames += tcpFrame(100, 3, {3, 0});
    frames += tcpFrame(101, 11, {23, 0, 0, 0, 1, 0x03, 0x3A, 0, 1, 2});
    ASSERT_EQ(send(bad, frames.data(), frames.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frames.size()));

    EXPECT_EQ(wellBehavedReads(sim.tcp().at(0), 10), 10);

    // Nothing of them was written, and the sender got no reply.
    EXPECT_EQ(sim.command("get 826 4"), before);
    pollfd p {bad, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 100), 0);
    close(bad);
    EXPECT_EQ(sim.stop(SIGTERM, kHangMs), 0);
}

TEST(SimAbuse, EndlessFrameOnTheLineIsNotKeptAndTheLineRecovers)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--pty"})) << sim.errorOutput();
    const int fd = open(sim.ptyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios t {};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const long long rssBefore = residentKb(sim.pid());

    // 16 MB of a function no length is known for, without a pause.
    const std::string block(64 * 1024, '\x41');
    for (int i = 0; i < 256; ++i) ASSERT_EQ(write(fd, block.data(), block.size()), ssize_t(block.size()));
    const long long grown = residentKb(sim.pid()) - rssBefore;
    EXPECT_LT(grown, 8 * 1024) << "the simulator kept " << grown << " kB of one frame";

    std::this_thread::sleep_for(Ms(100));  // the silence ends the garbage
    tcflush(fd, TCIOFLUSH);
    close(fd);
    modbus_t *ctx = connectRtu(sim.ptyPath(), 1, 1.0);
    ASSERT_NE(ctx, nullptr);
    uint16_t v = 0;
    EXPECT_EQ(modbus_read_registers(ctx, 0, 1, &v), 1) << modbus_strerror(errno);
    EXPECT_EQ(v, 9);
    closeMaster(ctx);
    EXPECT_EQ(sim.stop(SIGTERM, kHangMs), 0);
}

TEST(SimAbuse, SerialClientThatNeverReadsHoldsUpNobody)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--pty"})) << sim.errorOutput();
    const int fd = open(sim.ptyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios t {};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    // Read of register 0 at address 1, again and again, replies never read.
    const std::string request {1, 3, 0, 0, 0, 1, char(0x84), char(0x0A)};
    std::string requests;
    for (int i = 0; i < 512; ++i) requests += request;
    long long sent = 0;
    const auto end = SteadyClock::now() + Ms(500);
    while (SteadyClock::now() < end) {
        const ssize_t n = write(fd, requests.data(), requests.size() - requests.size() % request.size());
        if (n > 0)
            sent += n;
        else
            std::this_thread::sleep_for(Ms(1));
    }
    EXPECT_GT(sent, 0);
    EXPECT_EQ(wellBehavedReads(sim.tcp().at(0), 10), 10);
    EXPECT_EQ(sim.stop(SIGTERM, kHangMs), 0);
    close(fd);
}

TEST(SimAbuse, EndlessControlLineIsRefusedAndForgotten)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0"})) << sim.errorOutput();
    EXPECT_EQ(sim.command("get 0 " + std::string(200000, '1')), "error: line longer than 4096 characters");
    EXPECT_EQ(sim.command("get 0"), "ok 9");
    EXPECT_EQ(sim.stop(), 0);
}

TEST(SimAbuse, ControlSocketLeftByAKilledSimulatorIsTakenOver)
{
    const std::string dir = writeTempFile("placeholder", "");
    const std::string path = dir.substr(0, dir.rfind('/')) + "/control.sock";
    {
        SimProcess killed;
        ASSERT_TRUE(killed.start({"--tcp", "127.0.0.1:0", "--control", path})) << killed.errorOutput();
        killed.stop(SIGKILL);
    }
    struct stat st { };
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << "the killed simulator left its socket";

    SimProcess sim;
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--control", path})) << sim.errorOutput();
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(write(fd, "get 0\n", 6), 6);
    char buf[64] = {};
    EXPECT_GT(read(fd, buf, sizeof buf - 1), 0);
    EXPECT_STREQ(buf, "ok 9\n");
    close(fd);

    // A simulator that is alive keeps its socket; a file that is not a socket is left alone.
    SimProcess second;
    EXPECT_FALSE(second.start({"--tcp", "127.0.0.1:0", "--control", path}));
    EXPECT_EQ(second.exitCode(), 2);
    EXPECT_NE(second.errorOutput().find("in use"), std::string::npos) << second.errorOutput();
    const std::string file = writeTempFile("not-a-socket", "keep me");
    SimProcess third;
    EXPECT_FALSE(third.start({"--tcp", "127.0.0.1:0", "--control", file}));
    EXPECT_EQ(third.exitCode(), 2);
    std::ifstream kept(file);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
    EXPECT_EQ(sim.stop(), 0);
}
