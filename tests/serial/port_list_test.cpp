// The port list of the settings: the system's serial devices in natural order, then the
// extra paths of the settings file.
#include "serial/port_list.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates the parent directories first, so a path such as sys/ttyS10/type is made in one call; the
// file is left empty unless content is given.
void touch(const QString &path, const QByteArray &content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

class FakeSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        dev = root.filePath("dev");
        sys = root.filePath("sys");
        // ttyS slots: type 0 means no UART behind the node.
        const struct {
            const char *name;
            const char *type;
        } ttys[] = {{"ttyS0", "4"}, {"ttyS1", "0"}, {"ttyS2", "4"}, {"ttyS10", "16"}};
        // Every ttyS node gets a sys/<name>/type file; ttyS1 is given type 0, so it is the one
        // ttyS slot the expected list leaves out.
        for (const auto &s : ttys) {
            touch(dev + "/" + s.name);
            touch(sys + "/" + s.name + "/type", QByteArray(s.type) + "\n");
        }
        // The USB names are created out of order so the sort has to do the work; tty0 and ttyAMA0
        // are created too but are absent from the expected list.
        for (const char *name : {"ttyUSB10", "ttyUSB0", "ttyUSB2", "ttyACM0", "tty0", "ttyAMA0"})
            touch(dev + "/" + name);
        QDir().mkpath(dev + "/serial/by-id");
        // The by-id link to ttyUSB0 comes after all device nodes, even though its target is listed
        // as well.
        ASSERT_TRUE(QFile::link(dev + "/ttyUSB0", dev + "/serial/by-id/usb-Maker_Adapter-if00"));
    }
    QTemporaryDir root;
    QString dev, sys;
};

TEST_F(FakeSystem, ListsSerialDevicesInNaturalOrder)
{
    // ttyS10 follows ttyS2 and ttyUSB10 follows ttyUSB2: the numbers compare by value, not as
    // text.
    const QStringList expected = {dev + "/ttyS0", dev + "/ttyS2", dev + "/ttyS10", dev + "/ttyUSB0",
        dev + "/ttyUSB2", dev + "/ttyUSB10", dev + "/ttyACM0", dev + "/serial/by-id/usb-Maker_Adapter-if00"};
    EXPECT_EQ(systemSerialPorts(dev, sys), expected);
}

TEST_F(FakeSystem, ExtraPathsFollowWithoutDuplicatesOrBlanks)
{
    // Only two of these six survive. Blanks are dropped, " /dev/pts/9 " is trimmed, and the
    // repeated /dev/pts/7 and the already listed ttyUSB0 are removed, while each first occurrence
    // keeps its place.
    const QStringList list =
        serialPortList({"/dev/pts/7", dev + "/ttyUSB0", " ", "", " /dev/pts/9 ", "/dev/pts/7"}, dev, sys);
    const QStringList system = systemSerialPorts(dev, sys);
    ASSERT_EQ(list.mid(0, system.size()), system);
    EXPECT_EQ(list.mid(system.size()), QStringList({"/dev/pts/7", "/dev/pts/9"}));
}

TEST(PortList, NoSerialDevicesGivesOnlyTheExtraPaths)
{
    QTemporaryDir empty;
    EXPECT_TRUE(systemSerialPorts(empty.path(), empty.path()).isEmpty());
    EXPECT_EQ(serialPortList({"/dev/pts/3"}, empty.path(), empty.path()), QStringList({"/dev/pts/3"}));
}

}  // namespace
