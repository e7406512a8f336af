// The decoders on real replies of the simulator over loopback TCP.
#include "devicedata/decoders.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/reply_dispatch.h"
#include "tests/devicedata/sim_client.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Starts a simulator on loopback TCP with a fixed scenario and connects a client to it. The tests
// then decode its real replies.
class SimReplies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        const QString path = dir_.filePath(QStringLiteral("scenario.json"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The scenario sets the device clock, 100 oscillograms, three journals with their counts,
        // start times and intervals, three drives, and a few raw registers. 4000 = 32793 is 25 °C
        // offset-coded. 6 at register 16 matches the alarm and warning, no fault, expected below.
        f.write(R"({"devices": [{
            "clock": "2016-03-07T09:05:41",
            "oscillograms": 100,
            "journals": {
                "measurements": {"count": 5, "start": "2016-03-07T09:00:00", "interval_s": 3600},
                "events": {"count": 4, "start": "2016-03-07T10:00:00", "interval_s": 60},
                "switches": {"count": 3, "start": "2016-03-08T00:00:00", "interval_s": 600}
            },
            "config": {"drives_number": 3},
            "registers": {"4000": 32793, "4002": 1234, "4005": 5000, "16": 6}
        }]})");
        f.close();
        // Test setup stops here if the simulator fails to start, and reports its error text.
        ASSERT_TRUE(sim_.startTcp(path)) << sim_.error().toStdString();
        ASSERT_TRUE(client_.connectTo(sim_.port()));
    }

    // Reads the block of a command type and checks the reply as the dispatcher would.
    QByteArray readBlock(int type)
    {
        // The command row gives the block's first register and register count, so each read asks
        // for exactly the block the decoder expects.
        const CommandRow *row = findCommandRow(type);
        const QByteArray reply = client_.read(row->startRegister, row->registers);
        // EXPECT rather than ASSERT, so a rejected reply is still returned and decoded. The test
        // fails either way.
        EXPECT_TRUE(isReplyValidForCommand(reply, kTcpFunctionOffset, type, {})) << type;
        return reply;
    }

    void selectRecord(int type, int number)
    {
        // A record is chosen by writing its number to the first register of the set command's
        // block. The write reply is checked like any other.
        const QByteArray reply = client_.writeRegister(findCommandRow(type)->startRegister, uint16_t(number));
        ASSERT_TRUE(isReplyValidForCommand(reply, kTcpFunctionOffset, type, {})) << type;
    }

    QTemporaryDir dir_;
    SimChild sim_;
    ModbusTcpTestClient client_;
};

TEST_F(SimReplies, LiveBlocks)
{
    DeviceDataState s;
    ASSERT_TRUE(GetModbusMainWindow1Data(readBlock(CmdReadMainWindow1), kTcpDataOffset, s.MainWindow));
    ASSERT_TRUE(GetModbusMainWindow2Data(readBlock(CmdReadMainWindow2), kTcpDataOffset, s.MainWindow));
    ASSERT_TRUE(GetModbusMainWindow3Data(readBlock(CmdReadMainWindow3), kTcpDataOffset, s.MainWindow));
    // 32793 − 32768 = 25 °C, from raw register 4000.
    EXPECT_EQ(s.MainWindow.ShkafTemperature, 25);
    EXPECT_EQ(s.MainWindow.ObmCurrent[0], 1234.0f);
    // Register 4005 = 5000 gives 50.0 in hundredths.
    EXPECT_FLOAT_EQ(s.MainWindow.CommResource[0], 50.0f);
    for (const DriveData &d : s.MainWindow.Drives) {
        uint64_t sum = 0;
        for (uint32_t n : d.SwNumber) sum += n;
        EXPECT_GE(d.RpnNumber, 1);
        EXPECT_LE(d.RpnNumber, 50);
        // The full count must be at least 1 whenever any tap count of that drive is nonzero.
        EXPECT_GE(uint64_t(d.SwFullNumber), sum > 0 ? 1u : 0u);
    }

    ASSERT_TRUE(GetModbusSignalizationData(readBlock(CmdReadSignalization), kTcpDataOffset, s.Signalization));
    // Status word 6 sets bits 1 and 2, the warning and the alarm, and leaves bit 0, the fault,
    // clear.
    EXPECT_TRUE(s.Signalization.AlarmActive);
    EXPECT_TRUE(s.Signalization.WarningActive);
    EXPECT_FALSE(s.Signalization.SelfDiagnosisFault);

    ASSERT_TRUE(GetModbusDeviceTimeData(readBlock(CmdReadDeviceTime), kTcpDataOffset, s.DeviceTime));
    EXPECT_EQ(s.DeviceTime.Year, 2016);
    EXPECT_EQ(s.DeviceTime.Month, 3);
    EXPECT_EQ(s.DeviceTime.Day, 7);
    EXPECT_EQ(s.DeviceTime.Hour, 9);
}

TEST_F(SimReplies, JournalsAndOscillograms)
{
    DeviceDataState s;
    ASSERT_TRUE(GetModbusArchiveRecordsNumberData(
        readBlock(CmdReadArchiveRecordsNumber), kTcpDataOffset, s.ArchiveRecordsNumber));
    ASSERT_TRUE(GetModbusEventRecordsNumberData(
        readBlock(CmdReadEventRecordsNumber), kTcpDataOffset, s.EventRecordsNumber));
    ASSERT_TRUE(GetModbusSwitchRecordsNumberData(
        readBlock(CmdReadSwitchRecordsNumber), kTcpDataOffset, s.SwitchRecordsNumber));
    ASSERT_TRUE(GetModbusOscillogramsNumberData(
        readBlock(CmdReadOscillogramsNumber), kTcpDataOffset, s.OscillogramsNumber));
    EXPECT_EQ(s.ArchiveRecordsNumber, 5);
    EXPECT_EQ(s.EventRecordsNumber, 4);
    EXPECT_EQ(s.SwitchRecordsNumber, 3);
    EXPECT_EQ(s.OscillogramsNumber, 65);  // the device holds 100

    // From 0, the first difference is record 1's own day count: 42436 + 9/24 = 42436.375. The
    // absolute value accepts records stepping in either direction.
    double previous = 0;
    for (int k = 1; k <= s.ArchiveRecordsNumber; ++k) {
        selectRecord(CmdSetArchiveRecordNumber, k);
        ArchiveRecord &a = s.CurrentArchiveRecord;
        ASSERT_TRUE(GetModbusArchiveRecordData(readBlock(CmdReadArchiveRecord), kTcpDataOffset, a));
        EXPECT_EQ(a.Number, k);
        // journalStampDateTime with zero milliseconds must reproduce the DateTime the decoder
        // stored from the same fields.
        EXPECT_EQ(a.DateTime, journalStampDateTime(a.Year, a.Month, a.Day, a.Hour, a.Minute, a.Second, 0));
        // One record an hour from 07.03.2016 09:00 (day 42436).
        EXPECT_NEAR(std::abs(a.DateTime - previous), k == 1 ? 42436.375 : 1.0 / 24, 1e-9);
        previous = a.DateTime;
    }

    selectRecord(CmdSetEventRecordNumber, 1);
    ASSERT_TRUE(
        GetModbusEventRecordData(readBlock(CmdReadEventRecord), kTcpDataOffset, s.CurrentEventRecord, {}));
    EXPECT_EQ(s.CurrentEventRecord.Number, 1);
    // The events journal starts at 10:00 on day 42436, so its first record lies later than that
    // day's start.
    EXPECT_GT(s.CurrentEventRecord.DateTime, 42436.0);
    EXPECT_EQ(s.CurrentEventRecord.CodeText, QStringLiteral("Неизвестное событие"));

    for (int k = 1; k <= s.SwitchRecordsNumber; ++k) {
        selectRecord(CmdSetSwitchRecordNumber, k);
        SwitchRecord &r = s.CurrentSwitchRecord;
        ASSERT_TRUE(GetModbusSwitchRecordData1(readBlock(CmdReadSwitchRecord1), kTcpDataOffset, r));
        ASSERT_TRUE(GetModbusSwitchRecordData2(readBlock(CmdReadSwitchRecord2), kTcpDataOffset, r));
        ASSERT_TRUE(GetModbusSwitchRecordData3(readBlock(CmdReadSwitchRecord3), kTcpDataOffset, r));
        EXPECT_EQ(r.Number, k);
        // The switches journal starts on the next day, 42437.
        EXPECT_GE(r.DateTime, 42437.0);
        for (const SwitchDriveData &d : r.Drives) {
            QString text;
            for (uint32_t n : d.SwNumber) text += QString::number(n) + QLatin1Char(';');
            // Each drive's text must match its 50 decoded counts, each followed by a semicolon.
            EXPECT_EQ(d.SwNumberStr, text);
        }
    }

    selectRecord(CmdSetOscillogramNumber, 1);
    ASSERT_TRUE(GetModbusOscillogramDateTimeData(
        readBlock(CmdReadOscillogramDateTime), kTcpDataOffset, s.CurrentOscillogramInfo));
    EXPECT_GE(s.CurrentOscillogramInfo.DriveNumber, 1);
    EXPECT_LE(s.CurrentOscillogramInfo.DriveNumber, 3);
    EXPECT_GT(
        journalStampDateTime(s.CurrentOscillogramInfo.Year, s.CurrentOscillogramInfo.Month,
            s.CurrentOscillogramInfo.Day, s.CurrentOscillogramInfo.Hour, s.CurrentOscillogramInfo.Minute,
            s.CurrentOscillogramInfo.Second, s.CurrentOscillogramInfo.Millisecond),
        0.0);
    // A read starting 100 registers past the block's start fetches the second 100-register packet.
    // It is decoded like the first.
    const QByteArray packet = client_.read(findCommandRow(CmdReadOscillogramData)->startRegister + 100, 100);
    ASSERT_TRUE(isReplyValidForCommand(packet, kTcpFunctionOffset, CmdReadOscillogramData, {}));
    ASSERT_TRUE(GetModbusOscillogramData(packet, kTcpDataOffset, s.CurrentOscillogramPacket));
    float peak = 0;
    for (float v : s.CurrentOscillogramPacket.Samples) peak = std::max(peak, v);
    // A positive peak shows that the packet carried nonzero samples.
    EXPECT_GT(peak, 0.0f);
}

}  // namespace
