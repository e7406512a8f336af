// Run-time control of the simulator and its command line.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "tests/support/sim_process.h"

using namespace simtest;

namespace {

// Each test gets its own simulator on a free loopback port, because ":0" lets the system choose.
// It also gets one TCP master with a 0.5 s timeout, which TearDown closes.
class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here stops the test body from running, so the body never uses a missing
        // endpoint or a null context.
        ASSERT_TRUE(sim_.start({"--tcp", "127.0.0.1:0"})) << sim_.errorOutput();
        ctx_ = connectTcp(sim_.tcp().at(0), 0.5);
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override { closeMaster(ctx_); }

    // Reads one holding register. On a failed read it records the failure and returns 0, so the
    // caller's comparison still runs.
    uint16_t reg(int r)
    {
        uint16_t v = 0;
        EXPECT_EQ(modbus_read_registers(ctx_, r, 1, &v), 1) << "register " << r;
        return v;
    }

    SimProcess sim_;
    modbus_t *ctx_ = nullptr;
};

TEST_F(ControlTest, AddedRecordsAreStampedWithTheDeviceClock)
{
    const int before = reg(300);
    // The reply carries the journal's new count, before + 5. Writing that count to register 301
    // and then reading 19 registers from there gives a record. Words 2..7 of that record form the
    // date and time, which must be within 10 s of the local clock in either direction.
    EXPECT_EQ(sim_.command("add-records measurements 5"), "ok measurements " + std::to_string(before + 5));
    ASSERT_EQ(reg(300), before + 5);
    ASSERT_EQ(modbus_write_register(ctx_, 301, before + 5), 1);
    uint16_t r[19];
    ASSERT_EQ(modbus_read_registers(ctx_, 301, 19, r), 19);
    const QDateTime stamp(QDate(r[2], r[3], r[4]), QTime(r[5], r[6], r[7]));
    EXPECT_LE(std::abs(stamp.secsTo(QDateTime::currentDateTime())), 10);

    // The other three journals use the "add" command. Only the start of each reply is checked,
    // since their counts are not known in advance.
    for (const char *journal : {"events", "switches", "oscillograms"}) {
        const std::string reply = sim_.command(std::string("add ") + journal + " 2");
        EXPECT_EQ(reply.rfind(std::string("ok ") + journal, 0), 0u) << reply;
    }
}

TEST_F(ControlTest, AlarmWarningAndSelfDiagnosisFlags)
{
    struct Case {
        const char *name;
        uint16_t statusBit;
        int word;  // a register that carries the cause
    };
    // Each flag has a bit in status register 16 and a word that holds its cause. For example,
    // "alarm on" must set the 4 bit of register 16 and make register 26 non-zero. "alarm off" must
    // clear both. Each flag is switched off before the next case, so the bits tested never
    // overlap.
    const Case cases[] = {{"alarm", 4, 26}, {"warning", 2, 20}, {"selfdiag", 1, 17}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sim_.command(std::string(c.name) + " on"), std::string("ok ") + c.name + " on");
        EXPECT_EQ(reg(16) & c.statusBit, c.statusBit);
        EXPECT_NE(reg(c.word), 0);
        EXPECT_EQ(sim_.command(std::string(c.name) + " off"), std::string("ok ") + c.name + " off");
        EXPECT_EQ(reg(16) & c.statusBit, 0);
        EXPECT_EQ(reg(c.word), 0);
    }
}

TEST_F(ControlTest, SilenceAndDroppedConnection)
{
    EXPECT_EQ(sim_.command("silent on"), "ok silent on");
    uint16_t v;
    // While silent, the simulator sends no reply, so the read fails with ETIMEDOUT after the
    // fixture's 0.5 s timeout.
    EXPECT_EQ(modbus_read_registers(ctx_, 0, 1, &v), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(sim_.command("silent off"), "ok silent off");
    // Throws away anything still pending on the connection, so a late reply cannot be taken as the
    // answer to the next read.
    modbus_flush(ctx_);
    EXPECT_EQ(reg(0), 9);

    // The reply counts the connections that were dropped: here there is one, the fixture's master.
    // The same context is then reconnected and read again.
    EXPECT_EQ(sim_.command("drop"), "ok dropped 1");
    EXPECT_EQ(modbus_read_registers(ctx_, 0, 1, &v), -1);
    modbus_close(ctx_);
    ASSERT_EQ(modbus_connect(ctx_), 0);
    EXPECT_EQ(reg(0), 9);
}

TEST_F(ControlTest, RegistersFaultsAndClearing)
{
    EXPECT_EQ(sim_.command("set 4002 1234"), "ok");
    EXPECT_EQ(reg(4002), 1234);  // pinned although the main window moves
    EXPECT_EQ(sim_.command("get 4002"), "ok 1234");
    EXPECT_EQ(sim_.command("unpin 4002"), "ok");

    // A fault with times 1 affects only the next request. The first read gets exception 6, which
    // libmodbus reports as MODBUS_ENOBASE + 6, and the read that follows is answered normally.
    EXPECT_EQ(sim_.command(R"(fault {"action": "exception", "code": 6, "start": 0, "times": 1})"),
        "ok fault added");
    uint16_t v;
    EXPECT_EQ(modbus_read_registers(ctx_, 0, 1, &v), -1);
    EXPECT_EQ(errno, MODBUS_ENOBASE + 6);
    EXPECT_EQ(reg(0), 9);

    // Clearing one journal sets register 700 to 0, while register 300 keeps its count.
    EXPECT_EQ(sim_.command("clear events"), "ok cleared");
    EXPECT_EQ(reg(700), 0);
    EXPECT_NE(reg(300), 0);
}

TEST_F(ControlTest, APinnedRegisterKeepsItsValueOverAWrite)
{
    EXPECT_EQ(sim_.command("pin 834 99"), "ok");
    const uint16_t written = 57;
    // The master sees the write succeed, yet the pinned value 99 stays. Only after unpin does the
    // same write take effect.
    EXPECT_EQ(modbus_write_registers(ctx_, 834, 1, &written), 1);  // accepted
    EXPECT_EQ(reg(834), 99);
    EXPECT_EQ(sim_.command("unpin 834"), "ok");
    EXPECT_EQ(modbus_write_registers(ctx_, 834, 1, &written), 1);
    EXPECT_EQ(reg(834), 57);
}

TEST_F(ControlTest, BadCommandsGetAnErrorLine)
{
    // Unknown words, out-of-range numbers, a missing argument, broken JSON and a bare "clear" must
    // each get a reply that begins with "error: ". The loop goes on through every line.
    for (const char *line : {"frobnicate", "add-records diary 5", "add-records measurements -1",
             "alarm maybe", "set 7000 1", "set 10 70000", "pin 6000 1", "pin 834", "get 0 500", "@9 status",
             "fault {not json", R"(fault {"action": "explode"})", "clear"}) {
        const std::string reply = sim_.command(line);
        EXPECT_EQ(reply.rfind("error: ", 0), 0u) << line << " -> " << reply;
    }
    EXPECT_EQ(reg(0), 9);  // still serving
    // After quit, the process is expected to exit by itself with status 0.
    EXPECT_EQ(sim_.command("quit"), "ok stopping");
    EXPECT_EQ(sim_.stop(0), 0);
}

TEST(SimControlSocket, CommandsOverAUnixSocketOwnerOnly)
{
    const std::string file = writeTempFile("placeholder", "");
    // The socket is placed in the folder of a fresh temporary file. Mode 0600 limits it to the
    // owner.
    const std::string path = file.substr(0, file.rfind('/')) + "/control.sock";
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--control", path})) << sim.errorOutput();
    struct stat st { };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // Both commands go in one write. "@12255420" picks a device by its serial, the same serial the
    // default device reports in registers 1 and 2.
    const std::string commands = "add-records @12255420 switches 4\nsilent on\n";
    ASSERT_EQ(write(fd, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
    std::string replies;
    char buf[256];
    // Replies may come in pieces, so reading goes on until both newlines have arrived.
    while (std::count(replies.begin(), replies.end(), '\n') < 2) {
        const ssize_t n = read(fd, buf, sizeof buf);
        ASSERT_GT(n, 0);
        replies.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(replies, "ok switches 34\nok silent on\n");
    close(fd);

    // A short 0.3 s timeout, because the read is expected to go unanswered after "silent on".
    modbus_t *ctx = connectTcp(sim.tcp().at(0), 0.3);
    uint16_t v;
    EXPECT_EQ(modbus_read_registers(ctx, 0, 1, &v), -1);
    closeMaster(ctx);
    EXPECT_EQ(sim.stop(), 0);
    // The simulator must remove its socket file when it exits.
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the socket is removed at exit";
}

TEST(SimSignals, StopsCleanlyOnSigintAndSigterm)
{
    // A new simulator for each signal, with a pty as well, so both kinds of listener are shut
    // down.
    for (int sig : {SIGINT, SIGTERM}) {
        SimProcess sim;
        ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--pty"})) << sim.errorOutput();
        EXPECT_EQ(sim.stop(sig), 0) << "signal " << sig;
    }
}

TEST(SimCommandLine, BadInputGetsAMessageAndExitStatus2)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *message;
    };
    const std::string broken = writeTempFile("broken.json", "{\"devices\": [ {\"serial\": 5,, } ]}");
    const std::string unknown = writeTempFile("unknown.json", R"({"devices": [{"serail": 5}]})");
    const std::string twice = writeTempFile("twice.json", R"({"devices": [{"address": 3}, {"address": 3}]})");
    const std::string badFault =
        writeTempFile("fault.json", R"({"devices": [{"faults": [{"action": "melt"}]}]})");
    const std::string badPieces =
        writeTempFile("pieces.json", R"({"devices": [{"faults": [{"action": "split", "pieces": [3, 0]}]}]})");
    const std::string one = writeTempFile("one.json", R"({"devices": [{"address": 3}]})");
    const std::string badCount =
        writeTempFile("count.json", R"({"devices": [{"journals": {"events": 70000}}]})");
    const Case cases[] = {
        {"unknown option", {"--bogus"}, "unknown option \"--bogus\""},
        {"missing value", {"--tcp"}, "needs a value"},
        {"bad endpoint", {"--tcp", "localhost"}, "HOST:PORT"},
        {"bad port", {"--tcp", "127.0.0.1:70000"}, "port"},
        {"bad seed", {"--seed", "x"}, "--seed"},
        {"missing scenario", {"--scenario", "/nonexistent/s.json"}, "scenario /nonexistent/s.json"},
        {"broken JSON", {"--scenario", broken}, "line 1"},
        {"unknown field", {"--scenario", unknown}, "devices[0].serail is not a known field"},
        {"address twice", {"--scenario", twice}, "is used by another device"},
        {"unknown fault", {"--scenario", badFault}, "unknown fault action"},
        {"bad piece size", {"--scenario", badPieces}, "sizes 1..300"},
        {"journal too long", {"--scenario", badCount}, "0..65535"},
        {"more endpoints than devices", {"--scenario", one, "--tcp", "127.0.0.1:0", "--tcp", "127.0.0.2:0"},
            "--tcp endpoints"},
        {"bad serial device", {"--serial", "/nonexistent/tty"}, "/nonexistent/tty"},
        {"scenario from a device", {"--scenario", "/dev/zero"}, "not a regular file"},
        {"scenario that is a folder", {"--scenario", "/tmp"}, "not a regular file"},
    };
    // Each case starts a new process that must fail to start, exit with status 2, and print the
    // expected fragment on its error output.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim;
        EXPECT_FALSE(sim.start(c.args));
        EXPECT_EQ(sim.exitCode(), 2);
        EXPECT_NE(sim.errorOutput().find(c.message), std::string::npos) << sim.errorOutput();
    }
}

TEST(SimCommandLine, AddressInUse)
{
    SimProcess first;
    ASSERT_TRUE(first.start({"--tcp", "127.0.0.1:0"}));
    SimProcess second;
    // Binding the second simulator to the port the first already holds must fail with the system's
    // "Address already in use".
    EXPECT_FALSE(second.start({"--tcp", "127.0.0.1:" + std::to_string(first.tcp().at(0).port)}));
    EXPECT_EQ(second.exitCode(), 2);
    EXPECT_NE(second.errorOutput().find("Address already in use"), std::string::npos) << second.errorOutput();
}

TEST(SimCommandLine, DefaultControllerListensOnPort1502)
{
    SimProcess sim;
    if (!sim.start({})) {
        if (sim.errorOutput().find("in use") != std::string::npos)
            GTEST_SKIP() << "port 1502 is taken on this machine";
        FAIL() << sim.errorOutput();
    }
    ASSERT_EQ(sim.tcp().size(), 1u);
    EXPECT_EQ(sim.tcp()[0].host, "127.0.0.1");
    EXPECT_EQ(sim.tcp()[0].port, 1502);
    modbus_t *ctx = connectTcp(sim.tcp()[0]);
    ASSERT_NE(ctx, nullptr);
    uint16_t id[4];
    ASSERT_EQ(modbus_read_registers(ctx, 0, 4, id), 4);
    EXPECT_EQ(id[0], 9);
    // The serial is stored as two words, high word first: 12255420 = 187 × 65536 + 188, so id[1]
    // is 187 and id[2] is 188.
    EXPECT_EQ((uint32_t(id[1]) << 16) | id[2], 12255420u);
    EXPECT_EQ(id[3], 104);
    uint16_t counts[4];
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(modbus_read_registers(ctx, std::array<int, 3> {300, 700, 5000}[i], 1, &counts[i]), 1);
    ASSERT_EQ(modbus_read_registers(ctx, 1100, 1, &counts[3]), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(counts[i], 20);  // a few dozen records in each journal
        EXPECT_LE(counts[i], 99);
    }
    EXPECT_GE(counts[3], 2);
    closeMaster(ctx);
}

TEST(SimDevices, SeveralControllersOnLoopbackAddressesAndOneLine)
{
    // Two devices on separate loopback addresses share one pty, at addresses 1 and 5. The protocol
    // version "1.03" is read back as 103.
    const std::string scenario = writeTempFile("two.json", R"({
      "devices": [
        {"serial": 111, "address": 1, "tcp": "127.0.0.2:0"},
        {"serial": 222, "address": 5, "tcp": "127.0.0.3:0", "type": 7, "protocol_version": "1.03",
         "clock": "2016-03-05T09:07:02"}
      ]})");
    QElapsedTimer sinceStart;
    sinceStart.start();
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--scenario", scenario, "--pty"})) << sim.errorOutput();
    ASSERT_EQ(sim.tcp().size(), 2u);
    struct Expect {
        uint16_t type, version;
        uint32_t serial;
    };
    const Expect want[] = {{9, 104, 111}, {7, 103, 222}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sim.tcp()[i].host, i == 0 ? "127.0.0.2" : "127.0.0.3");
        // Each device is checked twice: over its own TCP endpoint and over the shared line, at its
        // address.
        for (modbus_t *ctx : {connectTcp(sim.tcp()[i]), connectRtu(sim.ptyPath(), i == 0 ? 1 : 5)}) {
            ASSERT_NE(ctx, nullptr);
            uint16_t id[4];
            ASSERT_EQ(modbus_read_registers(ctx, 0, 4, id), 4);
            EXPECT_EQ(id[0], want[i].type);
            EXPECT_EQ((uint32_t(id[1]) << 16) | id[2], want[i].serial);
            EXPECT_EQ(id[3], want[i].version);
            closeMaster(ctx);
        }
    }
    // the second device's clock started where the scenario says and runs on
    modbus_t *second = connectTcp(sim.tcp()[1]);
    uint16_t clock[6];
    ASSERT_EQ(modbus_read_registers(second, 10, 6, clock), 6);
    // Registers 10..15 hold the year, month, day, hour, minute and second. The second starts at 2
    // and may advance by the whole seconds that have passed, plus one. For example, after 1500 ms
    // it must be between 2 and 4.
    EXPECT_EQ(std::vector<uint16_t>(clock, clock + 4), (std::vector<uint16_t> {2016, 3, 5, 9}));
    EXPECT_EQ(clock[4], 7);
    EXPECT_GE(clock[5], 2);
    EXPECT_LE(clock[5], 3 + sinceStart.elapsed() / 1000) << "runs on by the seconds that passed";
    closeMaster(second);

    // nobody answers for address 7 on the line
    modbus_t *nobody = connectRtu(sim.ptyPath(), 7, 0.3);
    uint16_t v;
    EXPECT_EQ(modbus_read_registers(nobody, 0, 1, &v), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    closeMaster(nobody);
}

TEST(SimDevices, JournalsFollowTheSeed)
{
    // Reads record 10 from a new simulator started with the given seed. The same seed must give
    // the same 19 words, and a different seed must give different ones.
    auto record = [](const std::string &seed) {
        SimProcess sim;
        EXPECT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--seed", seed}));
        modbus_t *ctx = connectTcp(sim.tcp().at(0));
        std::vector<uint16_t> r(19);
        modbus_write_register(ctx, 301, 10);
        modbus_read_registers(ctx, 301, 19, r.data());
        closeMaster(ctx);
        return r;
    };
    const auto a = record("5");
    EXPECT_EQ(a, record("5"));
    EXPECT_NE(a, record("6"));
}

}  // namespace
