#pragma once
// Decoded records as JSON objects, one member per field (ktzrpn-cli --json). Scaled values
// are rounded to their register's step; date-times are ISO 8601 texts with milliseconds. The
// journal records' members come from the journal descriptions.
#include "devicedata/decoders.h"
#include "devicedata/records.h"

#include <QByteArray>
#include <QJsonObject>

QJsonObject deviceTimeDataJson(const DeviceTimeData &r);
QJsonObject signalizationDataJson(const SignalizationData &r);
QJsonObject driveDataJson(const DriveData &r);
QJsonObject mainWindowDataJson(const MainWindowData &r);
QJsonObject archiveRecordJson(const ArchiveRecord &r);
QJsonObject eventRecordJson(const EventRecord &r);
// `reads`: the record reads whose part is printed (bit n: the n-th read of the record).
QJsonObject switchRecordJson(const SwitchRecord &r, unsigned reads = 0b111);
QJsonObject oscillogramInfoJson(const OscillogramInfo &r);
QJsonObject oscillogramPacketJson(const OscillogramPacket &r);

// Decodes a reply of `commandType` into fresh records and returns
// {"commandType", "identifier", "record", "fields"}: the fields of what this block carries
// (a part of a switch record or a main-window drive gives just that part). Configuration
// blocks included. An empty object for a type without a decoder or a reply too short.
QJsonObject decodedReplyJson(
    int commandType, const QByteArray &reply, int dataOffset, const EventTextLookup &lookup = {});
