/*
 * Checks the building blocks of Modbus framing against fixed byte sequences. These are RTU and TCP
 * request builders, the CRC, big-endian word access, rounding at a power of ten, the command table
 * and reply validation. The request builders write into a caller buffer of kMaxFrameLength bytes
 * and return the frame length. The CRC is returned so that reading its two wire bytes as a
 * big-endian word gives the same value.
 */
#include "common/byte_order.h"
#include "modbus/command_table.h"
#include "modbus/crc.h"
#include "modbus/frames.h"
#include "modbus/reply_dispatch.h"
#include "modbus/round_to_power.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <set>

namespace {
// Wraps the first n bytes of a frame buffer so they can be compared with hex literals.
QByteArray bytes(const uint8_t *p, int n)
{
    return QByteArray(reinterpret_cast<const char *>(p), n);
}
}  // namespace

TEST(Frames, ReadAndWriteRequestsOnBothLinks)
{
    uint8_t f[kMaxFrameLength];
    // Address 1, function 3, start 0x0010 (16), count 0x000E (14), then the two CRC bytes: 8 bytes
    // in all.
    EXPECT_EQ(bytes(f, BuildRtuReadRequest(f, 1, 3, 16, 14)), QByteArray::fromHex("0103001000 0EC5CB"));
    EXPECT_EQ(
        bytes(f, BuildTcpReadRequest(f, 1, 3, 16, 14)), QByteArray::fromHex("000100000006010300 10000E"));
    const uint8_t value[] = {0x01, 0x01};
    EXPECT_EQ(bytes(f, BuildTcpWriteRequest(f, 1, 16, 1000, 1, value)),
        QByteArray::fromHex("00010000000901 1003E80001020101"));
    const int n = BuildRtuWriteRequest(f, 1, 16, 1000, 1, value);
    // 7 bytes up to the byte count, 2 value bytes and 2 CRC bytes make 11.
    ASSERT_EQ(n, 11);
    EXPECT_EQ(bytes(f, 7), QByteArray::fromHex("011003E8000102"));
    EXPECT_EQ(ModbusCrc16(f, 9), GetWordBE(f + 9));
}

TEST(Frames, LargestWriteFitsTheFrameLimit)
{
    uint8_t data[200] = {};
    uint8_t f[kMaxFrameLength];
    // 100 registers make 200 data bytes. RTU adds 7 before them and 2 CRC bytes after (209). TCP
    // adds a 7-byte header and 6 PDU bytes (213).
    EXPECT_EQ(BuildRtuWriteRequest(f, 1, 16, 826, 100, data), 209);
    EXPECT_EQ(BuildTcpWriteRequest(f, 1, 16, 826, 100, data), 213);
}

TEST(Crc, KnownFramesAndWireOrder)
{
    struct Case {
        const char *hex;
        uint16_t crc;
    } cases[] = {
        {"010300100 00E", 0xC5CB},
        {"018302", 0xC0F1},  // exception reply 01 83 02 C0 F1
        {"", 0xFFFF},
    };
    for (const auto &c : cases) {
        const QByteArray b = QByteArray::fromHex(c.hex);
        EXPECT_EQ(
            ModbusCrc16(reinterpret_cast<const uint8_t *>(b.constData()), static_cast<uint8_t>(b.size())),
            c.crc)
            << c.hex;
    }
}

TEST(Crc, TablesAgreeWithTheBitwiseDefinition)
{
    // Reflected 0xA001, start 0xFFFF, no final inversion; low byte first on the wire.
    auto bitwise = [](const uint8_t *p, int n) {
        // Reference CRC computed bit by bit; the return swaps its bytes to match ModbusCrc16's
        // orientation.
        uint16_t crc = 0xFFFF;
        for (int i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        }
        return static_cast<uint16_t>((crc & 0xFF) << 8 | crc >> 8);
    };
    uint8_t buf[255];
    uint32_t seed = 12345;
    for (int round = 0; round < 500; ++round) {
        // 500 rounds cover every length from 0 to 255, most of them twice, with bytes from a
        // fixed-seed generator so any failure repeats.
        const int n = round % 256;
        for (int i = 0; i < n; ++i) buf[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        ASSERT_EQ(ModbusCrc16(buf, static_cast<uint8_t>(n)), bitwise(buf, n)) << "length " << n;
    }
}

TEST(ByteOrder, WordsAndDoubleWordsHighFirst)
{
    uint8_t b[4];
    // Value first, then destination; the most significant byte is written first.
    PutDWordBE(0x12345678u, b);
    EXPECT_EQ(bytes(b, 4), QByteArray::fromHex("12345678"));
    EXPECT_EQ(GetDWordBE(b), 0x12345678u);
    EXPECT_EQ(GetWordBE(b + 2), 0x5678);
    PutWordBE(0xFFFE, b);
    EXPECT_EQ(GetWordBE(b), 0xFFFE);
}

TEST(RoundToPowerTest, HalvesAwayFromZero)
{
    struct Case {
        double x;
        int n;
        double want;
    } cases[] = {
        {2.25, -1, 2.3},
        {-2.25, -1, -2.3},
        {2.24, -1, 2.2},
        {0, -2, 0},
        {5.04, -1, 5.0},
        {1234.5, 0, 1235},
        {-0.005, -2, -0.01},
        {12255420, 0, 12255420},
        {0.15, -1, 0.2},
        {99.95, -1, 100.0},
    };
    for (const auto &c : cases) EXPECT_NEAR(RoundToPower(c.x, c.n), c.want, 1e-9) << c.x << " " << c.n;
}

TEST(CommandTableTest, LookupsAndTableShape)
{
    EXPECT_EQ(GetCommandRegsNumberFromCommandType(362), 19);
    // 361 is absent from the table, like 999, so both lookups return -1.
    EXPECT_EQ(GetCommandRegsNumberFromCommandType(361), -1);
    EXPECT_EQ(GetCommandRegsNumberFromCommandType(999), -1);
    EXPECT_EQ(GetCommandInfoFromCommandType(999), QString());
    EXPECT_EQ(GetCommandInfoFromCommandType(CmdReadSignalization),
        QString::fromUtf8("чтения данных сигнализации устройства КТЗ-РПН"));
    std::set<int> types;
    for (const auto &row : CommandTable) {
        types.insert(row.type);
        // 125 is the largest register count one Modbus read may ask for.
        EXPECT_LE(row.registers, 125) << row.identifier;
        EXPECT_FALSE(QString::fromUtf8(row.successText).isEmpty()) << row.identifier;
        EXPECT_EQ(findCommandRowByIdentifier(QString::fromLatin1(row.identifier)), &row);
    }
    // An equal size means no two rows share a type.
    EXPECT_EQ(types.size(), size_t(kCommandTableSize));
}

TEST(ReplyValidation, ByteCountAndEchoedStart)
{
    // Start 100 and 4 registers, so a group read expects 8 data bytes and a group write echoes
    // start 0x0064.
    ManualCommandFields manual {100, 4};
    struct Case {
        int type;
        const char *hex;
        // Offset of the function byte: 1 in an RTU frame and 7 after a TCP header.
        int fOff;
        bool valid;
    } cases[] = {
        {CmdReadMainWindow1, "01 03 EC", 1, true},
        {CmdReadMainWindow1, "01 03 EA", 1, false},
        {CmdReadMainWindow1, "01 10 EC", 1, false},
        {CmdSetSwitchRecordNumber, "01 10 13 89 00 01", 1, true},
        {CmdSetSwitchRecordNumber, "01 10 13 88 00 01", 1, false},
        {CmdReadRegisterGroup, "01 03 08", 1, true},
        {CmdReadRegisterGroup, "01 03 0A", 1, false},
        {CmdWriteRegisterGroup, "01 10 00 64 00 01", 1, true},
        {CmdReadDeviceIdentity, "00 01 00 00 00 0B 01 03 08", 7, true},
        {999, "01 03 08", 1, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isReplyValidForCommand(QByteArray::fromHex(c.hex), c.fOff, c.type, manual), c.valid)
            << c.type << " " << c.hex;
}
