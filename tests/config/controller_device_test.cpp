// The configuration buttons against the simulator, over loopback TCP and over a pty: reads
// shown in the editors, writes checked by reading back, a device that keeps something else,
// a refused firmware block, conversion errors and the decimal separator of the locale.
#include "cli/serial_link_open.h"
#include "common/scripted_dialogs.h"
#include "config/configuration_controller.h"
#include "config/configuration_pages.h"
#include "frame/link_busy_flags.h"
#include "tests/config/config_workbench.h"
#include "tests/config/locale_param.h"
#include "tests/support/sim_child.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

// Turns a UTF-8 literal into a QString for the Cyrillic texts compared below.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The two transports that every ConfigDevice test runs over.
enum class Link { Tcp, Pty };

// Drive 1 starts at register 829, drive 2 at 859.
const char *const kScenario = R"({"devices": [{
    "firmware_name": "КТЗ-РПН ПО 1.04",
    "registers": {"826": 2, "828": 2, "834": 57, "836": 1, "835": 52, "839": 5, "845": 32748,
                  "866": 1, "877": 69, "878": 1, "919": 34002, "920": 32770,
                  "925": 2005, "816": 7, "817": 0, "818": 0, "819": 10,
                  "804": 12, "807": 1, "803": 1}
}]})";

// The simulator, a workbench on its link and the controller on the workbench.
class ConfigDeviceFixture
{
public:
    // Writes the scenario into the temporary directory and starts the simulator on a free loopback
    // TCP port or a pty. It then builds the controller and registers one device in slot 1 with
    // address 1, selected. On failure it returns false and, where it can, fills why.
    bool start(Link link, QString *why)
    {
        // No why text is given for a temporary directory or file that fails.
        if (!dir_.isValid()) return false;
        const QString path = dir_.filePath(QStringLiteral("scenario.json"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(kScenario);
        f.close();
        QStringList args = {QStringLiteral("--scenario"), path};
        args << (link == Link::Tcp ? QStringList {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")}
                                   : QStringList {QStringLiteral("--pty")});
        if (!sim.start(args)) {
            *why = sim.error();
            return false;
        }
        // The controller is built only after the simulator has started, and before the link is
        // connected.
        controller = std::make_unique<ConfigurationController>(wb);
        RequestEngine &engine = wb.engine();
        DeviceEntry &entry = wb.state.DeviceTable[1];
        entry.Address = 1;
        entry.SerialNumber = 12255420;
        wb.state.DeviceCount = 1;
        wb.state.SelectedDeviceIndex = 1;
        wb.state.CurrentDeviceAddress = 1;
        if (link == Link::Tcp) {
            entry.IPAddress = QStringLiteral("127.0.0.1");
            engine.setUseTcp(true);
            // The TCP connection is given 3000 ms, and its result is the result of start.
            return engine.connectSocket(QStringLiteral("127.0.0.1"), sim.tcpPort(), 3000);
        }
        engine.setUseTcp(false);
        // 38400 baud with no parity. The fixture owns the link in serial and the engine gets the
        // raw pointer, so start returns false when the open gave null.
        serial.reset(openCliSerialLink(sim.ptyPath(), 38400, 'N', engine, why));
        engine.setSerialLink(serial.get());
        return serial != nullptr;
    }

    // Searches the whole main window by object name and returns null when nothing matches.
    template<class T = QWidget>
    T *control(const char *name)
    {
        return wb.mainWindow()->findChild<T *>(QLatin1String(name));
    }
    // A missing widget yields a "<missing name>" text, so a wrong name shows up in the failed
    // expectation.
    QString text(const char *name)
    {
        QWidget *w = control(name);
        if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
        if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
        return QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    void type(const char *name, const QString &value) { control<QLineEdit>(name)->setText(value); }
    void click(const char *name) { control<QPushButton>(name)->click(); }
    // Requests the simulator has answered so far.
    int requests()
    {
        const QString reply = sim.command(QStringLiteral("status"));
        const int at = int(reply.indexOf(QLatin1String("requests ")));
        return at < 0 ? -1 : reply.mid(at + 9).section(QLatin1Char(' '), 0, 0).toInt();
    }
    // Idle means neither the serial nor the socket busy flag is set.
    bool idle() { return !wb.engine().serialLinkBusy() && !wb.engine().socketLinkBusy(); }

    // Members are destroyed in reverse order, so the controller built on wb goes before wb, and
    // the simulator before the directory holding its scenario.
    QTemporaryDir dir_;
    SimChild sim;
    ScopedScriptedDialogs boxes;
    TestWorkbench wb;
    std::unique_ptr<SerialLink> serial;
    std::unique_ptr<ConfigurationController> controller;
};

class ConfigDevice : public ::testing::TestWithParam<Link>, public ConfigDeviceFixture
{
protected:
    // A failed start aborts the test with the reason as the message.
    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(start(GetParam(), &why)) << why.toStdString();
    }
};
// Names the instances Tcp and Pty.
INSTANTIATE_TEST_SUITE_P(Links, ConfigDevice, ::testing::Values(Link::Tcp, Link::Pty),
    [](const ::testing::TestParamInfo<Link> &i) {
        return std::string(i.param == Link::Tcp ? "Tcp" : "Pty");
    });

TEST_P(ConfigDevice, FullReadIsShownInTheEditors)
{
    // The editors show the scenario registers. 804 = 12 is the Modbus address, and the IP bytes
    // come from 816 to 819 with byte 3 first, giving 7 and 10. 826 = 2 is the drive count.
    click("KTZRPNGetDeviceConfigureInfoFromDeviceButton");
    EXPECT_EQ(wb.statusText, u("Закончено чтение конфигурационных данных устройства КТЗ-РПН."));
    click("KTZRPNGetControlConfigureInfoFromDeviceButton");
    EXPECT_EQ(wb.statusText, u("Закончено чтение конфигурационных данных контроля устройства КТЗ-РПН."));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(boxes.shown.isEmpty());

    EXPECT_EQ(text("KTZRPNSerialNumberEdit"), QStringLiteral("12255420"));
    EXPECT_EQ(text("KTZRPNModbusAddressComboBox"), QStringLiteral("12"));
    EXPECT_EQ(text("KTZRPNRS485ParityComboBox"), u("чет"));
    EXPECT_TRUE(control<QCheckBox>("KTZRPNUseWinterSummerTimeCheckBox")->isChecked());
    EXPECT_EQ(text("KTZRPNByte3IPAddressEdit"), QStringLiteral("7"));
    EXPECT_EQ(text("KTZRPNByte0IPAddressEdit"), QStringLiteral("10"));
    EXPECT_EQ(text("KTZRPNProgramVersionNameEdit"), u("КТЗ-РПН ПО 1.04"));
    EXPECT_FALSE(control("Label2")->isHidden());

    EXPECT_EQ(text("KTZRPNConfiguringDrivesNumberComboBox"), QStringLiteral("2"));
    EXPECT_EQ(text("KTZRPNConfiguringIsAirTemperatureSensorUsedComboBox"), u("да"));
    // The expected texts swap in the system's decimal point, so the test holds under any system
    // locale. Register 834 = 57, drive 1 at 829 plus 5, shows as 5,7.
    EXPECT_EQ(text("KTZRPNConfiguringWarningDriveCurrentUp0Edit"),
        QStringLiteral("5,7").replace(',', QLocale().decimalPoint()));
    EXPECT_EQ(text("KTZRPNConfiguringWarningOilTemperatureUp1Edit"), QStringLiteral("70"));
    EXPECT_EQ(text("KTZRPNConfiguringCurrentSensorType0ComboBox"), u("4..20 мА"));
    // Register 925 = 2005 is in tenths, giving 200,5. 919 = 34002 shows 34002 - 32768 = 1234
    // thousandths, which is 1,234.
    EXPECT_EQ(text("KTZRPNConfiguringCurrentCoeffEdit"),
        QStringLiteral("200,5").replace(',', QLocale().decimalPoint()));
    EXPECT_EQ(text("KTZRPNConfiguringCoefAPhaseAEdit"),
        QStringLiteral("1,234").replace(',', QLocale().decimalPoint()));
    // Two drives: the page of drive 3 is hidden, that of drive 2 shown.
    QTabWidget *drives = controller->pages()->drivePages();
    // Two drives: the tab at index 1 is visible and the one at index 2 is hidden.
    EXPECT_TRUE(drives->isTabVisible(1));
    EXPECT_FALSE(drives->isTabVisible(2));
    EXPECT_FLOAT_EQ(wb.config().ServiceCoefficients.CoefA[0], 1.234f);
    // Register 920 = 32770 gives 32770 - 32768 = 2 for CoefB.
    EXPECT_FLOAT_EQ(wb.config().ServiceCoefficients.CoefB[0], 2.0f);

    EXPECT_TRUE(
        wb.logLines.contains(u("Чтение конфигурационных данных устройства КТЗ-РПН выполнено успешно.")));
    EXPECT_TRUE(wb.logLines.contains(
        u("Чтение конфигурационных данных контроля устройства КТЗ-РПН выполнено успешно.")));
}

TEST_P(ConfigDevice, CoefficientReadFillsTheServicePanelAndTheServiceCopy)
{
    // 921 = 33000 gives 232 thousandths, 0.232, for A of phase B. 924 = 32700 gives 32700 - 32768
    // = -68 for B of phase C.
    sim.command(QStringLiteral("set 921 33000"));
    sim.command(QStringLiteral("set 924 32700"));
    EXPECT_TRUE(controller->KTZRPNGetCoeffsConfigureInfoFromDeviceButtonClick());
    EXPECT_EQ(text("KTZRPNConfiguringCoefAPhaseBEdit"),
        QStringLiteral("0,232").replace(',', QLocale().decimalPoint()));
    EXPECT_EQ(text("KTZRPNConfiguringCoefBPhaseCEdit"), QStringLiteral("-68"));
    EXPECT_FLOAT_EQ(wb.config().ServiceCoefficients.CoefA[1], 0.232f);
    EXPECT_FLOAT_EQ(wb.config().ServiceCoefficients.CoefB[2], -68.0f);
    EXPECT_EQ(wb.statusText, u("Закончено чтение конфигурационных данных коэффициентов устройства КТЗ-РПН."));
}

TEST_P(ConfigDevice, WritesReadBackEqualAndTheDeviceHoldsThem)
{
    click("KTZRPNGetDeviceConfigureInfoFromDeviceButton");
    click("KTZRPNGetControlConfigureInfoFromDeviceButton");
    // IP byte 3 goes to register 816, tap count 1 to 859 + 2, and oil temperature -25 to 829 + 1
    // as 32768 - 25.
    type("KTZRPNByte3IPAddressEdit", QStringLiteral("127"));
    type("KTZRPNEthernetPortEdit", QStringLiteral("1502"));
    type("KTZRPNConfiguringOtpNumber1Edit", QStringLiteral("27"));
    type("KTZRPNConfiguringWarningOilTemperatureDown0Edit", QStringLiteral("-25"));

    EXPECT_TRUE(controller->KTZRPNSetDeviceConfigureInfoToDeviceButtonClick());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].caption, u("Успешное завершение"));
    EXPECT_EQ(boxes.shown[0].text, u("Конфигурирование данных устройства КТЗ-РПН закончено успешно."));
    EXPECT_EQ(wb.statusText, u("Закончено конфигурирование данных устройства КТЗ-РПН."));
    EXPECT_EQ(sim.registers(816, 1), QList<int>({127}));
    EXPECT_EQ(sim.registers(824, 1), QList<int>({1502}));

    click("KTZRPNSetControlConfigureInfoToDeviceButton");
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(
        boxes.shown[1].text, u("Конфигурирование данных контроля устройства КТЗ-РПН закончено успешно."));
    // Index 1 is the second box, opened while both busy flags were set by LinkBusyHold.
    EXPECT_TRUE(wb.busyDuringBox.value(1)) << "the box holds the link";
    EXPECT_EQ(sim.registers(859 + 2, 1), QList<int>({27}));
    EXPECT_EQ(sim.registers(829 + 1, 1), QList<int>({32768 - 25}));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(wb.logLines.contains(u("При сравнении данных конфигурирования контроля устройства КТЗ-РПН в "
                                       "устройстве и в программе данные совпали. Конфигурирование завершено "
                                       "успешно.")));
    EXPECT_TRUE(wb.logLines.contains(u("Выполнено конфигурирование данных контроля устройства КТЗ-РПН.")));

    // Silent under SuppressSuccessMessages.
    wb.state.SuppressSuccessMessages = true;
    EXPECT_TRUE(controller->KTZRPNSetDeviceConfigureInfoToDeviceButtonClick());
    EXPECT_TRUE(controller->KTZRPNSetControlConfigureInfoToDeviceButtonClick());
    EXPECT_EQ(boxes.shown.size(), 2);
}

TEST_P(ConfigDevice, AWriteTheDeviceAltersIsReportedWithItsMismatch)
{
    struct Case {
        int reg, value;
        bool control;
        const char *message;
    };
    // Each case pins one register to a value that differs from what is written. The log must then
    // hold the message for that field.
    const Case cases[] = {
        {804, 99, false, "Обнаружено несовпадение значений для адреса Модбас."},
        {817, 1, false, "Обнаружено несовпадение значений для 2-го байта IP-адреса."},
        {815, 7, false, "Обнаружено несовпадение значений для 0-го байта MAC-адреса."},
        {825, 0, false, "Обнаружено несовпадение значений для признака использования протокола DHCP."},
        {826, 3, true, "Обнаружено несовпадение значений для количества приводов устройства РПН."},
        {859 + 7, 0, true, "Обнаружено несовпадение значений для признака подключения датчика тока."},
        {889 + 27, 7, true,
            "Обнаружено несовпадение значений для датчика номера отпайки: значение тока, соответствующее "
            "отпайке 1."},
        {829 + 18, 64, true,
            "Обнаружено несовпадение значений для признака наличия сигналов «Блокировка «Прибавить», "
            "«Блокировка "
            "«Убавить»."},
        {859 + 29, 3, true,
            "Обнаружено несовпадение значений для коэффициента преобразования тока для датчика ДТ3Х"},
        {921, 40000, true, "Обнаружено несовпадение значений для коэффициента А фазы В."},
        {925, 1, true,
            "Обнаружено несовпадение значений для коэффициента преобразования при измерении главных токов."},
    };
    click("KTZRPNGetDeviceConfigureInfoFromDeviceButton");
    click("KTZRPNGetControlConfigureInfoFromDeviceButton");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reg);
        boxes.clear();
        wb.logLines.clear();
        // Set before each click to show that a mismatch box is not suppressed.
        wb.state.SuppressSuccessMessages = true;  // the mismatch box is shown all the same
        ASSERT_EQ(sim.command(QStringLiteral("pin %1 %2").arg(c.reg).arg(c.value)), QStringLiteral("ok"));
        click(c.control ? "KTZRPNSetControlConfigureInfoToDeviceButton"
                        : "KTZRPNSetDeviceConfigureInfoToDeviceButton");
        // The register is unpinned right after the click, so the next case writes to an unpinned
        // register.
        sim.command(QStringLiteral("unpin %1").arg(c.reg));
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].caption, u("Ошибка записи данных конфигурирования"));
        EXPECT_TRUE(wb.busyDuringBox.last());
        EXPECT_TRUE(wb.statusRed);
        EXPECT_TRUE(idle());
        // The control mismatch box and status omit the device name that the device-block box
        // carries.
        if (c.control) {
            EXPECT_EQ(boxes.shown[0].text,
                u("Обнаружено несовпадение при сравнении данных конфигурирования "
                  "устройства в устройстве и в программе. Конфигурирование выполнить "
                  "не удалось."));
            EXPECT_EQ(wb.statusText,
                u("Несовпадение при сравнении данных конфигурирования устройства. "
                  "Конфигурирование выполнить не удалось."));
        } else {
            EXPECT_EQ(boxes.shown[0].text,
                u("Обнаружено несовпадение при сравнении данных конфигурирования "
                  "устройства КТЗ-РПН в устройстве и в программе. Конфигурирование "
                  "выполнить не удалось."));
        }
        // The failure line must come right after the field's mismatch line.
        const int at = int(wb.logLines.indexOf(u(c.message)));
        ASSERT_GE(at, 0) << wb.logLines.join('\n').toStdString();
        EXPECT_EQ(wb.logLines.value(at + 1),
            c.control ? u("Конфигурирование выполнить не удалось.")
                      : u("Конфигурирование данных устройства КТЗ-РПН выполнить не удалось."));
        // The editors keep what the user typed.
        EXPECT_EQ(text("KTZRPNModbusAddressComboBox"), QStringLiteral("12"));
    }
}

TEST_P(ConfigDevice, ARefusedFirmwareBlockChangesNoEditor)
{
    // The simulator answers exception code 2 to requests starting at 940, so the device read fails
    // partway.
    ASSERT_TRUE(sim.command(QStringLiteral(R"(fault {"action": "exception", "code": 2, "start": 940})"))
                    .startsWith(QLatin1String("ok")));
    const QString before = text("KTZRPNSerialNumberEdit");
    EXPECT_FALSE(controller->KTZRPNGetDeviceConfigureInfoFromDeviceButtonClick());
    // Nothing read is applied: the serial number keeps its text, and the address combo stays empty
    // because nothing was read before.
    EXPECT_EQ(text("KTZRPNSerialNumberEdit"), before);
    EXPECT_EQ(text("KTZRPNModbusAddressComboBox"), QString());
    EXPECT_FALSE(
        wb.logLines.contains(u("Чтение конфигурационных данных устройства КТЗ-РПН выполнено успешно.")));
    EXPECT_TRUE(wb.statusRed);
    EXPECT_TRUE(idle());
}

TEST_P(ConfigDevice, ConversionErrorsSendNothing)
{
    struct Case {
        const char *edit;
        const char *typed;
        bool control;
    };
    const Case cases[] = {
        {"KTZRPNByte2IPAddressEdit", "1a", false},
        {"KTZRPNSerialNumberEdit", "", false},
        {"KTZRPNConfiguringOtpNumber2Edit", "70000", true},  // no room in 16 bits
        {"KTZRPNConfiguringWarningOilTemperatureUp0Edit", "40000", true},
        {"KTZRPNConfiguringK1Edit", "x", true},
    };
    click("KTZRPNGetDeviceConfigureInfoFromDeviceButton");
    click("KTZRPNGetControlConfigureInfoFromDeviceButton");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        // Each case restores the editor afterwards, so only one bad field is present at a time.
        const QString saved = text(c.edit);
        type(c.edit, u(c.typed));
        boxes.clear();
        wb.logLines.clear();
        // Set so that the break handler can be seen clearing it.
        wb.state.SuppressSuccessMessages = true;
        const int before = requests();
        click(c.control ? "KTZRPNSetControlConfigureInfoToDeviceButton"
                        : "KTZRPNSetDeviceConfigureInfoToDeviceButton");
        EXPECT_EQ(requests(), before) << "nothing sent";
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].caption, u("Ошибка ввода данных"));
        EXPECT_TRUE(boxes.shown[0].text.startsWith(u("Произошла ошибка преобразования вводимых данных: ")));
        EXPECT_TRUE(boxes.shown[0].text.endsWith(u(". Проверьте правильность данных в полях ввода.")));
        // An empty editor is quoted as «» in the box.
        EXPECT_TRUE(boxes.shown[0].text.contains(u(c.typed).isEmpty() ? u("«»") : u(c.typed)));
        EXPECT_EQ(wb.statusText,
            c.control ? u("Прервано конфигурирование данных контроля устройства КТЗ-РПН. "
                          "Произошла ошибка при преобразовании данных.")
                      : u("Прервано конфигурирование данных устройства КТЗ-РПН. Произошла "
                          "ошибка при преобразовании данных."));
        EXPECT_TRUE(wb.statusRed);
        EXPECT_FALSE(wb.state.SuppressSuccessMessages) << "cleared by the break";
        EXPECT_TRUE(idle());
        bool aborted = false;
        // A log line ending in "interrupted by the user" confirms the write took the break path.
        for (const QString &l : wb.logLines) aborted |= l.endsWith(u(" было прервано пользователем."));
        EXPECT_TRUE(aborted);
        type(c.edit, saved);
    }
}

TEST_P(ConfigDevice, DefaultsSendTheSerialNumberAndMacToo)
{
    click("KTZRPNGetDeviceConfigureInfoFromDeviceButton");
    click("KTZRPNSetInitDeviceValuesButton");
    wb.state.SuppressSuccessMessages = true;
    EXPECT_TRUE(controller->KTZRPNSetDeviceConfigureInfoToDeviceButtonClick());
    // The default serial number 10060001 splits into 153 and 32993. Registers 810 to 815 hold the
    // MAC bytes from 5 down to 0, and the address returns to 1.
    EXPECT_EQ(sim.registers(800, 2), QList<int>({10060001 >> 16, 10060001 & 0xFFFF}));
    EXPECT_EQ(sim.registers(810, 6), QList<int>({1, 0, 0, 114, 229, 0}));  // MAC bytes 5..0
    EXPECT_EQ(sim.registers(804, 1), QList<int>({1}));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_P(ConfigDevice, QuietReadsShowNoStatus)
{
    // Quiet mode leaves the status untouched but still fills the editors.
    wb.state.QuietMode = true;
    EXPECT_TRUE(controller->KTZRPNGetDeviceConfigureInfoFromDeviceButtonClick());
    EXPECT_TRUE(controller->KTZRPNGetControlConfigureInfoFromDeviceButtonClick());
    EXPECT_TRUE(controller->KTZRPNGetCoeffsConfigureInfoFromDeviceButtonClick());
    EXPECT_TRUE(wb.statuses.isEmpty());
    EXPECT_EQ(text("KTZRPNSerialNumberEdit"), QStringLiteral("12255420"));
}

TEST_P(ConfigDevice, ASilentDeviceEndsAWriteWithTheEnginesReportOnly)
{
    click("KTZRPNGetControlConfigureInfoFromDeviceButton");
    type("KTZRPNConfiguringOtpNumber0Edit", QStringLiteral("21"));
    ASSERT_EQ(sim.command(QStringLiteral("silent on")), QStringLiteral("ok silent on"));
    // The engine reports the failure itself, so the controller shows no box and the typed 21
    // stays.
    EXPECT_FALSE(controller->KTZRPNSetControlConfigureInfoToDeviceButtonClick());
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_TRUE(wb.statusRed);
    EXPECT_TRUE(idle());
    EXPECT_FALSE(wb.logLines.contains(u("Выполнено конфигурирование данных контроля устройства КТЗ-РПН.")));
    EXPECT_EQ(text("KTZRPNConfiguringOtpNumber0Edit"), QStringLiteral("21"));
}

TEST_P(ConfigDevice, ABusyLinkStartsNothing)
{
    RequestEngine &engine = wb.engine();
    // Only the flag of the link in use is set, yet no button sends, sets a status or shows a box.
    LinkBusyFlags::set(engine, engine.useTcp() ? BusyLinks::Socket : BusyLinks::Serial, true);
    const int before = requests();
    for (const char *b : {"KTZRPNGetDeviceConfigureInfoFromDeviceButton",
             "KTZRPNSetDeviceConfigureInfoToDeviceButton", "KTZRPNGetControlConfigureInfoFromDeviceButton",
             "KTZRPNSetControlConfigureInfoToDeviceButton", "KTZRPNGetCoeffsConfigureInfoFromDeviceButton"})
        click(b);
    EXPECT_EQ(requests(), before);
    EXPECT_TRUE(wb.statuses.isEmpty());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// The decimal separator: scaled values are quantised, a per-drive "." on a "," system is
// refused, the coefficient editors correct it.
class ConfigDeviceLocale : public LocaleTest, public ConfigDeviceFixture
{
protected:
    // The locale is set first, so the controller and its editors are built under it. The control
    // read then fills the editors, and its boxes are cleared.
    void SetUp() override
    {
        LocaleTest::SetUp();
        QString why;
        ASSERT_TRUE(start(Link::Tcp, &why)) << why.toStdString();
        click("KTZRPNGetControlConfigureInfoFromDeviceButton");
        boxes.clear();
    }
};
INSTANTIATE_TEST_SUITE_P(
    Locales, ConfigDeviceLocale, ::testing::Values(TestLocale::Russian, TestLocale::C), localeName);

TEST_P(ConfigDeviceLocale, AMomentOf5_04IsSentAs50AndReadsBackEqual)
{
    // The moment is kept in tenths, so 5.04 goes out as 50. The read-back still counts as equal,
    // and the editor keeps 5.04.
    type("KTZRPNConfiguringWarningValMomentUp0Edit", local("5.04"));
    EXPECT_TRUE(controller->KTZRPNSetControlConfigureInfoToDeviceButtonClick());
    EXPECT_EQ(sim.registers(829 + 6, 1), QList<int>({50}));
    EXPECT_EQ(text("KTZRPNConfiguringWarningValMomentUp0Edit"), local("5.04"));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].caption, u("Успешное завершение"));
}

TEST_P(ConfigDeviceLocale, TheOtherSeparatorIsRefusedPerDriveAndCorrectedInACoefficient)
{
    // A coefficient typed with the other separator is rewritten in this locale. 199.5 goes to
    // register 925 as 1995, and 1.5 of phase C goes to 923 as 32768 + 1500.
    type("KTZRPNConfiguringCurrentCoeffEdit", foreign("199.5"));
    type("KTZRPNConfiguringCoefAPhaseCEdit", foreign("1.5"));
    EXPECT_TRUE(controller->KTZRPNSetControlConfigureInfoToDeviceButtonClick());
    EXPECT_EQ(text("KTZRPNConfiguringCurrentCoeffEdit"), local("199.5")) << "written back corrected";
    EXPECT_EQ(sim.registers(925, 1), QList<int>({1995}));
    EXPECT_EQ(sim.registers(923, 1), QList<int>({32768 + 1500}));

    boxes.clear();
    const int before = requests();
    // A per-drive real with the other separator is refused before sending and left as typed.
    type("KTZRPNConfiguringK2Edit", foreign("0.7"));
    EXPECT_FALSE(controller->KTZRPNSetControlConfigureInfoToDeviceButtonClick());
    EXPECT_EQ(requests(), before);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].caption, u("Ошибка ввода данных"));
    EXPECT_EQ(text("KTZRPNConfiguringK2Edit"), foreign("0.7")) << "per-drive texts are not corrected";
}

}  // namespace
