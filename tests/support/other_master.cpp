/*
 * Wraps a libmodbus connection to one controller: write sends a single-register write and counts
 * successes, while start repeats such writes on a background thread until stop joins it.
 */
#include "tests/support/other_master.h"

#include <chrono>

namespace simtest {

OtherMaster::OtherMaster(const Endpoint &e) : ctx_(connectTcp(e, 2.0))
{ }

OtherMaster::~OtherMaster()
{
    stop();
    closeMaster(ctx_);
}

bool OtherMaster::write(int reg, int value)
{
    // Values outside 0..65535 wrap, so -1 is written as 65535.
    const uint16_t v = static_cast<uint16_t>(value);
    const bool ok = ctx_ && modbus_write_registers(ctx_, reg, 1, &v) == 1;
    if (ok) ++writes_;
    return ok;
}

void OtherMaster::start(const std::vector<int> &regs, int value, int pauseUs)
{
    stop();
    running_ = true;
    thread_ = std::thread([this, regs, value, pauseUs] {
        while (running_) {
            for (int r : regs) write(r, value);
            if (pauseUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
        }
    });
}

void OtherMaster::stop()
{
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

}  // namespace simtest
