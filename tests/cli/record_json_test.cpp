// The JSON of decoded replies that ktzrpn-cli --json prints.
#include "cli/record_json.h"
#include "devicedata/decoders.h"
#include "modbus/command_table.h"
#include "tests/devicedata/reply_builder.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

// Builds a reply for address 9 whose register count is the one the command table gives for this
// type, so each decoder gets a reply of the length it expects. The 9 must match the address passed
// to decodedReplyJson below.
ReplyBuilder replyOf(int type)
{
    return ReplyBuilder(9, GetCommandRegsNumberFromCommandType(type));
}

// Some reads share a record name: the three main-window reads, the three switch-record reads, the
// device and firmware configs, and the control and coefficient configs.
TEST(RecordJson, EveryReadWithADecoderGivesItsRecord)
{
    const struct {
        int type;
        const char *record;
    } cases[] = {{CmdReadMainWindow1, "MainWindowData"}, {CmdReadMainWindow2, "MainWindowData"},
        {CmdReadMainWindow3, "MainWindowData"}, {CmdReadSignalization, "SignalizationData"},
        {CmdReadDeviceTime, "DeviceTimeData"}, {CmdReadArchiveRecordsNumber, "ArchiveRecordsNumber"},
        {CmdReadEventRecordsNumber, "EventRecordsNumber"},
        {CmdReadSwitchRecordsNumber, "SwitchRecordsNumber"},
        {CmdReadOscillogramsNumber, "OscillogramsNumber"}, {CmdReadArchiveRecord, "ArchiveRecord"},
        {CmdReadEventRecord, "EventRecord"}, {CmdReadSwitchRecord1, "SwitchRecord"},
        {CmdReadSwitchRecord2, "SwitchRecord"}, {CmdReadSwitchRecord3, "SwitchRecord"},
        {CmdReadOscillogramDateTime, "OscillogramInfo"}, {CmdReadOscillogramData, "OscillogramPacket"},
        {CmdReadDeviceConfig, "DeviceConfig"}, {CmdReadFirmwareConfig, "DeviceConfig"},
        {CmdReadControlConfig, "ControlConfig"}, {CmdReadCoeffsConfig, "ControlConfig"}};
    for (const auto &c : cases) {
        // Each record carries its command type, the identifier from the command table row and the
        // record name. Its fields object is never empty, even for a reply whose registers were
        // never set.
        const QJsonObject o = decodedReplyJson(c.type, replyOf(c.type).bytes(), 9);
        EXPECT_EQ(o.value("command_type").toInt(), c.type);
        EXPECT_EQ(o.value("identifier").toString(), QString::fromLatin1(findCommandRow(c.type)->identifier));
        EXPECT_EQ(o.value("record").toString(), QLatin1String(c.record)) << c.type;
        EXPECT_FALSE(o.value("fields").toObject().isEmpty()) << c.type;
        // One byte short: nothing decoded, nothing printed.
        EXPECT_TRUE(decodedReplyJson(c.type, replyOf(c.type).truncated(), 9).isEmpty()) << c.type;
    }
    // Writes, identity and register-group reads, and the unknown type 999 print nothing, even when
    // given 300 zero bytes.
    for (int type : std::initializer_list<int> {CmdWriteDeviceTime, CmdWriteDeviceConfig,
             CmdSetArchiveRecordNumber, CmdReadDeviceIdentity, CmdReadRegisterGroup, 999})
        EXPECT_TRUE(decodedReplyJson(type, QByteArray(300, '\0'), 9).isEmpty()) << type;
}

TEST(RecordJson, FieldsCarryTheDecodedValues)
{
    auto a = replyOf(CmdReadArchiveRecord);
    // Registers are set by index. 0 is the record number (12), and 2 to 5 are year, month, day and
    // hour, giving 2016-03-07T18:00. Register 8 holds 32768 − 5 = 32763, which must read back as
    // −5. Register 11 is the second ObmCurrent.
    a.set(0, 12).set(2, 2016).set(3, 3).set(4, 7).set(5, 18).set(8, 32768 - 5).set(11, 250);
    const QJsonObject archive =
        decodedReplyJson(CmdReadArchiveRecord, a.bytes(), 9).value("fields").toObject();
    EXPECT_EQ(archive.value("Number").toInt(), 12);
    EXPECT_EQ(archive.value("BlockTemperature").toInt(), -5);
    EXPECT_EQ(archive.value("ObmCurrent").toArray().at(1).toInt(), 250);
    EXPECT_EQ(archive.value("DateTime").toString(), QStringLiteral("2016-03-07T18:00:00.000"));

    const QJsonObject zero = decodedReplyJson(CmdReadArchiveRecord, replyOf(CmdReadArchiveRecord).bytes(), 9)
                                 .value("fields")
                                 .toObject();
    // A reply with all-zero registers still prints a fixed date rather than an empty or invalid
    // one.
    EXPECT_EQ(zero.value("DateTime").toString(), QStringLiteral("1899-12-30T00:00:00.000"));

    // Register 10 carries event code 5. The lookup knows only that code and gives an empty string
    // for any other.
    auto e = replyOf(CmdReadEventRecord).set(10, 5);
    const auto lookup = [](int code) { return code == 5 ? QStringLiteral("Пять") : QString(); };
    EXPECT_EQ(decodedReplyJson(CmdReadEventRecord, e.bytes(), 9, lookup)
                  .value("fields")
                  .toObject()
                  .value("CodeText")
                  .toString(),
        QStringLiteral("Пять"));
    // Without a lookup, CodeText falls back to the decoder's own text for an unknown event.
    EXPECT_EQ(decodedReplyJson(CmdReadEventRecord, e.bytes(), 9)
                  .value("fields")
                  .toObject()
                  .value("CodeText")
                  .toString(),
        QStringLiteral("Неизвестное событие"));

    // Scaled values print at their register's step, not with the float's binary tail.
    auto m = replyOf(CmdReadMainWindow2).set(107, 57).set(3, 1);
    // Register 107 = 57 must print as 5.7, and register 3 = 1 as 0.01. Computed as 57 × 0.1, the
    // double is 5.7000000000000002, so the exact EXPECT_EQ passes only if the value is rounded to
    // the register's step. The first Drives entry of this read is drive 2.
    const QJsonObject drive = decodedReplyJson(CmdReadMainWindow2, m.bytes(), 9)
                                  .value("fields")
                                  .toObject()
                                  .value("Drives")
                                  .toArray()
                                  .at(0)
                                  .toObject();
    EXPECT_EQ(drive.value("Drive").toInt(), 2);
    EXPECT_EQ(drive.value("DriveCurrent").toDouble(), 5.7);
    EXPECT_EQ(drive.value("MechResource").toDouble(), 0.01);

    // Explicit 100 registers. Register 0 = 2 drives. Register 13 = 6 must print as 0.6. Register
    // 93 = 33768 (32768 + 1000) must print as 1.0. Register 99 = 2000 must print as 200.0.
    auto c = ReplyBuilder(9, 100).set(0, 2).set(3 + 10, 6).set(93, 33768).set(99, 2000);
    const QJsonObject control =
        decodedReplyJson(CmdReadControlConfig, c.bytes(), 9).value("fields").toObject();
    EXPECT_EQ(control.value("DrivesNumber").toInt(), 2);
    EXPECT_EQ(control.value("CoefAPhaseA").toDouble(), 1.0);
    EXPECT_EQ(control.value("CurrentCoeff").toDouble(), 200.0);
    // Configuration drives are numbered like the drives of the other records.
    const QJsonArray drives = control.value("Drives").toArray();
    // The array holds three drives although DrivesNumber is 2, numbered 1 to 3.
    ASSERT_EQ(drives.size(), 3);
    EXPECT_EQ(drives.at(0).toObject().value("Drive").toInt(), 1);
    EXPECT_EQ(drives.at(0).toObject().value("K").toDouble(), 0.6);
    EXPECT_EQ(drives.at(2).toObject().value("Drive").toInt(), 3);
}

// Puts the part one read prints into what the reads before it printed: a drive's counters
// and their text continue where the earlier part stopped.
void mergePart(QJsonObject &whole, const QJsonObject &part)
{
    // Every field except Drives is overwritten by the later part, so the last read wins.
    for (auto it = part.begin(); it != part.end(); ++it) {
        if (it.key() != QLatin1String("Drives")) {
            whole.insert(it.key(), it.value());
            continue;
        }
        // Drives are matched on their "Drive" number. A drive seen for the first time is appended
        // whole.
        QJsonArray drives = whole.value("Drives").toArray();
        for (const QJsonValue &p : it.value().toArray()) {
            const QJsonObject drive = p.toObject();
            int at = 0;
            while (at < drives.size() && drives.at(at).toObject().value("Drive") != drive.value("Drive"))
                ++at;
            if (at == drives.size()) {
                drives.append(drive);
                continue;
            }
            QJsonObject earlier = drives.at(at).toObject();
            for (auto m = drive.begin(); m != drive.end(); ++m) {
                // FirstTap stays as the first part that had this drive gave it. The whole record
                // expects 1.
                if (m.key() == QLatin1String("FirstTap")) continue;
                // Counter arrays are appended in read order, so part 2's counters follow part 1's.
                if (m.key() == QLatin1String("SwNumber")) {
                    QJsonArray counts = earlier.value(m.key()).toArray();
                    for (const QJsonValue &c : m.value().toArray()) counts.append(c);
                    earlier.insert(m.key(), counts);
                } else if (m.key() == QLatin1String("SwNumberStr")) {
                    earlier.insert(m.key(), earlier.value(m.key()).toString() + m.value().toString());
                } else {
                    earlier.insert(m.key(), m.value());
                }
            }
            // QJsonArray::at returns a copy, so the changed drive must be written back.
            drives[at] = earlier;
        }
        whole.insert("Drives", drives);
    }
}

// All three switch reads are decoded into the same SwitchRecord in order 1, 2, 3. The merged JSON
// of the three parts must equal the JSON of the whole record.
TEST(RecordJson, TheReadsOfASwitchRecordPrintItWholeBetweenThem)
{
    const int reads[] = {CmdReadSwitchRecord1, CmdReadSwitchRecord2, CmdReadSwitchRecord3};
    bool (*const decoders[])(const QByteArray &, int, SwitchRecord &) = {
        GetModbusSwitchRecordData1, GetModbusSwitchRecordData2, GetModbusSwitchRecordData3};
    SwitchRecord record;
    QJsonObject merged;
    for (int i = 0; i < 3; ++i) {
        auto reply = replyOf(reads[i]);
        const int registers = GetCommandRegsNumberFromCommandType(reads[i]);
        // Registers get 1 + (k·7 + i·13) % 97, so every value lies in 1..97 and is never zero.
        // Each read gets a different pattern; for example, register 0 of the second read (i = 1)
        // is 14. A field taken from the wrong register or part then shows up.
        for (int k = 0; k < registers; ++k) reply.set(k, uint16_t(1 + (k * 7 + i * 13) % 97));
        // Registers 2 to 4 are overwritten with a valid date, 2021-05-17.
        reply.set(2, 2021).set(3, 5).set(4, 17);
        // The decoders must run in this order on the one record, since each fills its own share of
        // it.
        ASSERT_TRUE(decoders[i](reply.bytes(), 9, record));
        mergePart(merged, decodedReplyJson(reads[i], reply.bytes(), 9).value("fields").toObject());
    }
    const QJsonObject whole = switchRecordJson(record);
    EXPECT_EQ(merged, whole);
    const QJsonArray drives = whole.value("Drives").toArray();
    ASSERT_EQ(drives.size(), 3);
    for (const QJsonValue &d : drives) {
        EXPECT_EQ(d.toObject().value("SwNumber").toArray().size(), kTapCount);
        // FirstTap of every drive is 1, the first part's value, since mergePart never overwrites
        // it.
        EXPECT_EQ(d.toObject().value("FirstTap").toInt(), 1);
        EXPECT_NE(d.toObject().value("SwitchTime").toDouble(), 0);
    }
    // CommResource has one entry per phase.
    EXPECT_EQ(whole.value("CommResource").toArray().size(), kPhaseCount);
}

}  // namespace
