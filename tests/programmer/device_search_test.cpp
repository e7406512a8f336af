#include "programmer/device_search.h"
#include "programmer/programmer_settings.h"

#include <gtest/gtest.h>

namespace {
QVector<HidDeviceInfo> devices(const QStringList &products)
{
    QVector<HidDeviceInfo> out;
    for (int i = 0; i < products.size(); ++i)
        out << HidDeviceInfo {QStringLiteral("/dev/hidraw%1").arg(i), products[i], 0, 0};
    return out;
}
}  // namespace

TEST(DeviceSearch, MatchesByProductPrefixAndTheLastMatchWins)
{
    QStringList names = ProgrammerSettings::defaultDeviceNames();
    names[0] = "KTZ";
    names[4] = "Boot";
    names[5] = "";
    struct Case {
        QStringList products;
        int expected;
        QVector<int> all;  // every match, as the command line lists them
    };
    const Case cases[] = {
        {{"Keyboard", "KTZ loader"}, 1, {1}},
        {{"KTZ one", "Mouse", "Boot two"}, 2, {0, 2}},  // two matches: the later one
        {{"My KTZ", "The Boot"}, -1, {}},               // the name further on does not match
        {{"KTZ"}, 0, {0}},                              // the name alone matches
        {{"ktz lower"}, -1, {}},                        // case matters
        {{"KTZ Boot", "Boot KTZ"}, 1, {0, 1}},          // a device matching two names is one match
        {{}, -1, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(matchDevice(devices(c.products), names), c.expected) << c.products.join('|').toStdString();
        EXPECT_EQ(matchingDevices(devices(c.products), names), c.all) << c.products.join('|').toStdString();
    }
}

TEST(DeviceSearch, PlaceholderNamesMatchOnlyTheirOwnText)
{
    const QStringList names = ProgrammerSettings::defaultDeviceNames();
    EXPECT_EQ(matchDevice(devices({"USB Keyboard"}), names), -1);
    EXPECT_EQ(matchDevice(devices({"DeviceName X"}), names), 0);
}

TEST(DeviceSearch, NoDeviceMessageListsTheConfiguredNames)
{
    QStringList names = ProgrammerSettings::defaultDeviceNames();
    EXPECT_EQ(noDeviceMessage(names), "Не найдено подключенных модулей !");
    names[0] = "KTZ";
    names[7] = "Boot";
    EXPECT_EQ(noDeviceMessage(names), "Не найдено подключенных модулей KTZ, Boot !");
}

// The advice names the rule where the package installs it, and how to make udev read it.
TEST(DeviceSearch, NoDeviceHintNamesThePackagedRule)
{
    const QString hint = noDeviceHint();
    EXPECT_TRUE(hint.contains(" /lib/udev/rules.d/99-burnix-programmer.rules,")) << hint.toStdString();
    EXPECT_FALSE(hint.contains("/etc/udev")) << hint.toStdString();
    EXPECT_TRUE(hint.contains("sudo udevadm control --reload-rules")) << hint.toStdString();
    EXPECT_TRUE(hint.contains("DeviceName .. DeviceName9")) << hint.toStdString();
}
