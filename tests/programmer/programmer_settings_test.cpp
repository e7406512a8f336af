/*
 * Checks how readProgrammerSettings turns parameters.ini in a given directory into a
 * ProgrammerSettings value, and how burnixHome follows the environment. Each test writes the file
 * into a fresh temporary directory, reads it back and compares fields. Missing files, unusable
 * files and values out of range must fall back to each field's default rather than fail.
 */
#include "common/cp1251.h"
#include "programmer/programmer_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// Writes the text byte for byte, so tests control line endings and encoding; the open result is
// not checked. The directory path is returned because readProgrammerSettings takes the directory,
// not the file.
QString writeIni(const QTemporaryDir &dir, const QByteArray &text)
{
    QFile f(dir.filePath("parameters.ini"));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return dir.path();
}
}  // namespace

TEST(ProgrammerSettings, WithoutTheFileEveryDefaultHolds)
{
    QTemporaryDir dir;
    // An empty temporary directory has no parameters.ini, so every field must show its default.
    const ProgrammerSettings s = readProgrammerSettings(dir.path());
    EXPECT_EQ(s.DelayBetweenPacketsTime, 0);
    EXPECT_EQ(s.DelayBetweenIncomingPacketsTime, 0);
    EXPECT_EQ(s.MaxNumberOfSerialEvents, 100);
    EXPECT_EQ(s.PaketDataLength, 60);
    // ReportSize is PaketDataLength plus 4: 60 gives 64 here, and 32 gives 36 in the next test.
    EXPECT_EQ(s.ReportSize(), 64);
    EXPECT_EQ(s.PauseBeforeSecondWriteLength, 2000);
    ASSERT_EQ(s.DeviceNames.size(), 10);
    for (const QString &n : s.DeviceNames) EXPECT_EQ(n, "DeviceName");
}

TEST(ProgrammerSettings, ReadsEveryKeyInItsPlace)
{
    QTemporaryDir dir;
    // Mixed-case keys, spaces around '=', CRLF endings and a CP1251 value show that keys match
    // without regard to case, values are trimmed and text is decoded from CP1251; DeviceName1
    // under [Other] must be ignored.
    QByteArray ini = "[ConfigParameters]\r\n"
                     "DelayBetweenPacketsTime=5\r\n"
                     "delaybetweenincomingpacketstime = 7\r\n"
                     "MaxNumberOfSerialEvents=12\r\n"
                     "PaketDataLength=32\r\n"
                     "PauseBeforeSecondWriteLength=150\r\n"
                     "DeviceName=KTZ_BOOT\r\n"
                     "DeviceName3=" +
        toCp1251("Программатор") +
        "\r\n"
        "DeviceName9=Last\r\n"
        "[Other]\r\nDeviceName1=NotThis\r\n";
    const ProgrammerSettings s = readProgrammerSettings(writeIni(dir, ini));
    EXPECT_EQ(s.DelayBetweenPacketsTime, 5);
    EXPECT_EQ(s.DelayBetweenIncomingPacketsTime, 7);
    EXPECT_EQ(s.MaxNumberOfSerialEvents, 12);
    EXPECT_EQ(s.PaketDataLength, 32);
    EXPECT_EQ(s.ReportSize(), 36);
    EXPECT_EQ(s.PauseBeforeSecondWriteLength, 150);
    // Plain DeviceName fills slot 0 and DeviceNameN fills slot N; slots no key names, like 1, keep
    // the default.
    EXPECT_EQ(s.DeviceNames.at(0), "KTZ_BOOT");
    EXPECT_EQ(s.DeviceNames.at(1), "DeviceName");
    EXPECT_EQ(s.DeviceNames.at(3), QString("Программатор"));
    EXPECT_EQ(s.DeviceNames.at(9), "Last");
}

// Values that are not whole numbers or lie outside what the transfer can use take the default.
TEST(ProgrammerSettings, BadValuesTakeTheDefault)
{
    struct Case {
        const char *key;
        const char *value;
        int expected;
    };
    // PaketDataLength accepts 1 to 252, so 0 and 253 fall back to 60; MaxNumberOfSerialEvents
    // rejects 0; the delays reject negatives and an empty value.
    const Case cases[] = {
        {"PaketDataLength", "abc", 60},
        {"PaketDataLength", "12.5", 60},
        {"PaketDataLength", "0", 60},
        {"PaketDataLength", "253", 60},
        {"PaketDataLength", "252", 252},
        {"PaketDataLength", "1", 1},
        {"MaxNumberOfSerialEvents", "0", 100},
        {"MaxNumberOfSerialEvents", "1", 1},
        {"DelayBetweenPacketsTime", "-5", 0},
        {"PauseBeforeSecondWriteLength", "-1", 2000},
        {"PauseBeforeSecondWriteLength", "", 2000},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const ProgrammerSettings s = readProgrammerSettings(
            writeIni(dir, QByteArray("[ConfigParameters]\n") + c.key + "=" + c.value + "\n"));
        // Picks the field that matches the case's key; a key not named in the first three tests
        // falls through to PauseBeforeSecondWriteLength.
        const int got = QByteArray(c.key) == "PaketDataLength" ? s.PaketDataLength
            : QByteArray(c.key) == "MaxNumberOfSerialEvents"   ? s.MaxNumberOfSerialEvents
            : QByteArray(c.key) == "DelayBetweenPacketsTime"   ? s.DelayBetweenPacketsTime
                                                               : s.PauseBeforeSecondWriteLength;
        EXPECT_EQ(got, c.expected) << c.key << "=" << c.value;
    }
}

TEST(ProgrammerSettings, HomeFollowsTheEnvironment)
{
    QTemporaryDir dir;
    qputenv("BURNIX_HOME", dir.path().toLocal8Bit());
    EXPECT_EQ(burnixHome(), dir.path());
    // Removing the variable keeps later tests from inheriting this directory as home.
    qunsetenv("BURNIX_HOME");
}

TEST(ProgrammerSettings, FifoDirectoryOrOversizedFileGivesTheDefaults)
{
    // Three unusable files: a FIFO, which a blocking open for reading would wait on; a directory
    // named parameters.ini; and a file padded past 2 MiB behind a valid key, which must be refused
    // whole rather than read in part.
    QTemporaryDir fifoDir, dirDir, bigDir;
    ASSERT_EQ(mkfifo(QFile::encodeName(fifoDir.filePath("parameters.ini")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dirDir.path()).mkdir("parameters.ini"));
    QByteArray big = "[ConfigParameters]\r\nPaketDataLength=32\r\n";
    big += QByteArray(2 * 1024 * 1024, ';');
    writeIni(bigDir, big);
    for (const QTemporaryDir *d : {&fifoDir, &dirDir, &bigDir}) {
        const ProgrammerSettings s = readProgrammerSettings(d->path());  // returns, never waits
        EXPECT_EQ(s.PaketDataLength, 60) << d->path().toStdString();
        // value(0) yields an empty string instead of crashing if DeviceNames came back empty.
        EXPECT_EQ(s.DeviceNames.value(0), "DeviceName");
    }
}
