/*
 * Runs one clock verb on an open link. Get reads the device clock. Set writes `setTo`, and Sync
 * writes the computer's time with seconds. A successful write returns the values written.
 */
#include "service/clock_action.h"

#include "common/clock.h"
#include "service/clock_requests.h"
#include "service/device_clock.h"

std::optional<DeviceTimeData> runDeviceClockAction(
    RequestEngine &engine, int address, ClockVerb verb, const DeviceTimeData &setTo, const Clock &clock)
{
    if (verb == ClockVerb::Get) return readDeviceClock(engine, address);
    const DeviceTimeData t = verb == ClockVerb::Sync ? deviceTimeOf(clock.now(), true) : setTo;
    if (!writeDeviceClock(engine, address, t)) return std::nullopt;
    return t;
}
