#pragma once
// `ktzrpn-cli clock`: read the device clock, set it to given values, or set it to this
// computer's time (seconds included) - the chore of every visit.
#include "devicedata/records.h"

#include <optional>

class Clock;
class RequestEngine;

enum class ClockVerb { Get, Set, Sync };

// On an open link: Get reads; Set writes `setTo`; Sync writes clock.now(). The clock the
// device holds (read) or was given (written); nullopt when the request failed.
std::optional<DeviceTimeData> runDeviceClockAction(
    RequestEngine &engine, int address, ClockVerb verb, const DeviceTimeData &setTo, const Clock &clock);
