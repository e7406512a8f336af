#pragma once
// Decoded records as JSON objects, one member per field (ktzrpn-cli --json). Scaled values
// are rounded to their register's step; date-times carry the day count and its text.
#include "devicedata/decoders.h"
#include "devicedata/records.h"

#include <QByteArray>
#include <QJsonObject>

QJsonObject DeviceTimeDataJson(const DeviceTimeData &r);
QJsonObject SignalizationDataJson(const SignalizationData &r);
QJsonObject DriveDataJson(const DriveData &r);
QJsonObject MainWindowDataJson(const MainWindowData &r);
QJsonObject ArchiveRecordJson(const ArchiveRecord &r);
QJsonObject EventRecordJson(const EventRecord &r);
QJsonObject SwitchDriveDataJson(const SwitchDriveData &r);
QJsonObject SwitchRecordJson(const SwitchRecord &r);
QJsonObject OscillogramInfoJson(const OscillogramInfo &r);
QJsonObject OscillogramPacketJson(const OscillogramPacket &r);

// Decodes a reply of `commandType` into fresh records and returns
// {"commandType", "identifier", "record", "fields"}: the fields of what this block carries
// (a part of a switch record or a main-window drive gives just that part). Configuration
// blocks included. An empty object for a type without a decoder or a reply too short.
QJsonObject DecodedReplyJson(
    int commandType, const QByteArray &reply, int dataOffset, const EventTextLookup &lookup = {});
