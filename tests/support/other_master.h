#pragma once
// A second Modbus master on a simulated controller (libmodbus over its own TCP connection):
// it writes a number into wanted-record registers, once when asked or over and over on a
// thread of its own, as another workstation reading the same journal would.
#include "tests/support/sim_process.h"

#include <atomic>
#include <thread>
#include <vector>

namespace simtest {

class OtherMaster
{
public:
    explicit OtherMaster(const Endpoint &e);
    ~OtherMaster();
    OtherMaster(const OtherMaster &) = delete;
    OtherMaster &operator=(const OtherMaster &) = delete;

    bool connected() const { return ctx_ != nullptr; }
    // Writes `value` into register `reg` (function 16) and waits for the reply.
    bool write(int reg, int value);
    // Writes `value` into each of `regs` in turn, `pauseUs` apart, until stop().
    void start(const std::vector<int> &regs, int value, int pauseUs);
    void stop();
    long writes() const { return writes_.load(); }

private:
    modbus_t *ctx_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_ {false};
    std::atomic<long> writes_ {0};
};

}  // namespace simtest
