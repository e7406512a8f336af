// The hidapi side of the HidDevice seam, as far as it can be tried without a programmer
// plugged in: listing works without opening nodes, a device that is not there does not
// open, and nothing is written to or read from a closed device.
#include "programmer/hidapi_device.h"

#include <gtest/gtest.h>

TEST(HidapiDevice, ListsDevicesAndRefusesWhatIsNotThere)
{
    HidapiDevice hid;
    const auto devices = hid.enumerate();
    ASSERT_TRUE(devices.has_value());
    for (const HidDeviceInfo &d : *devices) EXPECT_FALSE(d.path.isEmpty());

    EXPECT_FALSE(hid.open("/nonexistent/hidraw99"));
    EXPECT_FALSE(hid.isOpen());
    quint8 report[64] = {};
    EXPECT_FALSE(hid.writeReport(report, 64));
    EXPECT_EQ(hid.readReport(report, 64, 10), -1);
    hid.close();  // closing a closed device is harmless
}
