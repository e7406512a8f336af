// The serial survey against simulated controllers on one pty line: controllers at addresses
// 1 and 3, a foreign device (type 7) at 5; the cancel button after address 10; a port that
// cannot be opened.
#include "tests/devices/survey_fixture.h"

#include <QLineEdit>

namespace {

const QString kLine = QStringLiteral(
    R"({"serial": 12255420, "address": 1},
       {"serial": 12255422, "address": 3, "protocol_version": "1.03"},
       {"serial": 777, "address": 5, "type": 7, "protocol_version": "1.02"})");

class SerialSurvey : public SurveyTest
{
protected:
    // Starts the simulator on a pty with kLine and shows the form on that pty's path. A failed
    // simulator start is only an EXPECT failure, so the form is still shown.
    TForm1 &start()
    {
        EXPECT_TRUE(startSim(sim, kLine, {QStringLiteral("--pty")}));
        return showForm(1, QStringLiteral("1-38"), sim.ptyPath());
    }
    // A member, so the simulated line stays up for the whole test, survey included.
    SimChild sim;
};

TEST_F(SerialSurvey, FindsTheControllersOfTheLine)
{
    TForm1 &f = start();
    // Room for a busy machine: a reply later than this would count as no device.
    f.state.settings.DevicesRequestLength = 100;
    // Runs the whole address sweep; all the checks below look at what it left behind.
    survey();

    // Addresses 1 and 3 only. The type-7 device at address 5 answers but is not counted.
    ASSERT_EQ(f.state.DeviceCount, 2);
    // DeviceTable is read from index 1 in the order the devices were found, so [2] holds address
    // 3.
    const DeviceEntry &a = f.state.DeviceTable[1];
    EXPECT_EQ(a.Address, 1);
    EXPECT_EQ(a.SerialNumber, 12255420);
    EXPECT_EQ(a.DeviceTitle, u("12255420 (КТЗ-РПН)"));
    EXPECT_EQ(a.ProgramVersion, u("1.04"));
    EXPECT_EQ(a.DeviceType, 9);
    // A device found over the serial line gets no IP address.
    EXPECT_TRUE(a.IPAddress.isEmpty());
    EXPECT_EQ(f.state.DeviceTable[2].Address, 3);
    EXPECT_EQ(f.state.DeviceTable[2].DeviceTitle, u("12255422 (КТЗ-РПН)"));

    const QString summary = u("Число устройств КТЗ-РПН равно 2. Устройство 12255420 (КТЗ-РПН) имеет адрес 1. "
                              "Устройство 12255422 (КТЗ-РПН) имеет адрес 3.");
    // Exactly one information box, naming the devices in address order.
    EXPECT_EQ(messages(u("Информация")), QStringList {summary});
    // The tree holds the top item and, indented by two spaces, one child per controller.
    EXPECT_EQ(
        treeTexts(), (QStringList {u("ПС Тестовая"), u("  12255420 (КТЗ-РПН)"), u("  12255422 (КТЗ-РПН)")}));
    EXPECT_EQ(
        f.statusText(), u("Закончено получение информации об устройствах. Число устройств КТЗ-РПН = 2."));
    // The status stays its normal colour when devices were found; with none it turns red (see the
    // last test).
    EXPECT_FALSE(f.statusIsRed());

    // The foreign device at 5 shows its identity last, but makes no entry.
    EXPECT_EQ(f.findChild<QLineEdit *>(u("KTZRPNDeviceTypeEdit"))->text(), u("7"));
    EXPECT_EQ(f.findChild<QLineEdit *>(u("KTZRPNProgramVersionEdit"))->text(), u("1.02"));
    // IdentitySerialNumber is 777, so the identity fields keep the last device that replied, even
    // one left out of the table.
    EXPECT_EQ(f.deviceSurvey->IdentitySerialNumber(), 777);

    const QString log = logText();
    EXPECT_TRUE(log.contains(u("Выполняется команда получения информации о подключенных устройствах.\r\n")));
    EXPECT_TRUE(log.contains(u("Закончен опрос устройства по адресу 1. Устройство подключено.")));
    EXPECT_TRUE(log.contains(u("Закончен опрос устройства по адресу 2. Устройство не обнаружено.")));
    EXPECT_TRUE(log.contains(u("Закончен опрос устройства по адресу 3. Устройство подключено.")));
    // Address 247 is the last one asked, and addresses with no device are still logged as
    // finished.
    EXPECT_TRUE(log.contains(u("Закончен опрос устройства по адресу 247. Устройство не обнаружено.")));
    // Address 5 gets neither of the two closing lines, connected or not found.
    EXPECT_FALSE(log.contains(u("по адресу 5. Устройство")));
    // Address 5: the request, the engine's lines of the reply, and an empty line of its own.
    const QStringList five = logBetween(u("Выполняется команда опроса устройства по адресу 5."),
        u("Выполняется команда опроса устройства по адресу 6."));
    ASSERT_FALSE(five.isEmpty());
    // The read request in Modbus form: address 05h, function 03h (read holding registers), start
    // 0000h, count 0004h.
    EXPECT_TRUE(five.first().startsWith(u("Посылаемая команда чтения: 05h03h00h00h00h04h")));
    // After the reply's lines the survey adds a blank line of its own.
    EXPECT_TRUE(five.last().isEmpty());
    // The finishing line is followed directly by the same summary as the information box and then
    // a blank line.
    EXPECT_TRUE(
        log.contains(u("Закончено получение информации об устройствах.\r\n") + summary + u("\r\n\r\n")));

    // Only the controller of the supported version gets its configuration row.
    EXPECT_EQ(step->calls,
        (QStringList {u("readDevice 1 ok"), u("readDevice 1 ok"), u("storeDevice 12255420"),
            u("readControl 1 ok"), u("storeControl 12255420"), u("readDevice 3 ok")}));
    // Each of these two message titles appears exactly once in the whole sweep. The step's calls
    // read address 1 twice before its row is stored, while address 3 is read once and nothing is
    // stored for it.
    EXPECT_EQ(messages(u("Отсутствие записи об этом устройстве")),
        QStringList {u("Нет записи об устройстве с этим серийным номером!")});
    EXPECT_EQ(messages(u("Сделана запись об этом устройстве")),
        QStringList {u("Все конфигурационные данные об устройстве с этим серийным номером занесены в БД")});

    // The progress window is hidden after the sweep but keeps the texts of its last address.
    TForm8 *w = f.Form8;
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Label1->text(), u("Идет получение информации о подключенных устройствах Modbus."));
    EXPECT_EQ(w->Label3->text(), u("Выполняется опрос устройства по адресу 247."));
    EXPECT_EQ(w->Label4->text(), u("Просканировано 247 адресов из 247."));
    // 247 of 247 addresses scanned gives 100.
    EXPECT_EQ(w->ProgressBar1->value(), 100);
    // The form and its questioning menu are enabled again, both links are free, and the current
    // address is reset to -1.
    EXPECT_TRUE(f.isEnabled());
    EXPECT_TRUE(f.MenuItemQuestioning->isEnabled());
    EXPECT_FALSE(f.engine().serialLinkBusy());
    EXPECT_FALSE(f.engine().socketLinkBusy());
    EXPECT_EQ(f.state.CurrentDeviceAddress, -1);
}

TEST_F(SerialSurvey, CancelAfterAddressTenKeepsWhatWasFound)
{
    TForm1 &f = start();
    // A longer reply limit than in the first test, so the slow addresses before the cancel still
    // count as answered.
    f.state.settings.DevicesRequestLength = 150;
    // The cancel comes when the label names address 10. The log below shows address 10 is still
    // finished before the sweep stops.
    cancelAt(u("Выполняется опрос устройства по адресу 10."));
    survey();

    const QString log = logText();
    EXPECT_TRUE(log.contains(u("Закончен опрос устройства по адресу 10. Устройство не обнаружено.\r\n"
                               "Прервано получение информации о подключенных устройствах.\r\n")));
    EXPECT_FALSE(log.contains(u("по адресу 11.")));
    EXPECT_EQ(f.Form8->Label4->text(), u("Просканировано 10 адресов из 247."));
    // Integer percent of the addresses scanned: 100 * 10 / 247 = 1000 / 247 = 4.
    EXPECT_EQ(f.Form8->ProgressBar1->value(), 100 * 10 / 247);
    // Addresses 1 and 3 lie before the cancel, so they stay in the table and are reported as after
    // a full sweep.
    EXPECT_EQ(f.state.DeviceCount, 2);
    EXPECT_EQ(messages(u("Информация")),
        QStringList {u("Число устройств КТЗ-РПН равно 2. Устройство 12255420 (КТЗ-РПН) имеет адрес 1. "
                       "Устройство 12255422 (КТЗ-РПН) имеет адрес 3.")});
    EXPECT_EQ(treeTexts().size(), 3);
    // The break flag is cleared by the time the survey ends.
    EXPECT_FALSE(f.engine().breakRequested());
    EXPECT_TRUE(f.isEnabled());
}

TEST_F(SerialSurvey, PortThatCannotBeOpenedEndsWithNoDevices)
{
    // No pty path is given, so opening the port fails.
    TForm1 &f = showForm(1);
    survey();
    EXPECT_EQ(messages(u("Ошибка")), QStringList {u("Ошибка открытия COM-порта.")});
    EXPECT_TRUE(logText().contains(u("Произошла ошибка открытия COM-порта ")));
    EXPECT_EQ(f.state.DeviceCount, 0);
    // Even with no devices the information box still appears, with a count of 0.
    EXPECT_EQ(messages(u("Информация")), QStringList {u("Число устройств КТЗ-РПН равно 0.")});
    // With no devices the status turns red.
    EXPECT_TRUE(f.statusIsRed());
    EXPECT_EQ(f.statusText(), u("Закончено получение информации об устройствах. Нет устройств."));
    // Events are processed for 50 ms before checking, because the start window appears only after
    // that.
    pump(50);
    EXPECT_TRUE(startWindowShown());
}

}  // namespace
