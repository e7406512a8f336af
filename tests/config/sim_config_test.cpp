// A configuration read from the simulator over loopback TCP, shown in the editors, and the
// editor texts written back: the bytes are the ones the device stores.
#include "config/config_decoders.h"
#include "config/configuration_pages.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/reply_dispatch.h"
#include "tests/config/locale_param.h"
#include "tests/devicedata/sim_client.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// Fixture that writes a scenario file, starts the simulator with it and connects a Modbus TCP test
// client to its port. It also registers configuration decoders that fill state_ whenever read()
// runs them.
class SimConfiguration : public LocaleTest
{
protected:
    void SetUp() override
    {
        LocaleTest::SetUp();
        // The temporary directory must exist before the scenario is written into it. A failed
        // ASSERT in SetUp skips the test body.
        ASSERT_TRUE(dir_.isValid());
        const QString path = dir_.filePath(QStringLiteral("scenario.json"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Drive 1 starts at register 829, drive 2 at 859.
        f.write(R"({"devices": [{
            "firmware_name": "КТЗ-РПН ПО 1.04",
            "registers": {"826": 2, "828": 2, "834": 57, "839": 5, "845": 32748,
                          "866": 1, "877": 69, "878": 1, "919": 34002, "920": 32770,
                          "925": 2005, "816": 7, "817": 0, "818": 0, "819": 10,
                          "804": 12, "807": 1, "803": 1}
        }]})");
        f.close();
        // On failure the simulator's error text is printed with the assertion.
        ASSERT_TRUE(sim_.startTcp(path)) << sim_.error().toStdString();
        // The client connects to whatever port the simulator reports, not a fixed one.
        ASSERT_TRUE(client_.connectTo(sim_.port()));
        // The decoders write into state_. The tests show the pages from state_, never from the raw
        // replies.
        registerConfigDecoders(table_, state_);
    }
    // Only the locale needs restoring. The client, the simulator and the directory are closed by
    // their destructors, in reverse order of declaration.
    void TearDown() override { LocaleTest::TearDown(); }

    // Reads a block, runs its decoder as the dispatcher would, returns the data bytes.
    QByteArray read(int type)
    {
        // The command row supplies the start register and register count read for this command
        // type.
        const CommandRow *row = findCommandRow(type);
        const QByteArray reply = client_.read(row->startRegister, row->registers);
        // A reply that fails validation is reported with the command type, but its decoder still
        // runs.
        EXPECT_TRUE(isReplyValidForCommand(reply, kTcpFunctionOffset, type, {})) << type;
        (*table_.find(type))(reply, kTcpDataOffset);
        // The data bytes after the TCP header, which are what the encoded editor texts are
        // compared with.
        return reply.mid(kTcpDataOffset);
    }
    // Returns a line edit's text or a combo box's current text, so one helper serves both kinds.
    // Any other or missing control gives a "<missing name>" string that fails every comparison and
    // shows the name in the output.
    QString text(const char *name) const
    {
        QWidget *w = pages_.control(QLatin1String(name));
        if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
        if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
        return QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }

    // Declared first so it is destroyed last, after the simulator that was started with a path
    // inside it.
    QTemporaryDir dir_;
    SimChild sim_;
    ModbusTcpTestClient client_;
    DecoderTable table_;
    ConfigState state_;
    // Built with the fixture, before SetUp changes the default locale. The expected texts use
    // local(), which reads the locale in force when it runs.
    ConfigurationPages pages_;
};
// Each test runs under both locales.
INSTANTIATE_TEST_SUITE_P(
    Locales, SimConfiguration, ::testing::Values(TestLocale::Russian, TestLocale::C), localeName);

// Reads the device, firmware and control blocks, shows them, checks the texts, and requires
// encoding the editors to reproduce the bytes read, byte for byte.
TEST_P(SimConfiguration, ShownAsReadAndEncodedBackToTheStoredBytes)
{
    // Only the device and control bytes are kept. The firmware read matters only through state_,
    // and its name appears via showDeviceConfig below.
    const QByteArray deviceBytes = read(CmdReadDeviceConfig);
    read(CmdReadFirmwareConfig);
    const QByteArray controlBytes = read(CmdReadControlConfig);
    // Showing happens after all three reads, so the pages see every decoded value.
    pages_.showDeviceConfig(state_.DeviceConfigFromDevice);
    pages_.showControlConfig(state_.ControlConfigFromDevice);

    // The expected texts follow from the scenario's registers together with the simulator's other
    // contents.
    EXPECT_EQ(text("KTZRPNSerialNumberEdit"), QStringLiteral("12255420"));
    EXPECT_EQ(text("KTZRPNModbusAddressComboBox"), QStringLiteral("12"));
    EXPECT_EQ(text("KTZRPNRS485SpeedComboBox"), QStringLiteral("38400"));
    EXPECT_EQ(text("KTZRPNRS485ParityComboBox"), QStringLiteral("чет"));
    EXPECT_TRUE(
        pages_.controlAs<QCheckBox>(QStringLiteral("KTZRPNUseWinterSummerTimeCheckBox"))->isChecked());
    EXPECT_EQ(text("KTZRPNByte0IPAddressEdit"), QStringLiteral("10"));
    EXPECT_EQ(text("KTZRPNByte3IPAddressEdit"), QStringLiteral("7"));
    EXPECT_EQ(text("KTZRPNByte0SubnetMaskEdit"), QStringLiteral("255"));
    EXPECT_EQ(text("KTZRPNByte3SubnetMaskEdit"), QStringLiteral("0"));
    EXPECT_EQ(text("KTZRPNByte1MACAddressEdit"), QStringLiteral("229"));
    EXPECT_EQ(text("KTZRPNEthernetPortEdit"), QStringLiteral("512"));
    // The firmware name from the scenario must appear unchanged, Cyrillic letters included.
    EXPECT_TRUE(pages_.isFirmwareNameShown());
    EXPECT_EQ(text("KTZRPNProgramVersionNameEdit"), QStringLiteral("КТЗ-РПН ПО 1.04"));

    EXPECT_EQ(text("KTZRPNConfiguringDrivesNumberComboBox"), QStringLiteral("2"));
    EXPECT_EQ(text("KTZRPNConfiguringPhaseNumberComboBox"), QStringLiteral("3"));
    EXPECT_EQ(text("KTZRPNConfiguringIsBlockTemperatureSensorUsedComboBox"), QStringLiteral("нет"));
    EXPECT_EQ(text("KTZRPNConfiguringIsAirTemperatureSensorUsedComboBox"), QStringLiteral("да"));
    EXPECT_EQ(text("KTZRPNConfiguringWarningDriveCurrentUp0Edit"), local("5.7"));
    EXPECT_EQ(text("KTZRPNConfiguringWarningValMomentUp0Edit"), QStringLiteral("5"));
    EXPECT_EQ(text("KTZRPNConfiguringK0Edit"), local("0.5"));
    EXPECT_EQ(text("KTZRPNConfiguringK1Edit"), local("0.6"));
    EXPECT_EQ(text("KTZRPNConfiguringN0_0Edit"), QStringLiteral("500000"));
    EXPECT_EQ(text("KTZRPNConfiguringWarningShkafTemperatureUp0Edit"), QStringLiteral("-20"));
    EXPECT_EQ(text("KTZRPNConfiguringOtpSensor4mAValue0Edit"), QStringLiteral("4"));
    EXPECT_EQ(text("KTZRPNConfiguringDT3HCoeff2Edit"), QStringLiteral("5"));
    EXPECT_EQ(text("KTZRPNConfiguringCurrentSensorType0ComboBox"), QStringLiteral("ДТ3Х"));
    EXPECT_EQ(text("KTZRPNConfiguringCurrentSensorType1ComboBox"), QStringLiteral("4..20 мА"));
    EXPECT_EQ(text("KTZRPNConfiguringMomentSensorType1ComboBox"), QStringLiteral("нет"));
    EXPECT_EQ(text("KTZRPNConfiguringOilTemperatureSensorType1ComboBox"), QStringLiteral("Pt100"));
    // Drive 2 signals: 69 = bits 0, 2, 6; its cabinet sensor flag 1.
    EXPECT_EQ(text("KTZRPNConfiguringIsModeSignalUsed1ComboBox"), QStringLiteral("да"));
    EXPECT_EQ(text("KTZRPNConfiguringIsDoorOffSignalUsed1ComboBox"), QStringLiteral("нет"));
    EXPECT_EQ(text("KTZRPNConfiguringIsAddSubSignalUsed1ComboBox"), QStringLiteral("да"));
    EXPECT_EQ(text("KTZRPNConfiguringIsHandInsertedSignalUsed1ComboBox"), QStringLiteral("нет"));
    EXPECT_EQ(text("KTZRPNConfiguringIsBlockedAddSubSignalUsed1ComboBox"), QStringLiteral("да"));
    EXPECT_EQ(text("KTZRPNConfiguringIsShkafTemperatureSensorUsed1ComboBox"), QStringLiteral("да"));
    EXPECT_EQ(text("KTZRPNConfiguringIsShkafTemperatureSensorUsed0ComboBox"), QStringLiteral("нет"));
    EXPECT_EQ(text("KTZRPNConfiguringCoefAPhaseAEdit"), local("1.234"));
    EXPECT_EQ(text("KTZRPNConfiguringCoefBPhaseAEdit"), QStringLiteral("2"));
    EXPECT_EQ(text("KTZRPNConfiguringCoefAPhaseCEdit"), QStringLiteral("1"));
    EXPECT_EQ(text("KTZRPNConfiguringCurrentCoeffEdit"), local("200.5"));

    const ConfigEncodeResult device = pages_.encodeDeviceConfig();
    ASSERT_TRUE(device.ok) << device.error.toStdString();
    // Compared as hex with spaces, so a mismatch prints byte by byte.
    EXPECT_EQ(device.data.toHex(' '), deviceBytes.toHex(' '));
    const ConfigEncodeResult control = pages_.encodeControlConfig();
    ASSERT_TRUE(control.ok) << control.error.toStdString();
    EXPECT_EQ(control.data.toHex(' '), controlBytes.toHex(' '));
}

// Edits three control values, encodes and writes the block to the simulator, reads it back and
// checks it matches what was sent. It then does the same for the device block with a new IP
// address.
TEST_P(SimConfiguration, WrittenAndReadBackAsSent)
{
    read(CmdReadControlConfig);
    pages_.showControlConfig(state_.ControlConfigFromDevice);
    // "5.04" is typed into an editor whose stored value turns out to be whole, as the checks below
    // show.
    pages_.controlAs<QLineEdit>(QStringLiteral("KTZRPNConfiguringWarningValMomentUp2Edit"))
        ->setText(local("5.04"));
    pages_.controlAs<QLineEdit>(QStringLiteral("KTZRPNConfiguringOilTemperatureSensor4mAValue0Edit"))
        ->setText(QStringLiteral("-40"));
    pages_.controlAs<QComboBox>(QStringLiteral("KTZRPNConfiguringMomentSensorType2ComboBox"))
        ->setCurrentText(QStringLiteral("4..20 мА"));
    const ConfigEncodeResult r = pages_.encodeControlConfig();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The built bytes are decoded into ControlConfigSent, so the echoed configuration can be
    // compared with what was sent field by field.
    ASSERT_TRUE(decodeBuiltControlConfig(r.data, state_.ControlConfigSent));

    // Written at register 826. The echo must pass validation as a write-control reply.
    const QByteArray echo = client_.write(826, r.data);
    ASSERT_TRUE(isReplyValidForCommand(echo, kTcpFunctionOffset, CmdWriteControlConfig, {}));
    // Reading back returns exactly the bytes written, and the decoder refreshes
    // ControlConfigFromDevice.
    EXPECT_EQ(read(CmdReadControlConfig), r.data);
    const ControlConfig &back = state_.ControlConfigFromDevice;
    // The typed 5.04 comes back as 5.0f, equal to the decoded sent value, so the rounding already
    // happened when the bytes were built.
    EXPECT_EQ(back.Drive[2].WarningValMomentUp, 5.0f);
    EXPECT_EQ(back.Drive[2].WarningValMomentUp, state_.ControlConfigSent.Drive[2].WarningValMomentUp);
    EXPECT_EQ(back.Drive[0].OilTemperatureSensor4mAValue, -40);
    EXPECT_EQ(back.Drive[2].MomentSensorType, 1);
    // Comparing the full text form checks every field, not just the three that were edited.
    EXPECT_EQ(controlConfigTexts(back), controlConfigTexts(state_.ControlConfigSent));

    // The device block likewise, with a new IP address typed in.
    read(CmdReadDeviceConfig);
    // The device block is shown from a fresh read, so every device editor holds the simulator's
    // values before the IP bytes are replaced.
    pages_.showDeviceConfig(state_.DeviceConfigFromDevice);
    const char *ip[] = {"KTZRPNByte0IPAddressEdit", "KTZRPNByte1IPAddressEdit", "KTZRPNByte2IPAddressEdit",
        "KTZRPNByte3IPAddressEdit"};
    // The IP typed in byte by byte: 127, 0, 0, 9.
    const char *bytes[] = {"127", "0", "0", "9"};
    for (int i = 0; i < 4; ++i)
        pages_.controlAs<QLineEdit>(QLatin1String(ip[i]))->setText(QLatin1String(bytes[i]));
    const ConfigEncodeResult d = pages_.encodeDeviceConfig();
    ASSERT_TRUE(d.ok);
    // The device block is written at register 800 and the echo checked as a write-device reply.
    ASSERT_TRUE(
        isReplyValidForCommand(client_.write(800, d.data), kTcpFunctionOffset, CmdWriteDeviceConfig, {}));
    // Four registers from 816 read raw. Each typed byte lands in the low byte of a 16-bit register
    // in reverse order: "00 09" holds byte 3 (9) and "00 7f" holds byte 0 (127).
    const QByteArray stored = client_.read(816, 4).mid(kTcpDataOffset);
    EXPECT_EQ(stored.toHex(' '), QByteArray("00 09 00 00 00 00 00 7f"));
}

}  // namespace
