#pragma once
// The two clock requests on a link: read registers 10..15, write them. The window's handlers
// and `ktzrpn-cli clock` both use them; busy flags and texts are the caller's.
#include "devicedata/records.h"

#include <optional>

class RequestEngine;

// CmdReadDeviceTime to the link address `address` (RequestEngine::sendCommand); the decoded
// clock, or nullopt when the request failed (engine.lastFailure() says why).
std::optional<DeviceTimeData> readDeviceClock(RequestEngine &engine, int address);
// CmdWriteDeviceTime with the six values; false when the request failed.
bool writeDeviceClock(RequestEngine &engine, int address, const DeviceTimeData &t);
