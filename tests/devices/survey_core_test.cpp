// The skip list of the Ethernet survey, the identity block, and the serial numbers of stored
// measurement tables.
#include "devices/device_identity.h"
#include "devices/device_listing.h"
#include "devices/skip_list.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

struct SkipCase {
    const char *setting;
    const char *expanded;
};

class SkipListExpansion : public ::testing::TestWithParam<SkipCase>
{ };

TEST_P(SkipListExpansion, ExpandsAsTheSurveyLooksItUp)
{
    EXPECT_EQ(expandSkipList(QString::fromUtf8(GetParam().setting)), QString::fromUtf8(GetParam().expanded));
}

INSTANTIATE_TEST_SUITE_P(Cases, SkipListExpansion,
    ::testing::Values(SkipCase {"", ""}, SkipCase {"5,7-9", ";5;7;8;9;"}, SkipCase {"5", ";5;"},
        SkipCase {"3-3", ";3;"}, SkipCase {"9-7", ";"},
        // A bound that is not a number empties the whole list.
        SkipCase {"5,7-x", ""}, SkipCase {"5,-9", ""}, SkipCase {"5,7-", ""},
        // Ranges are held to 1..254; a single element is kept as written.
        SkipCase {"250-4000000000", ";250;251;252;253;254;"}, SkipCase {"0-2", ";1;2;"},
        SkipCase {"253-99999999999999999999999", ";253;254;"}, SkipCase {"300", ";300;"},
        SkipCase {" 5 , 7 - 8", ";5;7;8;"}));

TEST(SkipList, DefaultSkipsOneToThirtyEight)
{
    const QString list = expandSkipList(QStringLiteral("1-38"));
    for (int n = 1; n <= 254; ++n) EXPECT_EQ(isSkipped(list, n), n <= 38) << n;
    EXPECT_TRUE(list.startsWith(QStringLiteral(";1;2;3;")));
}

TEST(SkipList, HugeRangeEndsAtOnceWithTheWholeRange)
{
    const QString list = expandSkipList(QStringLiteral("1-4000000000"));
    for (int n = 1; n <= 254; ++n) EXPECT_TRUE(isSkipped(list, n)) << n;
    EXPECT_FALSE(isSkipped(list, 255));
    EXPECT_LT(list.size(), 1200);
}

TEST(DeviceIdentity, VersionText)
{
    const std::pair<int, const char *> cases[] = {{104, "1.04"}, {100, "1.00"}, {1, "0.01"}, {1210, "12.10"}};
    for (const auto &c : cases) EXPECT_EQ(versionTextOf(c.first), QLatin1String(c.second)) << c.first;
}

TEST(DeviceIdentity, DecodedFromBothLinksOffsets)
{
    // Type 9, serial 12255420 (0x00BB00BC), version 104.
    const QByteArray data = QByteArray::fromHex("0009"
                                                "00BB00BC"
                                                "0068");
    for (int offset : {3, 9}) {
        const DeviceIdentity id = decodeDeviceIdentity(QByteArray(offset, '\x01') + data, offset);
        EXPECT_EQ(id.typeCode, 9);
        EXPECT_EQ(id.serialNumber, 12255420);
        EXPECT_EQ(id.versionCode, 104);
        EXPECT_EQ(id.versionText, QStringLiteral("1.04"));
    }
    // A serial number of 2^31 or more keeps its 32 bits (negative as a signed number).
    EXPECT_EQ(decodeDeviceIdentity(QByteArray::fromHex("0009FFFFFFFE0068"), 0).serialNumber, -2);
    // Too short: nothing decoded.
    EXPECT_EQ(decodeDeviceIdentity(data.left(7), 0).typeCode, 0);
}

TEST(DeviceListing, SerialNumberOfTableName)
{
    EXPECT_EQ(serialNumberOfArchiveTable(QStringLiteral("ktzrpnrecsarchive12255420")), 12255420);
    EXPECT_EQ(serialNumberOfArchiveTable(QStringLiteral("ktzrpnrecsarchiveabc")), 1);
    EXPECT_EQ(serialNumberOfArchiveTable(QStringLiteral("ktzrpnrecsarchive")), 1);
    EXPECT_EQ(serialNumberOfArchiveTable(QStringLiteral("ktzrpnrecsarchive-2")), -2);
    EXPECT_EQ(serialNumberOfArchiveTable(QStringLiteral("ktzrpnrecsarchive99999999999")), 1);
}

}  // namespace
