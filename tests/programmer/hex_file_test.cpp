/*
 * Checks the Intel HEX loader. parseHexText packs the data bytes of a text into packets of a given
 * length in a PacketImage, and loadHexFile does the same from a path. Both return ok plus an error
 * message. The hex_builder helpers make records with correct checksums, which tests alter where
 * they need a bad one; one test requires the disk and memory paths to agree on the same bytes.
 */
#include "hex_builder.h"
#include "programmer/hex_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
QByteArray lines(const QList<QByteArray> &l)
{
    return l.join("\n") + "\n";
}

// Packets are numbered from 1, as the loop in the first test shows.
QByteArray packetBytes(const PacketImage &img, int n)
{
    return QByteArray(img.packetData(n), img.packetLength(n));
}
}  // namespace

TEST(HexFile, PacksDataIntoPacketsWithAShortLastOne)
{
    struct Case {
        int bytes, paket, packets, last;
    };
    // Each case is bytes, packet length, expected packet count and last packet length. For
    // example, 130 bytes at 60 per packet give 60 + 60 + 10, so 3 packets with a last one of 10;
    // 253 at 252 give 2 packets with a last one of 1.
    const Case cases[] = {{130, 60, 3, 10}, {120, 60, 2, 60}, {1, 60, 1, 1}, {60, 60, 1, 60},
        {252, 252, 1, 252}, {253, 252, 2, 1}, {7, 1, 7, 1}};
    for (const Case &c : cases) {
        PacketImage img;
        const HexLoadResult r = parseHexText(hexFile(c.bytes), c.paket, img);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(img.PacketCount, c.packets) << c.bytes << "/" << c.paket;
        EXPECT_EQ(img.LastPacketLength, c.last) << c.bytes << "/" << c.paket;
        QByteArray joined;
        for (int n = 1; n <= img.PacketCount; ++n) joined += packetBytes(img, n);
        // Joining the packets must give the pattern back unchanged, which shows that no byte is
        // lost, moved or padded.
        EXPECT_EQ(joined, pattern(c.bytes));
    }
}

TEST(HexFile, StartAddressIsLinearBasePlusFirstDataAddress)
{
    PacketImage img;
    ASSERT_TRUE(parseHexText(hexFile(32, 0x4000, 0x0800), 60, img).ok);
    // The linear record's upper 0x0800 shifted left by 16 plus the first data address 0x4000 gives
    // 0x08004000.
    EXPECT_EQ(img.StartAddress, 0x08004000u);

    // Without an extended linear address the start is the record's own address.
    ASSERT_TRUE(parseHexText(lines({hexData(0x1234, "ab"), hexEnd()}), 60, img).ok);
    EXPECT_EQ(img.StartAddress, 0x1234u);

    // A first record at 0000 is the start of the image, not "no address yet".
    ASSERT_TRUE(parseHexText(
        lines({hexLinear(0x0800), hexData(0x0000, "ab"), hexData(0x0010, "cd"), hexEnd()}), 60, img)
                    .ok);
    EXPECT_EQ(img.StartAddress, 0x08000000u);
}

TEST(HexFile, LaterLinearAddressDoesNotChangeTheBase)
{
    PacketImage img;
    ASSERT_TRUE(parseHexText(
        lines({hexLinear(0x0800), hexData(0x4000, "ab"), hexLinear(0x0801), hexData(0x0000, "cd"), hexEnd()}),
        60, img)
                    .ok);
    // The second linear record, 0x0801, leaves the start address alone, and its data simply
    // follows the earlier bytes.
    EXPECT_EQ(img.StartAddress, 0x08004000u);
    EXPECT_EQ(packetBytes(img, 1), QByteArray("abcd"));
}

TEST(HexFile, DistantRecordsArePackedBackToBack)
{
    PacketImage img;
    ASSERT_TRUE(
        parseHexText(lines({hexData(0x0100, "1234"), hexData(0x8000, "5678"), hexEnd()}), 60, img).ok);
    // Nothing fills the gap between 0x0100 and 0x8000; the four bytes sit side by side in one
    // packet.
    EXPECT_EQ(img.PacketCount, 1);
    EXPECT_EQ(packetBytes(img, 1), QByteArray("12345678"));
}

TEST(HexFile, EndRecordInTheMiddleDoesNotStopReading)
{
    PacketImage img;
    ASSERT_TRUE(parseHexText(lines({hexData(0x0100, "ab"), hexEnd(), hexData(0x0102, "cd")}), 60, img).ok);
    EXPECT_EQ(packetBytes(img, 1), QByteArray("abcd"));
}

TEST(HexFile, OnlyDataRecordsArePacked)
{
    PacketImage img;
    // A type 5 record fills startLinearAddress, and a type 2 record adds nothing to the packed
    // data.
    const QByteArray startLinear = hexRecord(5, 0, QByteArray::fromHex("08000131"));
    const QByteArray segment = hexRecord(2, 0, QByteArray::fromHex("1000"));
    ASSERT_TRUE(parseHexText(lines({segment, startLinear, hexData(0x10, "xy"), hexEnd()}), 60, img).ok);
    EXPECT_EQ(packetBytes(img, 1), QByteArray("xy"));
    EXPECT_EQ(img.startLinearAddress, 0x08000131u);
}

TEST(HexFile, LowerCaseAndBlankLinesAreRead)
{
    PacketImage img;
    const QByteArray text = "\n" + hexData(0x20, "\x01\xAB").toLower() + "\r\n\r\n" + hexEnd() + "\r\n";
    ASSERT_TRUE(parseHexText(text, 60, img).ok);
    EXPECT_EQ(packetBytes(img, 1), QByteArray("\x01\xAB"));
}

// Every refusal and its message; line numbers count from 0 and include blank lines.
TEST(HexFile, RefusesBadFilesWithTheirMessages)
{
    const QByteArray good = hexData(0x10, "abcd");
    QByteArray badSum = good;
    // Replacing the last hex digit of the checksum with a different digit makes the record fail
    // its check.
    badSum[badSum.size() - 1] = badSum.endsWith('0') ? '1' : '0';
    struct Case {
        const char *what;
        QByteArray text;
        QString message;
    };
    // Short lines, non-hex digits and a lone colon all give the checksum message, not a separate
    // one.
    const Case cases[] = {
        {"empty file", "", "Файл прошивки пуст!"},
        {"no end record", lines({good}), "Не обнаружен конец файла прошивки!"},
        {"no data", lines({hexLinear(0x0800), hexEnd()}), "Файл прошивки пуст!"},
        {"checksum in first line", lines({badSum, hexEnd()}), "Ошибка контрольной суммы в строке: 0"},
        {"checksum after a blank line", lines({good, "", badSum, hexEnd()}),
            "Ошибка контрольной суммы в строке: 2"},
        {"line too short", lines({good, ":0400100061", hexEnd()}), "Ошибка контрольной суммы в строке: 1"},
        {"not hexadecimal", lines({good, ":02001000zz6262", hexEnd()}),
            "Ошибка контрольной суммы в строке: 1"},
        {"colon only", lines({":", hexEnd()}), "Ошибка контрольной суммы в строке: 0"},
    };
    for (const Case &c : cases) {
        PacketImage img;
        const HexLoadResult r = parseHexText(c.text, 60, img);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.message) << c.what;
    }
}

TEST(HexFile, RefusesMoreThan65535Packets)
{
    PacketImage img;
    // With a packet length of 1, each byte is a packet, so 65535 bytes is the largest image
    // accepted.
    EXPECT_TRUE(parseHexText(hexFile(65535), 1, img).ok);
    EXPECT_EQ(img.PacketCount, 65535);
    const HexLoadResult r = parseHexText(hexFile(65536), 1, img);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Файл прошивки слишком велик!");
    // A refused file leaves the image empty, not partly filled.
    EXPECT_EQ(img.PacketCount, 0);
}

TEST(HexFile, UnreadableFileIsReported)
{
    QTemporaryDir dir;
    PacketImage img;
    const QString path = dir.filePath("missing.hex");
    const HexLoadResult r = loadHexFile(path, 60, img);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(path));

    QFile f(dir.filePath("fw.hex"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(hexFile(100));
    f.close();
    EXPECT_TRUE(loadHexFile(f.fileName(), 60, img).ok);
    // 100 bytes at 60 per packet make 2 packets.
    EXPECT_EQ(img.PacketCount, 2);
}

namespace {
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}
}  // namespace

TEST(HexFile, HugeFilesFifosAndDirectoriesGetTheirMessage)
{
    QTemporaryDir dir;
    PacketImage img;
    const QString huge = dir.filePath("huge.hex");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A sparse 1 GiB file uses hardly any disk space, yet it must be refused as too large.
        ASSERT_TRUE(f.resize(qint64(1) << 30));  // 1 GiB, sparse
    }
    HexLoadResult r = loadHexFile(huge, 60, img);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Файл прошивки слишком велик!");

    const QString fifo = dir.filePath("fw.fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO, a directory and /dev/zero are each refused with a message naming the path, and each
    // leaves PacketCount at 0.
    for (const QString &p : {fifo, dir.path(), QStringLiteral("/dev/zero")}) {
        r = loadHexFile(p, 60, img);
        EXPECT_FALSE(r.ok) << p.toStdString();
        EXPECT_TRUE(r.error.contains(p)) << r.error.toStdString();
        EXPECT_EQ(img.PacketCount, 0);
    }
}

TEST(HexFile, ReadFromDiskLikeFromMemoryWhateverTheLinesAndChunks)
{
    QTemporaryDir dir;
    // A CR LF across the read chunks, a long line without a record, CR-only ends, and at
    // last a bad checksum: the line number must come out the same.
    QByteArray text = "\n" + QByteArray(32768 * 2, '\0');
    for (int i = 1; i < text.size(); i += 2) text[i] = '\r', text[i + 1] = '\n';
    // A 3 MiB line with no colon, ended by a lone CR.
    text += QByteArray(3 * 1024 * 1024, 'x') + "\r";
    text += hexFile(1000).replace("\r\n", "\r");
    // Changing ":02" to ":03" declares three data bytes where two follow, so this last record
    // fails its check.
    const QByteArray bad = text + hexData(0x10, "ab").replace(":02", ":03") + "\r\n";
    for (const QByteArray &bytes : {text, bad}) {
        PacketImage fromDisk, fromMemory;
        const HexLoadResult disk = loadHexFile(writeFile(dir, "fw.hex", bytes), 60, fromDisk);
        const HexLoadResult memory = parseHexText(bytes, 60, fromMemory);
        EXPECT_EQ(disk.ok, memory.ok);
        EXPECT_EQ(disk.error, memory.error);
        EXPECT_EQ(fromDisk.data, fromMemory.data);
        EXPECT_EQ(fromDisk.StartAddress, fromMemory.StartAddress);
    }
    PacketImage img;
    ASSERT_TRUE(loadHexFile(writeFile(dir, "fw.hex", text), 60, img).ok);
    EXPECT_EQ(img.data, pattern(1000));
    const HexLoadResult r = loadHexFile(writeFile(dir, "fw.hex", bad), 60, img);
    EXPECT_EQ(r.error, "Ошибка контрольной суммы в строке: " + QString::number(32769 + 1 + 1000 / 16 + 3));
}
