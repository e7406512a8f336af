/*
 * Turns the identity registers of a survey reply into a DeviceIdentity, and formats a version code
 * as major.minor text.
 */
#include "devices/device_identity.h"

#include "common/byte_order.h"

QString versionTextOf(int versionCode)
{
    // The minor part is padded to two digits: 7 gives "0.07", 1234 gives "12.34".
    return QString::number(versionCode / 100) + QLatin1Char('.') +
        QStringLiteral("%1").arg(versionCode % 100, 2, 10, QLatin1Char('0'));
}

DeviceIdentity decodeDeviceIdentity(const QByteArray &reply, int dataOffset)
{
    DeviceIdentity id;
    if (dataOffset < 0 || reply.size() < dataOffset + 8) return id;
    const auto *p = reinterpret_cast<const uint8_t *>(reply.constData()) + dataOffset;
    id.typeCode = GetWordBE(p);
    id.serialNumber = static_cast<int32_t>(GetDWordBE(p + 2));
    id.versionCode = GetWordBE(p + 6);
    id.versionText = versionTextOf(id.versionCode);
    return id;
}
