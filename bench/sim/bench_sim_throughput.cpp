// Downloads a measurements journal of 10 000 records from ktzrpn-sim the way the
// workstation does (write the wanted number, read the record) and prints requests per
// second, over TCP and over a pty, with the simulator's share of CPU time.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/sim_process.h"

using namespace simtest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRecords = 10000;

double cpuSeconds(int pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream in(s.substr(s.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

bool download(const char *name, SimProcess &sim, modbus_t *ctx)
{
    if (!ctx) {
        std::fprintf(stderr, "%s: cannot connect\n", name);
        return false;
    }
    uint16_t count = 0;
    if (modbus_read_registers(ctx, 300, 1, &count) != 1 || count != kRecords) {
        std::fprintf(stderr, "%s: the device reports %u records\n", name, count);
        return false;
    }
    const double cpu0 = cpuSeconds(sim.pid());
    const auto t0 = Clock::now();
    uint16_t rec[19];
    for (int k = 1; k <= kRecords; ++k) {
        if (modbus_write_register(ctx, 301, k) != 1 || modbus_read_registers(ctx, 301, 19, rec) != 19 ||
            rec[0] != k) {
            std::fprintf(stderr, "%s: record %d failed: %s\n", name, k, modbus_strerror(errno));
            return false;
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpuSeconds(sim.pid()) - cpu0;
    const int requests = 2 * kRecords;
    std::printf("%-4s %d records, %d requests in %.2f s: %.0f requests/s, %.0f records/s; "
                "simulator CPU %.2f s (%.0f%% of wall time, %.1f us per request)\n",
        name, kRecords, requests, wall, requests / wall, kRecords / wall, cpu, 100 * cpu / wall,
        1e6 * cpu / requests);
    return true;
}

}  // namespace

int main()
{
    const std::string scenario =
        writeTempFile("bench.json", R"({"devices": [{"journals": {"measurements": 10000, "events": 10000,
                                                      "switches": 10000}, "oscillograms": 65}]})");
    SimProcess sim;
    const auto s0 = Clock::now();
    if (!sim.start({"--scenario", scenario, "--tcp", "127.0.0.1:0", "--pty"}, 60000)) {
        std::fprintf(stderr, "simulator did not start: %s\n", sim.errorOutput().c_str());
        return 1;
    }
    std::printf("start with 3 x 10000 journal records and 65 oscillograms: %.2f s\n",
        std::chrono::duration<double>(Clock::now() - s0).count());
    modbus_t *tcp = connectTcp(sim.tcp().at(0));
    const bool ok1 = download("tcp", sim, tcp);
    closeMaster(tcp);
    modbus_t *rtu = connectRtu(sim.ptyPath(), 1);
    const bool ok2 = download("pty", sim, rtu);
    closeMaster(rtu);
    sim.stop();
    return ok1 && ok2 ? 0 : 1;
}
