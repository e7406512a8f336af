#pragma once
// Decoders of the controller's data and journal blocks. Each reads its registers from
// `reply` starting at `offset` (register k at offset + 2k) and overwrites its record; a
// reply too short for the block leaves the record as it was and returns false.
#include "devicedata/records.h"

#include <QByteArray>
#include <QString>

#include <functional>

class DecoderTable;

// Text of an event code from the event-code table; an empty result means "no such code".
using EventTextLookup = std::function<QString(int code)>;

extern const char *const kUnknownEventText;  // "Неизвестное событие"

// An offset-coded temperature: raw 32768 is 0 °C.
inline int32_t decodeTemperature(uint16_t raw)
{
    return int32_t(raw) - 32768;
}

// Date-time of a journal stamp as a day count since 1899-12-30. An all-zero date stands
// for 30.12.1899; any other date or time that does not exist gives 0.
double journalStampDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);

bool GetModbusDeviceTimeData(const QByteArray &reply, int offset, DeviceTimeData &out);
bool GetModbusSignalizationData(const QByteArray &reply, int offset, SignalizationData &out);
bool GetModbusMainWindow1Data(const QByteArray &reply, int offset, MainWindowData &out);
bool GetModbusMainWindow2Data(const QByteArray &reply, int offset, MainWindowData &out);
bool GetModbusMainWindow3Data(const QByteArray &reply, int offset, MainWindowData &out);

bool GetModbusArchiveRecordsNumberData(const QByteArray &reply, int offset, int32_t &out);
bool GetModbusEventRecordsNumberData(const QByteArray &reply, int offset, int32_t &out);
bool GetModbusSwitchRecordsNumberData(const QByteArray &reply, int offset, int32_t &out);
// The count is limited to kMaxOscillogramsNumber.
bool GetModbusOscillogramsNumberData(const QByteArray &reply, int offset, int32_t &out);

bool GetModbusArchiveRecordData(const QByteArray &reply, int offset, ArchiveRecord &out);
bool GetModbusEventRecordData(
    const QByteArray &reply, int offset, EventRecord &out, const EventTextLookup &lookup);
// The three parts of one switch record, to be decoded in the order 1, 2, 3.
bool GetModbusSwitchRecordData1(const QByteArray &reply, int offset, SwitchRecord &out);
bool GetModbusSwitchRecordData2(const QByteArray &reply, int offset, SwitchRecord &out);
bool GetModbusSwitchRecordData3(const QByteArray &reply, int offset, SwitchRecord &out);

bool GetModbusOscillogramDateTimeData(const QByteArray &reply, int offset, OscillogramInfo &out);
bool GetModbusOscillogramData(const QByteArray &reply, int offset, OscillogramPacket &out);

// Registers the decoders of every data and journal command type, writing into `state`
// (which must outlive the table). `lookup` may be empty.
void registerDeviceDataDecoders(DecoderTable &table, DeviceDataState &state, EventTextLookup lookup);
