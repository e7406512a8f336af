/*
 * Sends the two clock commands through RequestEngine and, for a read, decodes the reply buffer the
 * engine holds after sendCommand.
 */
#include "service/clock_requests.h"

#include "devicedata/decoders.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/request_engine.h"
#include "service/device_clock.h"

std::optional<DeviceTimeData> readDeviceClock(RequestEngine &engine, int address)
{
    if (!engine.sendCommand(CmdReadDeviceTime, address)) return std::nullopt;
    DeviceTimeData t;
    // A TCP reply carries its data at a different byte offset than an RTU reply, so the offset
    // follows the link type.
    const int offset = engine.useTcp() ? kTcpDataOffset : kRtuDataOffset;
    if (!GetModbusDeviceTimeData(engine.replyBuffer(), offset, t)) return std::nullopt;
    return t;
}

bool writeDeviceClock(RequestEngine &engine, int address, const DeviceTimeData &t)
{
    return engine.sendCommand(CmdWriteDeviceTime, address, deviceClockRegisters(t));
}
