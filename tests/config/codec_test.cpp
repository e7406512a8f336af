// Configuration encodings: decode, encode from editor texts, display texts, defaults.
#include "common/byte_order.h"
#include "common/cp1251.h"
#include "config/config_codec.h"
#include "config/config_decoders.h"
#include "config/number_text.h"
#include "modbus/command_table.h"
#include "modbus/reply_dispatch.h"
#include "tests/config/locale_param.h"
#include "tests/devicedata/reply_builder.h"

#include <QRandomGenerator>

#include <vector>

namespace {

using Registers = std::vector<uint16_t>;

// Reads the bytes as big-endian 16-bit registers, two bytes each. An odd last byte is dropped, so
// {0x01, 0x02, 0x03} gives the single register 0x0102.
Registers registersOf(const QByteArray &data)
{
    Registers regs;
    for (int i = 0; i + 1 < data.size(); i += 2)
        regs.push_back(GetWordBE(reinterpret_cast<const uint8_t *>(data.constData()) + i));
    return regs;
}

// Inverse of registersOf: each register becomes two bytes, high byte first. {0x0102} gives 0x01
// 0x02, and the result is always twice the register count long.
QByteArray bytesOf(const Registers &regs)
{
    QByteArray data(int(regs.size()) * 2, '\0');
    for (size_t i = 0; i < regs.size(); ++i)
        PutWordBE(regs[i], reinterpret_cast<uint8_t *>(data.data()) + 2 * i);
    return data;
}

// Temperatures travel offset by 32768, so t(-20) is 32748 and t(70) is 32838. Raw 0 therefore
// stands for -32768 and raw 65535 for 32767.
constexpr uint16_t t(int celsius)
{
    return uint16_t(celsius + 32768);
}

// The defaults as the device holds them, register by register.
const Registers kDefaultDeviceRegisters = {153, 32993, 0, 0, 1, 0, 38400, 0, 8, 1, 1, 0, 0, 114, 229,
    0,                 // MAC bytes 5..0
    100, 0, 168, 192,  // IP bytes 3..0
    0, 255, 255, 255,  // mask bytes 3..0
    512, 1};
// Thirty registers per drive. Nmax is the pair {3, 23392}, high word first, giving 3 * 65536 +
// 23392 = 220000; N0 is the pair {7, 41248}, giving 500000.
const Registers kDefaultDriveRegisters = {t(70), t(-20), 19, 10, 7, 50, 50, 2, 0, 500, 6, 3, 23392, 7, 41248,
    500, t(60), t(5), 0, 0, 2, 0, 200, 0, 200, t(-50), t(150), 400, 2000, 500};
// Lays out the 100-register control block: three unit registers, then three copies of the drive
// block at 3 + 30 * d (registers 3..92), then seven registers 93..99 for the coefficients. In that
// tail, 33768 is 32768 + 1000, read as 1.0, and 2000 is read as 200.0.
Registers defaultControlRegisters()
{
    Registers regs = {1, 3, 0};
    for (int d = 0; d < 3; ++d)
        regs.insert(regs.end(), kDefaultDriveRegisters.begin(), kDefaultDriveRegisters.end());
    const Registers tail = {33768, 32768, 33768, 32768, 33768, 32768, 2000};
    regs.insert(regs.end(), tail.begin(), tail.end());
    return regs;
}

// Finds a drive field by name. An unknown name throws with that name, so a misspelt case name
// fails the test and says which name it was.
const DriveField &driveField(const char *name)
{
    for (const DriveField &f : driveConfigFields())
        if (qstrcmp(f.name, name) == 0) return f;
    throw std::runtime_error(name);
}

// Same lookup over the unit fields, with the same throw on an unknown name.
const ControlField &controlField(const char *name)
{
    for (const ControlField &f : controlConfigFields())
        if (qstrcmp(f.name, name) == 0) return f;
    throw std::runtime_error(name);
}

// Every TEST_P below runs once under each locale. Texts built with local() use that locale's
// decimal separator, and foreign() uses the other one.
class ConfigCodec : public LocaleTest
{ };
INSTANTIATE_TEST_SUITE_P(
    Locales, ConfigCodec, ::testing::Values(TestLocale::Russian, TestLocale::C), localeName);

// Showing the defaults as editor texts and encoding them again must give the device's own default
// registers exactly, so the display and encode sides are checked against each other.
TEST_P(ConfigCodec, DefaultsEncodeToTheDeviceDefaults)
{
    const ConfigEncodeResult device = encodeDeviceTexts(deviceConfigTexts(defaultDeviceConfig()));
    ASSERT_TRUE(device.ok) << device.error.toStdString();
    EXPECT_EQ(registersOf(device.data), kDefaultDeviceRegisters);

    const ConfigEncodeResult control = encodeControlTexts(controlConfigTexts(defaultControlConfig()));
    ASSERT_TRUE(control.ok) << control.error.toStdString();
    EXPECT_EQ(registersOf(control.data), defaultControlRegisters());
}

// Each raw value is put into a zeroed 100-register block at the field's place for every drive, so
// the drive offset 3 + 30 * d is checked along with the scaling.
TEST_P(ConfigCodec, DriveFieldsDecode)
{
    // For example, WarningDriveCurrentUp reads 50 as 5.0 (tenths), and N0 reads 0xFFFF 0xFFFF as
    // -1 (signed 32 bits) while OtpNumber keeps 65535. IsBlockedAddSubSignalUsed is bit 6, so
    // 0x0040 gives 1 and 0xFF80 gives 0.
    const struct {
        const char *field;
        Registers raw;
        double value;
    } cases[] = {{"WarningOilTemperatureUp", {0}, -32768}, {"WarningOilTemperatureUp", {32768}, 0},
        {"WarningOilTemperatureDown", {32748}, -20}, {"OilTemperatureSensor20mAValue", {65535}, 32767},
        {"OtpNumber", {65535}, 65535}, {"WarningDriveCurrentUp", {50}, 5.0f}, {"K", {6}, 0.6f},
        {"WarningValMomentUp", {65535}, 6553.5f}, {"OtpSensor4mAValue", {400}, 4.0f},
        {"DT3HCoeff", {505}, 5.05f}, {"Nmax", {3, 23392}, 220000}, {"N0", {0xFFFF, 0xFFFF}, -1},
        {"CurrentSensorType", {3}, 3}, {"IsShkafTemperatureSensorUsed", {2}, 2},
        {"IsModeSignalUsed", {0xFF81}, 1}, {"IsDoorOffSignalUsed", {0xFF81}, 0},
        {"IsBlockedAddSubSignalUsed", {0x0040}, 1}, {"IsBlockedAddSubSignalUsed", {0xFF80}, 0}};
    for (const auto &c : cases) {
        const DriveField &f = driveField(c.field);
        for (int d = 0; d < 3; ++d) {
            Registers block(100, 0);
            // A field spanning several registers fills consecutive registers from f.reg, high word
            // first; Nmax and N0 take two.
            for (size_t i = 0; i < c.raw.size(); ++i) block[3 + 30 * d + f.reg + i] = c.raw[i];
            ControlConfig config;
            decodeControlConfigRegisters(
                reinterpret_cast<const uint8_t *>(bytesOf(block).constData()), config);
            // Expected floats such as 0.6f are compared exactly, so the decoder must yield the
            // very float the scaling gives, widened to double.
            EXPECT_EQ(f.value(config.Drive[d]), c.value) << c.field << " drive " << d;
        }
    }
}

// Register 2 carries two sensor flags as bits 0 and 1. 0xFFFD has bit 0 set and bit 1 clear,
// giving 1 for the block sensor and 0 for the air sensor.
TEST_P(ConfigCodec, UnitFieldsAndCoefficientsDecode)
{
    // The A coefficients read (raw - 32768) / 1000 and the B coefficients read raw - 32768. So
    // 31768 gives -1.0, 34002 gives 1.234, 32770 gives 2.0, and 0 gives -32768.
    const struct {
        const char *field;
        int reg;
        uint16_t raw;
        double value;
    } cases[] = {{"IsBlockTemperatureSensorUsed", 2, 0xFFFD, 1}, {"IsAirTemperatureSensorUsed", 2, 0xFFFD, 0},
        {"IsAirTemperatureSensorUsed", 2, 2, 1}, {"CoefAPhaseA", 93, 33768, 1.0f},
        {"CoefBPhaseA", 94, 32770, 2.0f}, {"CoefAPhaseB", 95, 31768, -1.0f},
        {"CoefBPhaseB", 96, 0, -32768.0f}, {"CoefAPhaseC", 97, 34002, float(1234 * 0.001)},
        {"CoefBPhaseC", 98, 32768, 0.0f}, {"CurrentCoeff", 99, 2000, 200.0f}};
    for (const auto &c : cases) {
        Registers block(100, 0);
        block[size_t(c.reg)] = c.raw;
        ControlConfig config;
        decodeControlConfigRegisters(reinterpret_cast<const uint8_t *>(bytesOf(block).constData()), config);
        EXPECT_EQ(controlField(c.field).value(config), c.value) << c.field;
    }
}

// One typed text and the registers it must produce. Unit fields sit at f.reg in the block; drive
// fields sit at 3 + 30 * d + f.reg.
struct EncodeCase {
    const char *field;   // a drive field, or a unit field when `unit`
    const char *typed;   // "." stands for the locale's separator
    Registers expected;  // empty: the conversion-error path
    bool unit = false;
};

TEST_P(ConfigCodec, TypedValuesEncode)
{
    // Two-register fields take both 32-bit readings: Nmax 4294967295 and N0 -1 both give 0xFFFF
    // 0xFFFF, while 4294967296 and -2147483649 are refused. "да" sets bit 5 (32) or bit 6 (64) for
    // the signal flags. An empty sensor-type text gives 0, but an empty DrivesNumber fails.
    const EncodeCase cases[] = {
        {"WarningOilTemperatureUp", "-20", {32748}},
        {"WarningOilTemperatureUp", "-32768", {0}},
        {"WarningOilTemperatureDown", "32767", {65535}},
        {"WarningOilTemperatureDown", "32768", {}},
        {"OilTemperatureSensor4mAValue", "-32769", {}},
        {"OtpNumber", "65535", {65535}},
        {"OtpNumber", " 12 ", {12}},
        {"OtpNumber", "65536", {}},
        {"OtpNumber", "-1", {}},
        {"OtpNumber", "abc", {}},
        {"OtpNumber", "", {}},
        {"OtpNumber", "1.5", {}},
        {"WarningValMomentUp", "2.25", {23}},
        {"WarningValMomentUp", "2.24", {22}},
        {"WarningValMomentUp", "5.04", {50}},
        {"WarningValMomentUp", "-2.25", {}},
        {"WarningDriveCurrentUp", "6553.5", {65535}},
        {"WarningDriveCurrentUp", "6553.6", {}},
        {"WarningDriveCurrentUp", "-0.04", {0}},
        {"WarningDriveCurrentUp", "-0.05", {}},
        {"K", "0.6", {6}},
        {"K", "0.15", {2}},
        {"OtpSensor4mAValue", "0.125", {13}},
        {"OtpSensor20mAValue", "20", {2000}},
        {"DT3HCoeff", "655.35", {65535}},
        {"DT3HCoeff", "655.36", {}},
        {"DT3HCoeff", "1e400", {}},
        {"Nmax", "220000", {3, 23392}},
        {"Nmax", "4294967295", {0xFFFF, 0xFFFF}},
        {"N0", "-1", {0xFFFF, 0xFFFF}},
        {"N0", "4294967296", {}},
        {"N0", "-2147483649", {}},
        {"CurrentSensorType", "ДТ3Х", {2}},
        {"CurrentSensorType", "", {0}},
        {"OilTemperatureSensorType", "Pt100", {2}},
        {"MomentSensorType", "чет", {0}},
        {"IsShkafTemperatureSensorUsed", "да", {1}},
        {"IsShkafTemperatureSensorUsed", "нет", {0}},
        {"IsHandInsertedSignalUsed", "да", {32}},
        {"IsBlockedAddSubSignalUsed", "да", {64}},
        {"DrivesNumber", "3", {3}, true},
        {"DrivesNumber", "", {}, true},
        {"PhaseNumber", "1", {1}, true},
        {"IsAirTemperatureSensorUsed", "да", {2}, true},
        {"CoefAPhaseA", "1", {33768}, true},
        {"CoefAPhaseB", "-1.5", {31268}, true},
        {"CoefAPhaseC", "0.0005", {32769}, true},
        {"CoefAPhaseA", "32.767", {65535}, true},
        {"CoefAPhaseA", "32.768", {}, true},
        {"CoefBPhaseA", "2.5", {32771}, true},
        {"CoefBPhaseB", "-32768", {0}, true},
        {"CoefBPhaseC", "32768", {}, true},
        {"CurrentCoeff", "200", {2000}, true},
        {"CurrentCoeff", "x", {}, true},
    };
    const ControlConfig defaults = defaultControlConfig();
    for (const EncodeCase &c : cases) {
        // Unit fields have one place in the block; drive fields are tried on each of the three
        // drives.
        for (int d = 0; d < (c.unit ? 1 : 3); ++d) {
            // Start from the defaults with every signal "нет", then type the one value.
            ControlConfig base = defaults;
            EditorTexts texts = controlConfigTexts(base);
            int reg = 0;
            QString name;
            if (c.unit) {
                const ControlField &f = controlField(c.field);
                name = f.controlName();
                reg = f.reg;
            } else {
                const DriveField &f = driveField(c.field);
                name = f.controlName(d);
                // Absolute register of the field in the 100-register block, so the encoded
                // registers can be indexed directly.
                reg = 3 + 30 * d + f.reg;
            }
            // Turns "." into the separator of the locale under test before the text is typed in.
            const QString typed = local(c.typed);
            texts.insert(name, typed);
            const ConfigEncodeResult r = encodeControlTexts(texts);
            // A refused text must leave no data behind and be quoted in the error message.
            if (c.expected.empty()) {
                EXPECT_FALSE(r.ok) << c.field << " " << c.typed;
                EXPECT_TRUE(r.data.isEmpty());
                EXPECT_TRUE(r.error.contains(typed)) << r.error.toStdString();
                continue;
            }
            ASSERT_TRUE(r.ok) << c.field << " " << c.typed << ": " << r.error.toStdString();
            const Registers regs = registersOf(r.data);
            // Only the registers the case names are checked; the rest of the block comes from the
            // defaults.
            for (size_t i = 0; i < c.expected.size(); ++i)
                EXPECT_EQ(regs[size_t(reg) + i], c.expected[i]) << c.field << " " << c.typed;
        }
    }
}

// The error quotes the typed text, names the field by its label, and counts drives from 1:
// controlName(1) is the second drive, shown as "привода 2".
TEST_P(ConfigCodec, ConversionErrorNamesTheField)
{
    EditorTexts texts = controlConfigTexts(defaultControlConfig());
    texts.insert(driveField("OtpNumber").controlName(1), QStringLiteral("19a"));
    const ConfigEncodeResult r = encodeControlTexts(texts);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(
        r.error, QStringLiteral("«19a» не является целым числом (поле «Общее число отпаек» привода 2)"));
}

// The other separator is refused in a drive field but accepted in the coefficient fields, which
// hand back the rewritten text in normalised.
TEST_P(ConfigCodec, TheOtherSeparatorFailsADriveFieldButIsMendedInACoefficient)
{
    EditorTexts texts = controlConfigTexts(defaultControlConfig());
    texts.insert(driveField("WarningValMomentUp").controlName(0), foreign("5.5"));
    EXPECT_FALSE(encodeControlTexts(texts).ok);

    texts = controlConfigTexts(defaultControlConfig());
    const QString coef = controlField("CoefAPhaseB").controlName();
    const QString current = controlField("CurrentCoeff").controlName();
    texts.insert(coef, foreign("1.5"));
    texts.insert(current, foreign("150.5"));
    const ConfigEncodeResult r = encodeControlTexts(texts);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Register 95 is CoefAPhaseB, so 1.5 is stored as 32768 + 1500. Register 99 is CurrentCoeff in
    // tenths, so 150.5 is stored as 1505.
    EXPECT_EQ(registersOf(r.data)[95], 32768 + 1500);
    EXPECT_EQ(registersOf(r.data)[99], 1505);
    EXPECT_EQ(r.normalised.value(coef), local("1.5"));
    EXPECT_EQ(r.normalised.value(current), local("150.5"));
    // Seven entries come back though only two texts were typed with the other separator, so
    // normalised is not limited to the changed fields.
    EXPECT_EQ(r.normalised.size(), 7);
}

// The decoded copy of what is sent holds the rounded value, not the typed one: 5.04 goes out as 50
// and reads 5.0, and K 0.66 goes out as 7 and reads 0.7.
TEST_P(ConfigCodec, SentCopyIsTheQuantisedValue)
{
    EditorTexts texts = controlConfigTexts(defaultControlConfig());
    texts.insert(driveField("WarningValMomentUp").controlName(2), local("5.04"));
    texts.insert(driveField("K").controlName(0), local("0.66"));
    const ConfigEncodeResult r = encodeControlTexts(texts);
    ASSERT_TRUE(r.ok);
    ControlConfig sent;
    ASSERT_TRUE(decodeBuiltControlConfig(r.data, sent));
    EXPECT_EQ(sent.Drive[2].WarningValMomentUp, 5.0f);
    EXPECT_EQ(sent.Drive[0].K, 0.7f);
    // The device answering with what it stored gives the same copy.
    ControlConfig readBack;
    // A 100-register read reply whose data starts at offset 3, filled with the encoded registers
    // as the device would return them.
    ReplyBuilder reply(3, 100);
    const Registers regs = registersOf(r.data);
    for (size_t i = 0; i < regs.size(); ++i) reply.set(int(i), regs[i]);
    ASSERT_TRUE(GetModbusControlConfigData(reply.bytes(), 3, readBack));
    EXPECT_EQ(readBack.Drive[2].WarningValMomentUp, sent.Drive[2].WarningValMomentUp);
    // The encoded block is 200 bytes long; with one byte missing, the built-copy decoder refuses
    // it.
    EXPECT_FALSE(decodeBuiltControlConfig(r.data.left(199), sent));
}

TEST_P(ConfigCodec, DeviceBlockFromTexts)
{
    EditorTexts texts = deviceConfigTexts(defaultDeviceConfig());
    const auto set = [&texts](
                         const char *name, const QString &text) { texts.insert(QLatin1String(name), text); };
    set("KTZRPNByte0IPAddressEdit", QStringLiteral("10"));
    set("KTZRPNByte1IPAddressEdit", QStringLiteral("0"));
    set("KTZRPNByte2IPAddressEdit", QStringLiteral("0"));
    set("KTZRPNByte3IPAddressEdit", QStringLiteral("7"));
    set("KTZRPNRS485SpeedComboBox", QStringLiteral("115200"));
    set("KTZRPNRS485ParityComboBox", QStringLiteral("нечет"));
    set("KTZRPNUseDHCPCheckBox", QStringLiteral("нет"));
    set("KTZRPNUseWinterSummerTimeCheckBox", QStringLiteral("да"));
    set("KTZRPNSerialNumberEdit", QStringLiteral("12255420"));
    ConfigEncodeResult r = encodeDeviceTexts(texts);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    Registers regs = registersOf(r.data);
    EXPECT_EQ(Registers(regs.begin() + 16, regs.begin() + 20), (Registers {7, 0, 0, 10}));
    EXPECT_EQ(regs[0], 187);
    EXPECT_EQ(regs[1], 188);
    EXPECT_EQ(regs[2], 0);
    EXPECT_EQ(regs[3], 1);
    EXPECT_EQ(regs[5], 1);
    // 115200 does not fit in 16 bits; register 6 holds its low 16 bits, 115200 - 65536 = 49664.
    EXPECT_EQ(regs[6], 49664);
    // "нечет" is stored as code 2 in the parity register.
    EXPECT_EQ(regs[7], 2);
    EXPECT_EQ(regs[25], 0);

    DeviceConfig sent;
    ASSERT_TRUE(decodeBuiltDeviceConfig(r.data, sent));
    EXPECT_EQ(sent.EthernetIPAddressByte[0], 10);
    EXPECT_EQ(sent.EthernetIPAddressByte[3], 7);
    EXPECT_EQ(sent.DeviceSerialNumber, 12255420);

    // No range test beyond the register: an IP byte of 300 goes out as typed.
    set("KTZRPNByte0IPAddressEdit", QStringLiteral("300"));
    r = encodeDeviceTexts(texts);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(registersOf(r.data)[19], 300);
    // Each of these is either outside 0..65535 or not a whole number, so encoding fails.
    for (const char *bad : {"65536", "-1", "", "1.0", "ten"}) {
        set("KTZRPNByte0IPAddressEdit", QString::fromLatin1(bad));
        EXPECT_FALSE(encodeDeviceTexts(texts).ok) << bad;
    }
    set("KTZRPNByte0IPAddressEdit", QStringLiteral("192"));
    set("KTZRPNModbusAddressComboBox", QString());  // no item selected
    // An empty Modbus address is refused, whereas an empty parity just after it encodes as 0.
    EXPECT_FALSE(encodeDeviceTexts(texts).ok);
    set("KTZRPNModbusAddressComboBox", QStringLiteral("247"));
    set("KTZRPNRS485ParityComboBox", QString());
    r = encodeDeviceTexts(texts);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(registersOf(r.data)[4], 247);
    EXPECT_EQ(registersOf(r.data)[7], 0);
    // A serial number of 2^31 or more shows as its signed reading and goes back unchanged.
    set("KTZRPNSerialNumberEdit", QStringLiteral("-1294967296"));
    r = encodeDeviceTexts(texts);
    ASSERT_TRUE(r.ok);
    // -1294967296 + 2^32 = 3000000000, the unsigned reading of the same 32 bits held in registers
    // 0 and 1.
    EXPECT_EQ(GetDWordBE(reinterpret_cast<const uint8_t *>(r.data.constData())), 3000000000u);
}

// Display texts use each field's decimals without trailing zeros, so 5.0 shows as "5" and 0.6f as
// "0.6". A code with no combo item gives a null text, so the control keeps its current item.
TEST_P(ConfigCodec, DisplayTexts)
{
    ControlConfig c = defaultControlConfig();
    c.Drive[0].K = float(6 * 0.1);
    c.Drive[1].DT3HCoeff = float(505 * 0.01);
    c.Drive[2].WarningValMomentUp = float(50 * 0.1);
    c.Drive[0].CurrentSensorType = 3;  // no item: the combo box keeps its item
    c.Drive[1].IsShkafTemperatureSensorUsed = 2;
    c.Drive[2].IsShkafTemperatureSensorUsed = 1;
    c.CoefAPhaseC = float(1234 * 0.001);
    c.CoefBPhaseA = -5;
    c.DrivesNumber = 7;  // a number with no item: shown, not selectable
    const EditorTexts texts = controlConfigTexts(c);
    const auto text = [&texts](const QString &name) { return texts.value(name); };
    EXPECT_EQ(text(driveField("K").controlName(0)), local("0.6"));
    EXPECT_EQ(text(driveField("DT3HCoeff").controlName(1)), local("5.05"));
    EXPECT_EQ(text(driveField("WarningValMomentUp").controlName(2)), QStringLiteral("5"));
    EXPECT_EQ(text(driveField("OtpSensor4mAValue").controlName(0)), QStringLiteral("4"));
    EXPECT_EQ(text(driveField("Nmax").controlName(0)), QStringLiteral("220000"));
    EXPECT_EQ(text(driveField("WarningOilTemperatureDown").controlName(0)), QStringLiteral("-20"));
    EXPECT_TRUE(text(driveField("CurrentSensorType").controlName(0)).isNull());
    EXPECT_EQ(text(driveField("CurrentSensorType").controlName(1)), QStringLiteral("ДТ3Х"));
    EXPECT_TRUE(text(driveField("IsShkafTemperatureSensorUsed").controlName(1)).isNull());
    EXPECT_EQ(text(driveField("IsShkafTemperatureSensorUsed").controlName(2)), QStringLiteral("да"));
    EXPECT_EQ(text(driveField("IsModeSignalUsed").controlName(2)), QStringLiteral("нет"));
    EXPECT_EQ(text(controlField("CoefAPhaseC").controlName()), local("1.234"));
    EXPECT_EQ(text(controlField("CoefAPhaseA").controlName()), QStringLiteral("1"));
    EXPECT_EQ(text(controlField("CoefBPhaseA").controlName()), QStringLiteral("-5"));
    EXPECT_EQ(text(controlField("CurrentCoeff").controlName()), QStringLiteral("200"));
    EXPECT_EQ(text(controlField("DrivesNumber").controlName()), QStringLiteral("7"));
    EXPECT_EQ(coefficientTexts(c).size(), 6);

    DeviceConfig dc = defaultDeviceConfig();
    dc.DeviceSerialNumber = 12255420;
    dc.RS485Parity = 5;
    const EditorTexts dt = deviceConfigTexts(dc);
    EXPECT_EQ(dt.value(QStringLiteral("KTZRPNSerialNumberEdit")), QStringLiteral("12255420"));
    // Parity code 5 has no item, so its text is null.
    EXPECT_TRUE(dt.value(QStringLiteral("KTZRPNRS485ParityComboBox")).isNull());
    EXPECT_EQ(dt.value(QStringLiteral("KTZRPNUseDHCPCheckBox")), QStringLiteral("да"));
    EXPECT_EQ(dt.value(QStringLiteral("KTZRPNByte0IPAddressEdit")), QStringLiteral("192"));
    // MAC bytes are stored byte 5 first in registers 10..15, so byte 0 is register 15 (0) and byte
    // 1 is register 14 (229).
    EXPECT_EQ(dt.value(QStringLiteral("KTZRPNByte0MACAddressEdit")), QStringLiteral("0"));
    EXPECT_EQ(dt.value(QStringLiteral("KTZRPNByte1MACAddressEdit")), QStringLiteral("229"));
}

// formatRounded rounds halves away from zero (2.25 to 2.3, -2.25 to -2.3) and drops trailing
// zeros. It shows -0.04 at one decimal as "0", not "-0".
TEST_P(ConfigCodec, NumbersInTheEditorLocale)
{
    const struct {
        double value;
        int decimals;
        const char *shown;
    } cases[] = {{5.0, 1, "5"}, {double(0.6f), 1, "0.6"}, {2.25, 1, "2.3"}, {-2.25, 1, "-2.3"},
        {2.24, 1, "2.2"}, {12255420, 0, "12255420"}, {220000, 0, "220000"},
        {double(float(1234 * 0.001)), 3, "1.234"}, {-0.04, 1, "0"}, {0, 2, "0"}};
    for (const auto &c : cases) EXPECT_EQ(formatRounded(c.value, c.decimals), local(c.shown)) << c.shown;
    double v = 0;
    EXPECT_TRUE(parseEditorDouble(local("0.6"), &v));
    EXPECT_EQ(v, 0.6);
    // Parsing accepts only the locale's separator and no digit grouping. normaliseDecimalSeparator
    // is the step that rewrites the other separator, and it leaves non-numeric text as it is.
    EXPECT_FALSE(parseEditorDouble(foreign("0.6"), &v));
    EXPECT_FALSE(parseEditorDouble(local("1 000.5"), &v));
    EXPECT_EQ(normaliseDecimalSeparator(foreign("0.6")), local("0.6"));
    EXPECT_EQ(normaliseDecimalSeparator(QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST_P(ConfigCodec, EditorTextsRoundTripTheDeviceBytes)
{
    // Any control block whose codes have items: decoded, shown, encoded again, it gives the
    // very bytes it came from.
    QRandomGenerator rng(20160307);
    // A fixed seed makes the 200 rounds the same on every run, so a failing round number can be
    // reproduced.
    const auto any = [&rng](uint32_t below) { return uint16_t(rng.bounded(below)); };
    for (int round = 0; round < 200; ++round) {
        Registers block(100);
        for (uint16_t &r : block) r = any(65536);
        // Only the code registers are narrowed to values that have items: register 0 to 1..3,
        // register 1 to 1 or 3, and register 2 to its two flag bits. Every other register keeps
        // any 16-bit value.
        block[0] = uint16_t(1 + any(3));
        block[1] = any(2) ? 3 : 1;
        block[2] = any(4);
        for (int d = 0; d < 3; ++d) {
            uint16_t *v = &block[size_t(3 + 30 * d)];
            v[7] = any(3);
            v[8] = any(2);
            // Drive register 18 holds the signal bits. It is kept below 128 so only bits 0..6 can
            // be set and none is dropped on the way back.
            v[18] = any(128);
            v[19] = any(2);
            v[20] = any(3);
        }
        ControlConfig decoded;
        decodeControlConfigRegisters(reinterpret_cast<const uint8_t *>(bytesOf(block).constData()), decoded);
        const ConfigEncodeResult r = encodeControlTexts(controlConfigTexts(decoded));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(registersOf(r.data), block) << round;

        Registers device(26);
        for (uint16_t &reg : device) reg = any(65536);
        // Register 2 is not decoded, so it is set to 0; any other value would not come back from
        // the round trip.
        device[2] = 0;
        device[3] = any(2);
        device[7] = any(3);
        device[25] = any(2);
        DeviceConfig dc;
        decodeDeviceConfigRegisters(reinterpret_cast<const uint8_t *>(bytesOf(device).constData()), dc);
        const ConfigEncodeResult rd = encodeDeviceTexts(deviceConfigTexts(dc));
        ASSERT_TRUE(rd.ok) << rd.error.toStdString();
        ASSERT_EQ(registersOf(rd.data), device) << round;
    }
}

TEST_P(ConfigCodec, UnusedBitsAreDroppedOnTheWayBack)
{
    Registers block = defaultControlRegisters();
    block[2] = 0xFFFE;       // register 828: only bits 0 and 1 count
    block[3 + 18] = 0xFF85;  // drive 1 signals: bits 7..15 are not used
    ControlConfig c;
    decodeControlConfigRegisters(reinterpret_cast<const uint8_t *>(bytesOf(block).constData()), c);
    EXPECT_EQ(c.IsBlockTemperatureSensorUsed, 0);
    EXPECT_EQ(c.IsAirTemperatureSensorUsed, 1);
    EXPECT_EQ(c.Drive[0].IsModeSignalUsed, 1);
    EXPECT_EQ(c.Drive[0].IsAddSubSignalUsed, 1);
    EXPECT_EQ(c.Drive[0].IsBlockedAddSubSignalUsed, 0);
    const Registers back = registersOf(encodeControlTexts(controlConfigTexts(c)).data);
    // Only the used bits return: 0xFFFE keeps bit 1, giving 2, and 0xFF85 keeps bits 0 and 2,
    // giving 5.
    EXPECT_EQ(back[2], 2);
    EXPECT_EQ(back[3 + 18], 5);
}

// Builds a 36-register firmware block: each character goes in a low byte and each high byte gets
// `high`. Text past 36 characters is cut, and shorter text is padded with NUL.
QByteArray firmwareBlock(const QByteArray &text, uint8_t high = 0x55)
{
    QByteArray data(72, '\0');
    for (int k = 0; k < 36; ++k) {
        data[2 * k] = char(high);
        data[2 * k + 1] = k < text.size() ? text[k] : '\0';
    }
    return data;
}

TEST(kFirmwareName, LowBytesInTheCyrillicCodePageUpToTheFirstNul)
{
    const QString name = QStringLiteral("КТЗ-РПН ПО v1.04");
    const auto decode = [](const QByteArray &block) {
        return decodeFirmwareName(reinterpret_cast<const uint8_t *>(block.constData()));
    };
    EXPECT_EQ(decode(firmwareBlock(toCp1251(name))), name);
    const QByteArray full = QByteArray("0123456789").repeated(4).left(36);
    // Thirty-six characters with no NUL are all taken, and a high byte of 0 instead of 0x55
    // changes nothing.
    EXPECT_EQ(decode(firmwareBlock(full, 0)), QString::fromLatin1(full));
    QByteArray cut = toCp1251(name);
    cut[3] = '\0';
    EXPECT_EQ(decode(firmwareBlock(cut)), QStringLiteral("КТЗ"));
    // An all-NUL block gives a null QString.
    EXPECT_EQ(decode(firmwareBlock(QByteArray())), QString());

    // A device that echoes the register numbers has no firmware block.
    QByteArray echo = firmwareBlock("abc");
    // 940 and 941 in the first two registers read as an echo and give an empty name. Changing the
    // second register to 942 breaks that pattern, and the name is decoded again.
    PutWordBE(940, reinterpret_cast<uint8_t *>(echo.data()));
    PutWordBE(941, reinterpret_cast<uint8_t *>(echo.data()) + 2);
    EXPECT_EQ(decode(echo), QString());
    PutWordBE(942, reinterpret_cast<uint8_t *>(echo.data()) + 2);
    EXPECT_FALSE(decode(echo).isEmpty());
}

TEST(ConfigDecoders, RegisteredForTheirCommandsIntoTheReadCopies)
{
    ConfigState state;
    DecoderTable table;
    registerConfigDecoders(table, state);
    // Each read command's decoder is tried with the data at offsets 3 and 9, and it writes into
    // the FromDevice copies of the shared state.
    for (int offset : {3, 9}) {
        ReplyBuilder device(offset, 26);
        const Registers d = kDefaultDeviceRegisters;
        for (size_t i = 0; i < d.size(); ++i) device.set(int(i), d[i]);
        device.set(2, 0xBEEF);  // register 802 is not decoded
        ReplyBuilder firmware(offset, 36);
        firmware.set(0, 'V').set(1, '1');
        ReplyBuilder control(offset, 100);
        const Registers c = defaultControlRegisters();
        for (size_t i = 0; i < c.size(); ++i) control.set(int(i), c[i]);
        ReplyBuilder coeffs(offset, 6);
        // Coefficient registers k = 0..5 hold 32768 + 1000 * (k + 1). The A entries read in
        // thousandths (1, 3, 5) and the B entries read whole (2000, 4000, 6000).
        for (int k = 0; k < 6; ++k) coeffs.set(k, uint16_t(32768 + 1000 * (k + 1)));

        (*table.find(CmdReadDeviceConfig))(device.bytes(), offset);
        (*table.find(CmdReadFirmwareConfig))(firmware.bytes(), offset);
        (*table.find(CmdReadControlConfig))(control.bytes(), offset);
        // 153 * 65536 + 32993 = 10060001, the default serial number from registers 0 and 1.
        EXPECT_EQ(state.DeviceConfigFromDevice.DeviceSerialNumber, 10060001);
        EXPECT_EQ(state.DeviceConfigFromDevice.EthernetIPAddressByte[0], 192);
        EXPECT_EQ(state.DeviceConfigFromDevice.EthernetMACAddressByte[1], 229);
        EXPECT_EQ(state.DeviceConfigFromDevice.DeviceProgramVersionName, QStringLiteral("V1"));
        EXPECT_EQ(state.ControlConfigFromDevice.PhaseNumber, 3);
        // Taken from the pair {7, 41248}: 7 * 65536 + 41248 = 500000.
        EXPECT_EQ(state.ControlConfigFromDevice.Drive[2].N0, 500000);
        EXPECT_EQ(state.ControlConfigFromDevice.CurrentCoeff, 200.0f);

        // The coefficient read: A phase A, B phase A, A phase B, B phase B, A phase C, B phase C.
        (*table.find(CmdReadCoeffsConfig))(coeffs.bytes(), offset);
        const ControlConfig &cc = state.ControlConfigFromDevice;
        EXPECT_EQ(cc.CoefAPhaseA, 1.0f);
        EXPECT_EQ(cc.CoefBPhaseA, 2000.0f);
        EXPECT_EQ(cc.CoefAPhaseB, 3.0f);
        EXPECT_EQ(cc.CoefBPhaseB, 4000.0f);
        EXPECT_EQ(cc.CoefAPhaseC, 5.0f);
        EXPECT_EQ(cc.CoefBPhaseC, 6000.0f);
        // The coefficient read leaves CurrentCoeff and the drive values from the earlier control
        // read untouched.
        EXPECT_EQ(cc.CurrentCoeff, 200.0f);
        EXPECT_EQ(cc.Drive[0].K, 0.6f);
        // coefficientsOf arranges the coefficients by phase: index 0 for A, 1 for B, 2 for C.
        const PhaseCoefficients service = coefficientsOf(cc);
        EXPECT_EQ(service.CoefA[0], 1.0f);
        EXPECT_EQ(service.CoefA[1], 3.0f);
        EXPECT_EQ(service.CoefB[1], 4000.0f);
        EXPECT_EQ(service.CoefB[2], 6000.0f);

        // Short replies change nothing.
        ConfigState before = state;
        ReplyBuilder zero(offset, 100);
        (*table.find(CmdReadDeviceConfig))(ReplyBuilder(offset, 26).truncated(), offset);
        (*table.find(CmdReadFirmwareConfig))(ReplyBuilder(offset, 36).truncated(), offset);
        (*table.find(CmdReadControlConfig))(zero.truncated(), offset);
        (*table.find(CmdReadCoeffsConfig))(ReplyBuilder(offset, 6).truncated(), offset);
        // Truncated replies are ignored by every decoder, so the serial, firmware name, phase
        // number and coefficients keep their earlier values.
        EXPECT_EQ(state.DeviceConfigFromDevice.DeviceSerialNumber,
            before.DeviceConfigFromDevice.DeviceSerialNumber);
        EXPECT_EQ(state.DeviceConfigFromDevice.DeviceProgramVersionName, QStringLiteral("V1"));
        EXPECT_EQ(state.ControlConfigFromDevice.PhaseNumber, 3);
        EXPECT_EQ(state.ControlConfigFromDevice.CoefAPhaseA, 1.0f);
    }
    // Write commands have no decoder, so find returns nullptr for them.
    for (int type : {CmdWriteDeviceConfig, CmdWriteControlConfig}) EXPECT_EQ(table.find(type), nullptr);
}

}  // namespace
