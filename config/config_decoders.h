#pragma once
// Decoders of the four configuration reads. Each reads from `offset` (the reply's first
// data byte) and fills the read copy; a reply too short for the block changes nothing and
// returns false.
#include "config/config_records.h"

#include <QByteArray>

class DecoderTable;

// Every field but the firmware name; register 802 is skipped.
bool GetModbusDeviceConfigData(const QByteArray &reply, int offset, DeviceConfig &out);
// Only the firmware name.
bool GetModbusFirmwareConfigData(const QByteArray &reply, int offset, DeviceConfig &out);
// The whole control block, coefficients included.
bool GetModbusControlConfigData(const QByteArray &reply, int offset, ControlConfig &out);
// Only the six phase coefficients.
bool GetModbusCoeffsConfigData(const QByteArray &reply, int offset, ControlConfig &out);

// Registers the four decoders, writing into the read copies of `state` (which must outlive
// the table).
void registerConfigDecoders(DecoderTable &table, ConfigState &state);
