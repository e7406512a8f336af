// The simulator checked by an independent master: Debian's mbpoll, over TCP and a pty.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

#include "tests/support/sim_process.h"

using namespace simtest;

namespace {

struct MbpollResult {
    int status = -1;
    std::string output;
    std::map<int, long> values;  // register -> unsigned value
};

// Returns the first of the two install paths that is executable. When neither is, it returns
// empty, and SetUp turns that into a skip.
std::string mbpollPath()
{
    for (const char *p : {"/usr/bin/mbpoll", "/usr/local/bin/mbpoll"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

MbpollResult mbpoll(const std::string &args)
{
    MbpollResult r;
    // stderr is merged into stdout, so mbpoll's error messages end up in output and appear in the
    // assertion text.
    FILE *f = popen((mbpollPath() + " " + args + " 2>&1").c_str(), "r");
    if (!f) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, f)) r.output += buf;
    // pclose gives the wait status, so 0 means mbpoll ran and exited with code 0.
    r.status = pclose(f);
    // Picks lines of the form "[register]: value". A register printed twice keeps its last value.
    static const std::regex line(R"(^\[(\d+)\]:\s+(-?\d+))");
    std::istringstream in(r.output);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line)) r.values[std::stoi(m[1])] = std::stol(m[2]);
    }
    return r;
}

enum class Link { Tcp, Pty };

class MbpollTest : public ::testing::TestWithParam<Link>
{
protected:
    void SetUp() override
    {
        if (mbpollPath().empty()) GTEST_SKIP() << "mbpoll is not installed";
        // No scenario file is given, so the device comes from seed 7 alone.
        std::vector<std::string> args {"--seed", "7"};
        if (GetParam() == Link::Tcp)
            args.insert(args.end(), {"--tcp", "127.0.0.1:0"});
        else
            args.push_back("--pty");
        ASSERT_TRUE(sim_.start(args)) << sim_.errorOutput();
    }

    // Common options: PDU addressing, one poll, holding registers.
    std::string target(const std::string &extra) const
    {
        if (GetParam() == Link::Tcp)
            return "-m tcp -p " + std::to_string(sim_.tcp().at(0).port) + " -a 1 -0 -1 -o 1 " + extra +
                " 127.0.0.1";
        return "-m rtu -b 38400 -P none -a 1 -0 -1 -o 1 " + extra + " " + sim_.ptyPath();
    }
    // Writes go after the device argument.
    MbpollResult write(int start, const std::vector<int> &values)
    {
        std::string v;
        for (int x : values) v += " " + std::to_string(x);
        return mbpoll(target("-r " + std::to_string(start)) + v);
    }
    MbpollResult read(int start, int count)
    {
        return mbpoll(target("-r " + std::to_string(start) + " -c " + std::to_string(count)));
    }

    SimProcess sim_;
};

TEST_P(MbpollTest, ReadsTheIdentityBlock)
{
    const MbpollResult r = read(0, 4);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.values.at(0), 9);
    // Registers 1 and 2 form one 32-bit value, high word first.
    EXPECT_EQ((r.values.at(1) << 16) | r.values.at(2), 12255420);
    EXPECT_EQ(r.values.at(3), 104);
}

TEST_P(MbpollTest, WantedRecordRegisterSelectsTheJournalRecord)
{
    const MbpollResult count = read(300, 1);
    ASSERT_EQ(count.status, 0) << count.output;
    const long records = count.values.at(300);
    ASSERT_GE(records, 3);
    // Tries the first, the last and the middle record. With exactly 3 records, records/2 is 1, so
    // the first record is read twice.
    for (long k : {1L, records, records / 2}) {
        // Writing the record number into 301 selects that record; the 19-register read from 301
        // then starts with the number echoed.
        ASSERT_EQ(write(301, {static_cast<int>(k)}).status, 0);
        const MbpollResult rec = read(301, 19);
        ASSERT_EQ(rec.status, 0) << rec.output;
        EXPECT_EQ(rec.values.at(301), k);
        EXPECT_GE(rec.values.at(303), 2000);  // year
        EXPECT_GE(rec.values.at(304), 1);     // month
        EXPECT_LE(rec.values.at(304), 12);
        // temperatures travel as value + 32768 and stay within a physical range
        for (int r : {309, 310, 314, 315}) EXPECT_NEAR(rec.values.at(r) - 32768, 10, 60) << "register " << r;
    }
}

TEST_P(MbpollTest, ConfigurationBlocksAreStoredAndReadBack)
{
    // Eight values go to the control block at 826. Below, 26 values 1000, 1037, …, 1925 go to the
    // device block at 800.
    const std::vector<int> control = {3, 1, 3, 32838, 32748, 25, 12, 8};
    ASSERT_EQ(write(826, control).status, 0);
    std::vector<int> device(26);
    for (int i = 0; i < 26; ++i) device[i] = 1000 + 37 * i;
    ASSERT_EQ(write(800, device).status, 0);

    // Both blocks are read back only after both writes, so the write at 800 must leave the block
    // at 826 as it was.
    const MbpollResult c = read(826, static_cast<int>(control.size()));
    ASSERT_EQ(c.status, 0) << c.output;
    for (size_t i = 0; i < control.size(); ++i) EXPECT_EQ(c.values.at(826 + static_cast<int>(i)), control[i]);
    const MbpollResult d = read(800, 26);
    ASSERT_EQ(d.status, 0) << d.output;
    for (int i = 0; i < 26; ++i) EXPECT_EQ(d.values.at(800 + i), device[i]);
}

INSTANTIATE_TEST_SUITE_P(Links, MbpollTest, ::testing::Values(Link::Tcp, Link::Pty),
    [](const auto &info) { return info.param == Link::Tcp ? "Tcp" : "Pty"; });

}  // namespace
