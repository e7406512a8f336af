// Faults from the scenario, as an independent master sees them.

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "tests/support/sim_process.h"

using namespace simtest;

namespace {

enum class Link { Tcp, Rtu };

// Whole milliseconds elapsed on the monotonic clock since t0, so a change of the wall clock cannot
// disturb the timing checks.
long long msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
        .count();
}

// Sends the identity read by hand and counts the pieces its reply arrives in: a piece ends at a
// silence of `silenceMs`. A busy machine can only merge pieces, never add one.
int identityReplyPieces(modbus_t *ctx, int silenceMs, std::string *reply)
{
    // Unit 1, function 3, start 0, count 4: the same four registers readIdentity asks for.
    // libmodbus adds the framing, so over RTU the reply is 13 bytes: address, function, byte
    // count, eight data bytes and two CRC bytes.
    const uint8_t request[] = {1, 3, 0, 0, 0, 4};
    if (modbus_send_raw_request(ctx, request, sizeof request) < 0) return -1;
    const int fd = modbus_get_socket(ctx);
    int pieces = 0;
    bool silence = true;
    // Ends once all 13 bytes are in, or once the silent polls add up to 10 s. idle is never reset,
    // so the 10 s counts all silences together. A short reply still returns its piece count, and
    // the caller checks the reply size.
    for (int idle = 0; reply->size() < 13 && idle * silenceMs < 10000;) {  // 10 s: a hang
        pollfd p {fd, POLLIN, 0};
        // A poll that times out or fails marks a silence, so the next data to arrive opens a new
        // piece.
        if (poll(&p, 1, silenceMs) <= 0) {
            silence = true;
            ++idle;
            continue;
        }
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        // End of stream or a read error ends the count with -1.
        if (n <= 0) return -1;
        if (silence) ++pieces;
        silence = false;
        reply->append(buf, static_cast<size_t>(n));
    }
    return pieces;
}

// Returns libmodbus's result for registers 0..3: 4 on success, or -1 with errno set. out, when
// given, receives the four values.
int readIdentity(modbus_t *ctx, uint16_t *out = nullptr)
{
    uint16_t v[4];
    const int rc = modbus_read_registers(ctx, 0, 4, v);
    if (out) std::copy(v, v + 4, out);
    return rc;
}

// One parameter row: the test name, the link to use, one fault rule and the check run against a
// master connected to the faulty device.
struct FaultCase {
    const char *name;
    Link link;
    // JSON text of a single fault, spliced by the test body into the device's "faults" array.
    const char *rule;
    std::function<void(modbus_t *)> check;
};

// Shown by name, so test names stay the same from one build to the next.
void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

// libmodbus reports a failure as -1 with the cause in errno. An exception reply arrives as
// MODBUS_ENOBASE plus the exception code.
void expectError(int rc, int err)
{
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(errno, err) << modbus_strerror(errno);
}

const FaultCase kCases[] = {
    {"SilenceForOneCommand", Link::Tcp, R"({"action": "silence", "function": 3, "start": 300})",
        [](modbus_t *c) {
            uint16_t v;
            // The rule matches function 3 at start 300 only, so this read times out while the
            // identity read after it is answered.
            expectError(modbus_read_registers(c, 300, 1, &v), ETIMEDOUT);
            EXPECT_EQ(readIdentity(c), 4);  // other commands still answered
        }},
    {"SilenceAfterThreeRequests", Link::Rtu, R"({"action": "silence", "after": 3})",
        [](modbus_t *c) {
            // The first three requests are answered; from the fourth on the device stays silent.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(readIdentity(c), 4) << "request " << i + 1;
            expectError(readIdentity(c), ETIMEDOUT);
            expectError(readIdentity(c), ETIMEDOUT);
        }},
    {"ExceptionCode", Link::Tcp, R"({"action": "exception", "code": 4, "start": 16})",
        [](modbus_t *c) {
            uint16_t v[14];
            expectError(modbus_read_registers(c, 16, 14, v), MODBUS_ENOBASE + 4);
        }},
    {"BadCrcOnce", Link::Rtu, R"({"action": "bad_crc", "times": 1})",
        [](modbus_t *c) {
            // times 1: only the first reply is spoiled, so the second read succeeds.
            expectError(readIdentity(c), EMBBADCRC);
            EXPECT_EQ(readIdentity(c), 4);
        }},
    {"GarbledOverTcp", Link::Tcp, R"({"action": "bad_crc", "times": 1})",
        [](modbus_t *c) {
            // The same rule over TCP, which carries no CRC, shows up as bad data instead.
            // modbus_flush then drops whatever still waits on the socket before the next read.
            expectError(readIdentity(c), EMBBADDATA);
            modbus_flush(c);
            EXPECT_EQ(readIdentity(c), 4);
        }},
    {"SplitIntoChunksRtu", Link::Rtu, R"({"action": "split", "chunk": 3, "pause_ms": 30})",
        [](modbus_t *c) {
            const auto t0 = std::chrono::steady_clock::now();
            uint16_t v[4];
            // Chunks of 3 over 13 bytes give 3+3+3+3+1: five pieces with four pauses between them.
            ASSERT_EQ(readIdentity(c, v), 4);  // 13 bytes in 5 pieces
            EXPECT_EQ(v[0], 9);
            // Four pauses of 30 ms take at least 120 ms; with 5 ms of slack the bound is 115 ms.
            EXPECT_GE(msSince(t0), 4 * 30 - 5);
        }},
    {"SplitIntoGivenPiecesRtu", Link::Rtu, R"({"action": "split", "pieces": [3, 10], "pause_ms": 100})",
        [](modbus_t *c) {
            const auto t0 = std::chrono::steady_clock::now();
            std::string reply;
            // A 50 ms silence is shorter than the 100 ms pause, so the gap between the 3 bytes and
            // the 10 bytes counts as a piece boundary.
            const int pieces = identityReplyPieces(c, 50, &reply);
            ASSERT_EQ(reply.size(), 13u);  // 13 bytes in 2 pieces: one pause
            EXPECT_EQ(reply.substr(0, 5), std::string("\x01\x03\x08\x00\x09", 5));
            EXPECT_GE(msSince(t0), 100 - 5);
            EXPECT_GE(pieces, 1);
            EXPECT_LE(pieces, 2) << "more pieces than the two given";
        }},
    {"SplitIntoChunksTcp", Link::Tcp, R"({"action": "split", "chunk": 2, "pause_ms": 25})",
        [](modbus_t *c) {
            uint16_t v[4];
            ASSERT_EQ(readIdentity(c, v), 4);
            EXPECT_EQ(v[3], 104);
        }},
    {"PauseLongerThanTheByteTimeout", Link::Rtu, R"({"action": "split", "chunk": 4, "pause_ms": 300})",
        [](modbus_t *c) {
            // A 100 ms byte timeout is shorter than the 300 ms gap between 4-byte chunks, so
            // libmodbus gives up in the middle of the reply.
            modbus_set_byte_timeout(c, 0, 100000);
            expectError(readIdentity(c), ETIMEDOUT);
        }},
    {"LateReply", Link::Tcp, R"({"delay_ms": 400})",
        [](modbus_t *c) {
            modbus_set_response_timeout(c, 10, 0);  // waits out the delay on a busy machine too
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_EQ(readIdentity(c), 4);
            // The 400 ms delay minus 10 ms of slack.
            EXPECT_GE(msSince(t0), 390);
            // 150 ms is below the 400 ms delay, so the second read must time out.
            modbus_set_response_timeout(c, 0, 150000);
            expectError(readIdentity(c), ETIMEDOUT);
        }},
    {"DroppedConnection", Link::Tcp, R"({"action": "drop", "start": 300})",
        [](modbus_t *c) {
            uint16_t v;
            // Only the failure is checked, not which errno it brings.
            EXPECT_EQ(modbus_read_registers(c, 300, 1, &v), -1);
            // the device is still there for a new connection
            modbus_close(c);
            ASSERT_EQ(modbus_connect(c), 0);
            EXPECT_EQ(readIdentity(c), 4);
        }},
    {"TruncatedReply", Link::Rtu, R"({"action": "truncate", "bytes": 5, "times": 1})",
        [](modbus_t *c) {
            modbus_set_byte_timeout(c, 0, 100000);
            EXPECT_EQ(readIdentity(c), -1);
            // Waits past the 100 ms byte timeout, so that anything still on its way has arrived
            // before modbus_flush discards it.
            usleep(200000);
            modbus_flush(c);
            EXPECT_EQ(readIdentity(c), 4);
        }},
};

class FaultTest : public ::testing::TestWithParam<FaultCase>
{ };

TEST_P(FaultTest, MasterSeesTheFault)
{
    const FaultCase &c = GetParam();
    // Wraps the rule into a one-device scenario with 3 measurement records. For LateReply this
    // gives {"devices": [{"journals": {"measurements": 3}, "faults": [{"delay_ms": 400}]}]}.
    const std::string scenario =
        std::string(R"({"devices": [{"journals": {"measurements": 3}, "faults": [)") + c.rule + "]}]}";
    SimProcess sim;
    std::vector<std::string> args {"--scenario", writeTempFile("faults.json", scenario)};
    // Port 0 leaves the choice of a free port to the system; the port actually taken is read back
    // through sim.tcp().
    if (c.link == Link::Tcp)
        args.insert(args.end(), {"--tcp", "127.0.0.1:0"});
    else
        args.push_back("--pty");
    ASSERT_TRUE(sim.start(args)) << sim.errorOutput();
    modbus_t *ctx =
        c.link == Link::Tcp ? connectTcp(sim.tcp().at(0), 0.6) : connectRtu(sim.ptyPath(), 1, 0.6);
    ASSERT_NE(ctx, nullptr);
    // A fatal assertion inside check returns only from the lambda, so closeMaster and stop still
    // run.
    c.check(ctx);
    closeMaster(ctx);
    EXPECT_EQ(sim.stop(), 0);
}

// The names come from FaultCase::name, for example
// Scenario/FaultTest.MasterSeesTheFault/LateReply.
INSTANTIATE_TEST_SUITE_P(Scenario, FaultTest, ::testing::ValuesIn(kCases),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
