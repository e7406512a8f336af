/*
 * Connects the four configuration read commands to decoders. Each decoder first checks that the
 * reply holds a whole block, then fills the copy read from the device. The device and firmware
 * reads both write into DeviceConfigFromDevice, and the control and coefficient reads both write
 * into ControlConfigFromDevice.
 */
#include "config/config_decoders.h"

#include "config/config_codec.h"
#include "modbus/command_table.h"
#include "modbus/reply_dispatch.h"

namespace {

// The data area of a reply holding the block of `commandType`, or nullptr.
const uint8_t *blockOf(const QByteArray &reply, int offset, int commandType)
{
    const int registers = GetCommandRegsNumberFromCommandType(commandType);
    // The reply must hold two bytes per register from offset onward, so a 26-register block needs
    // 52 bytes. A negative offset or a non-positive register count from the command table is
    // rejected as well.
    if (offset < 0 || registers <= 0 || reply.size() - offset < 2 * registers) return nullptr;
    return reinterpret_cast<const uint8_t *>(reply.constData()) + offset;
}

}  // namespace

bool GetModbusDeviceConfigData(const QByteArray &reply, int offset, DeviceConfig &out)
{
    const uint8_t *data = blockOf(reply, offset, CmdReadDeviceConfig);
    if (!data) return false;
    decodeDeviceConfigRegisters(data, out);
    return true;
}

bool GetModbusFirmwareConfigData(const QByteArray &reply, int offset, DeviceConfig &out)
{
    const uint8_t *data = blockOf(reply, offset, CmdReadFirmwareConfig);
    if (!data) return false;
    out.DeviceProgramVersionName = decodeFirmwareName(data);
    return true;
}

bool GetModbusControlConfigData(const QByteArray &reply, int offset, ControlConfig &out)
{
    const uint8_t *data = blockOf(reply, offset, CmdReadControlConfig);
    if (!data) return false;
    decodeControlConfigRegisters(data, out);
    return true;
}

bool GetModbusCoeffsConfigData(const QByteArray &reply, int offset, ControlConfig &out)
{
    const uint8_t *data = blockOf(reply, offset, CmdReadCoeffsConfig);
    if (!data) return false;
    decodeCoeffsRegisters(data, out);
    return true;
}

void registerConfigDecoders(DecoderTable &table, ConfigState &state)
{
    ConfigState *s = &state;
    // Each lambda keeps only a pointer to state and discards the decoder's result. A reply that is
    // too short therefore leaves the read copy as it was, with no error reported.
    table.set(CmdReadDeviceConfig,
        [s](const QByteArray &b, int o) { GetModbusDeviceConfigData(b, o, s->DeviceConfigFromDevice); });
    table.set(CmdReadFirmwareConfig,
        [s](const QByteArray &b, int o) { GetModbusFirmwareConfigData(b, o, s->DeviceConfigFromDevice); });
    table.set(CmdReadControlConfig,
        [s](const QByteArray &b, int o) { GetModbusControlConfigData(b, o, s->ControlConfigFromDevice); });
    table.set(CmdReadCoeffsConfig,
        [s](const QByteArray &b, int o) { GetModbusCoeffsConfigData(b, o, s->ControlConfigFromDevice); });
}
