#pragma once
// The identity block a controller answers the survey with (registers 0..3): type code,
// serial number and protocol version.
#include <QByteArray>
#include <QString>

#include <cstdint>

constexpr int kKtzRpnDeviceType = 9;
// The protocol version whose controllers get a row in the configuration database.
inline QString SupportedProtocolVersion()
{
    return QStringLiteral("1.04");
}

struct DeviceIdentity {
    int typeCode = 0;
    int32_t serialNumber = 0;
    int versionCode = 0;
    QString versionText;
};

// 104 gives "1.04", 100 gives "1.00".
QString versionTextOf(int versionCode);
// The identity from the reply's data bytes at `dataOffset` (3 serial, 9 TCP).
DeviceIdentity decodeDeviceIdentity(const QByteArray &reply, int dataOffset);
