// The service menu in the main window: the access code, the service window and every action
// against the simulator, the table clears, action 34's order, the about box.
#include "app/debug_page_controller.h"
#include "frame/link_busy_flags.h"
#include "service_fixture.h"

#include "service/about_box.h"

#include <QAction>
#include <QSignalSpy>
#include <QTimer>

namespace {
// The text both access-code tests expect after a wrong code.
const QString kWrongCode = QStringLiteral("Вы ввели неверный пароль.");
const QString kSuccess = QStringLiteral("Успешное выполнение");

TEST_F(ServiceTest, AccessCodeOfTheServiceWindow)
{
    struct Case {
        const char *code;
        bool cancel;
        bool serviceWindow;
    };
    // 462 opens the service window. 38625, 463 and an empty code are refused with the error.
    // Cancelling with 462 typed opens nothing and shows no error.
    const Case cases[] = {
        {"462", false, true},
        {"38625", false, false},  // the configuration-file code does not open the service window
        {"463", false, false}, {"", false, false}, {"462", true, false},  // "Отменить"
    };
    TForm1 &f = makeService();
    for (const Case &c : cases) {
        modal.clear();
        modal.modals.clear();
        // The code is typed into TForm9. Action 0 closes TForm14 without pressing any action
        // button.
        modal.script = {QString::fromLatin1(c.code), c.cancel, 0};
        f.KTZRPNServiceFunctionsMenuClick();
        EXPECT_EQ(modal.modals.contains(QStringLiteral("Form14")), c.serviceWindow) << c.code;
        EXPECT_EQ(modal.wasShown(QStringLiteral("Ошибка"), kWrongCode), !c.serviceWindow && !c.cancel)
            << c.code;
        // The password edit is empty after each attempt, whatever the result.
        EXPECT_TRUE(f.findChild<TForm9 *>()->Edit1->text().isEmpty()) << "the code is not kept";
        EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
    }
    // flagsHeld is true only when both links are marked busy. Every modal window must have been
    // opened with both held.
    for (bool held : modal.heldAtModal) EXPECT_TRUE(held);
    // The menu item runs it once the frame shows it.
    modal.modals.clear();
    QAction *menu = f.findChild<QAction *>(QStringLiteral("KTZRPNServiceFunctionsMenu"));
    // A disabled QAction ignores trigger(), so the action is enabled first.
    menu->setEnabled(true);
    menu->trigger();
    EXPECT_EQ(modal.modals.value(0), QStringLiteral("Form9"));
    EXPECT_FALSE(logText().contains(QStringLiteral("462")));

    modal.script = {QStringLiteral("38625"), false, 0};
    // The config-file use accepts the service code 462 as well as 38625.
    EXPECT_TRUE(f.service->checkAccessCode(AccessUse::ConfigFile));
    modal.script = {QStringLiteral("462"), false, 0};
    EXPECT_TRUE(f.service->checkAccessCode(AccessUse::ConfigFile));
}

TEST_F(ServiceTest, HashedCodeFromTheSettingsFile)
{
    TForm1 &f = makeService();
    // With a hash stored for the service use, only 1234 opens it. The plain 462 is refused with
    // the error, and the config-file use still takes 38625.
    f.state.settings.ServiceAccessCode = hashAccessCode(1234, 1000);
    modal.script = {QStringLiteral("1234"), false, 0};
    EXPECT_TRUE(f.service->checkAccessCode(AccessUse::kService));
    modal.script = {QStringLiteral("462"), false, 0};
    EXPECT_FALSE(f.service->checkAccessCode(AccessUse::kService));
    EXPECT_TRUE(modal.wasShown(QStringLiteral("Ошибка"), kWrongCode));
    modal.script = {QStringLiteral("38625"), false, 0};
    EXPECT_TRUE(f.service->checkAccessCode(AccessUse::ConfigFile));
}

TEST_F(ServiceTest, ARefusedSettingsFileKeepsTheProtectedFunctionsClosed)
{
    // Over 1 MB: the program runs on its defaults, but no factory code stands in for what the
    // file may hold.
    writeIni(
        QStringLiteral("[Access Codes]\r\nServiceAccessCode=") + QString(2 * 1024 * 1024, QLatin1Char('x')));
    // An empty log file, written in the same encoding the fixture uses.
    writeCp1251(pathOf("logfile.txt"), QString());
    TForm1 &f = make();
    f.FormShow();
    // For both uses the check fails at once, with no code dialog. The error names the settings
    // file and says it was left unchanged.
    for (AccessUse use : {AccessUse::kService, AccessUse::ConfigFile}) {
        modal.clear();
        modal.modals.clear();
        modal.script = {QStringLiteral("462"), false, 0};
        EXPECT_FALSE(f.service->checkAccessCode(use));
        EXPECT_FALSE(modal.modals.contains(QStringLiteral("Form9"))) << "no code is asked for";
        EXPECT_TRUE(modal.wasShown(QStringLiteral("Ошибка"),
            QStringLiteral(
                "Файл %1 повреждён или слишком велик; он оставлен без изменений. Функции, защищённые "
                "кодом доступа, недоступны, пока файл настроек не исправлен.")
                .arg(iniPath())));
    }
}

TEST_F(ServiceTest, ServiceCommandsRunOnTheSimulator)
{
    struct Case {
        int action;
        const char *text;
        int countRegister;  // a journal count the device clears, 0 when none
        const char *journal;
    };
    const Case cases[] = {
        {20, "Очистка журнала измерений устройства КТЗ-РПН выполнена успешно.", 300, "measurements"},
        {21, "Очистка журнала событий устройства КТЗ-РПН выполнена успешно.", 700, "events"},
        {22, "Очистка журнала переключений устройства КТЗ-РПН выполнена успешно.", 5000, "switches"},
        {26, "Очистка осциллограмм устройства КТЗ-РПН выполнена успешно.", 1100, "oscillograms"},
        {24, "Установка конфигурации по умолчанию устройства КТЗ-РПН выполнена успешно.", 0, nullptr},
        {40, "Калибровка токов на 500 А для устройства КТЗ-РПН выполнена успешно.", 0, nullptr},
        {41, "Калибровка токов на 2000 А для устройства КТЗ-РПН выполнена успешно.", 0, nullptr},
        {23, "Очистка всех данных устройства КТЗ-РПН выполнена успешно.", 5000, "switches"},
    };
    TForm1 &f = makeService();
    selectSimDevice(f);
    // Each journal the action clears gets two records first, so a count of zero afterwards shows
    // the device really cleared them.
    for (const Case &c : cases) {
        // Records to clear, also where an earlier command cleared them.
        const QStringList journals = c.action == 23
            ? QStringList {"measurements", "events", "switches", "oscillograms"}
            : c.journal ? QStringList {QString::fromLatin1(c.journal)}
                        : QStringList();
        for (const QString &j : journals)
            ASSERT_TRUE(sim.command(QStringLiteral("add ") + j + QStringLiteral(" 2"))
                            .startsWith(QStringLiteral("ok")));
        if (c.countRegister) {
            // Precondition: the count is above zero before the action, otherwise the zero check
            // below would prove nothing.
            ASSERT_GT(sim.registers(c.countRegister, 1).value(0), 0) << c.action;
        }
        modal.clear();
        modal.script = {QStringLiteral("462"), false, c.action};
        f.KTZRPNServiceFunctionsMenuClick();
        EXPECT_TRUE(modal.wasShown(kSuccess, QString::fromUtf8(c.text))) << c.action;
        // ServiceActionCode keeps the action last chosen in the service window.
        EXPECT_EQ(f.service->ServiceActionCode, c.action);
        if (c.countRegister) {
            EXPECT_EQ(sim.registers(c.countRegister, 1).value(0), 0) << c.action;
        }
        // Every one of these actions ends with the same status text, the one for a register group
        // write.
        EXPECT_EQ(f.statusText(), QStringLiteral("Закончена запись данных группы регистров.")) << c.action;
        EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
    }
    // 259 cleared everything the device keeps.
    for (int reg : {300, 700, 5000, 1100}) EXPECT_EQ(sim.registers(reg, 1).value(0), 0) << reg;
}

TEST_F(ServiceTest, ServiceCommandOnABusyLinkSendsNothing)
{
    TForm1 &f = makeService();
    selectSimDevice(f);
    // With the socket marked busy, neither action may show a message or prepare a write. The
    // untouched Edit5 and the events count at register 700 still above zero show that nothing went
    // out.
    LinkBusyFlags::set(f.engine(), BusyLinks::Socket, true);
    f.debugPage().Edit5->setText(QStringLiteral("untouched"));
    f.service->runServiceAction(21);
    f.service->runServiceAction(34);
    EXPECT_TRUE(modal.shown.isEmpty());
    EXPECT_EQ(f.debugPage().Edit5->text(), QStringLiteral("untouched"));
    EXPECT_GT(sim.registers(700, 1).value(0), 0);
    LinkBusyFlags::set(f.engine(), BusyLinks::Socket, false);
}

TEST_F(ServiceTest, FrameHandlersAndSocketActions)
{
    TForm1 &f = makeService();
    selectSimDevice(f);
    int all = 0, main = 0, signalization = 0, clearMain = 0;
    // frameButton counts the clicks on each debug-page button. Actions 1, 2, 3 and 33 must each
    // click their button exactly once.
    frameButton(f, "KTZRPNGetAllDataButton", &all);
    frameButton(f, "KTZRPNGetMainWindowDataButton", &main);
    frameButton(f, "KTZRPNGetSignalizationDataButton", &signalization);
    frameButton(f, "KTZRPNClearMainWindowButton", &clearMain);
    const std::pair<int, int *> cases[] = {{1, &all}, {2, &main}, {3, &signalization}, {33, &clearMain}};
    for (const auto &c : cases) {
        modal.script = {QStringLiteral("462"), false, c.first};
        f.KTZRPNServiceFunctionsMenuClick();
        EXPECT_EQ(*c.second, 1) << c.first;
    }

    modal.clear();
    // selectSimDevice already opened the socket, so action 10 must report it as open. Action 11
    // then disconnects and a second 10 connects again.
    modal.script = {QStringLiteral("462"), false, 10};
    f.KTZRPNServiceFunctionsMenuClick();
    EXPECT_TRUE(modal.wasShown(QStringLiteral("Ошибка"), QStringLiteral("Сокет уже открыт!")));
    modal.script.action = 11;
    f.KTZRPNServiceFunctionsMenuClick();
    EXPECT_TRUE(modal.wasShown(
        kSuccess, QStringLiteral("Соединение через сокет с устройством КТЗ-РПН успешно разъединено.")));
    EXPECT_FALSE(f.engine().socketConnected());
    modal.script.action = 10;
    f.KTZRPNServiceFunctionsMenuClick();
    EXPECT_TRUE(modal.wasShown(
        kSuccess, QStringLiteral("Соединение через сокет с устройством КТЗ-РПН успешно установлено.")));
    EXPECT_TRUE(f.engine().socketConnected());

    // "Прервать опрос устройства": the break restarts the regular poll.
    f.Timer2->stop();
    modal.script.action = 25;
    f.KTZRPNServiceFunctionsMenuClick();
    EXPECT_TRUE(f.Timer2->isActive());
}

TEST_F(ServiceTest, TableClearsAskAndEmptyTheTables)
{
    const std::pair<int, Journal> cases[] = {{30, Journal::Measurements}, {31, Journal::Events},
        {32, Journal::Switchings}, {35, Journal::Oscillograms}};
    TForm1 &f = makeService();
    selectSimDevice(f);
    // The spies catch the signal sent before a table clear and the signal sent after it, which
    // carries the journal and a success flag.
    QSignalSpy clearing(f.service.get(), &ServiceController::databaseTableClearing);
    QSignalSpy cleared(f.service.get(), &ServiceController::databaseTableCleared);
    for (const auto &c : cases) {
        addRow(f, c.second, 1);
        addRow(f, c.second, 2);
        // Cancelled: nothing changes.
        modal.clear();
        // The queued Cancel answers the delete confirmation, so both rows stay. The second run has
        // no Cancel queued, and it empties the table.
        modal.buttonAnswers.enqueue(DialogButton::Cancel);
        modal.script = {QStringLiteral("462"), false, c.first};
        f.KTZRPNServiceFunctionsMenuClick();
        EXPECT_EQ(modal.shown.value(0).caption, QStringLiteral("Подтверждение удаления")) << c.first;
        EXPECT_EQ(rows(f, c.second), 2) << c.first;
        // OK: emptied, the success text, the views told.
        modal.clear();
        clearing.clear();
        cleared.clear();
        f.KTZRPNServiceFunctionsMenuClick();
        EXPECT_EQ(rows(f, c.second), 0) << c.first;
        EXPECT_TRUE(modal.wasShown(kSuccess, DeviceTablesService::texts(c.second).success)) << c.first;
        ASSERT_EQ(cleared.size(), 1);
        EXPECT_EQ(cleared[0][0].value<Journal>(), c.second);
        EXPECT_TRUE(cleared[0][1].toBool());
        EXPECT_EQ(clearing.size(), 1);
        // The main window is enabled again once the clear has finished.
        EXPECT_TRUE(f.isEnabled());
    }
}

TEST_F(ServiceTest, AFailedClearIsToldAndTheViewsKnow)
{
    TForm1 &f = makeService();
    selectSimDevice(f);
    // The events table name comes from the serial number. Dropping that table makes its clear
    // fail.
    const QString name = DeviceTableNames::forSerial(12255420u).name(Journal::Events);
    ASSERT_TRUE(f.database()->execute(dropTableStatement(name)));
    QSignalSpy cleared(f.service.get(), &ServiceController::databaseTableCleared);
    f.KTZRPNClearEventsDatabaseButtonClick();
    ASSERT_EQ(cleared.size(), 1);
    // The cleared signal is still sent, with false, so the views learn that the clear failed.
    EXPECT_FALSE(cleared[0][1].toBool());
    bool errorShown = false;
    for (const auto &box : modal.shown) errorShown |= box.caption == QStringLiteral("Ошибка");
    EXPECT_TRUE(errorShown);
    EXPECT_FALSE(modal.wasShown(kSuccess, DeviceTablesService::texts(Journal::Events).success));
    EXPECT_TRUE(f.isEnabled()) << "the main window is enabled again";
}

TEST_F(ServiceTest, AllTablesQuietlyInOrder)
{
    TForm1 &f = makeService();
    selectSimDevice(f);
    for (Journal t : kAllJournals) addRow(f, t, 1);
    QList<Journal> order;
    // Records the journal of each successful clear, to check the order action 36 uses.
    QObject::connect(f.service.get(), &ServiceController::databaseTableCleared, [&order](Journal t, bool ok) {
        if (ok) order << t;
    });
    modal.script = {QStringLiteral("462"), false, 36};
    f.KTZRPNServiceFunctionsMenuClick();
    const QList<Journal> expected = {
        Journal::Measurements, Journal::Switchings, Journal::Events, Journal::Oscillograms};
    EXPECT_EQ(order, expected);
    for (Journal t : kAllJournals) EXPECT_EQ(rows(f, t), 0);
    // Quiet: no confirmation and no message for any table. QuietMode is switched off again
    // afterwards.
    EXPECT_EQ(modal.shown.size(), 0) << "quiet: no question, no message";
    EXPECT_FALSE(f.state.QuietMode);
}

TEST_F(ServiceTest, DeviceAndDatabaseClearRunsInOrder)
{
    TForm1 &f = makeService();
    selectSimDevice(f);
    for (Journal t : kAllJournals) addRow(f, t, 1);
    // After this command, registers 16 to 29 are not all zero, so writing zeros to them shows up.
    ASSERT_TRUE(sim.command(QStringLiteral("set 17 1")).startsWith(QStringLiteral("ok")));
    ASSERT_NE(sim.registers(16, 14), QList<int>(14, 0));
    QStringList steps;
    QObject::connect(f.service.get(), &ServiceController::databaseTableCleared,
        [&steps](Journal t, bool) { steps << QStringLiteral("table ") + journalName(t); });
    // Each debug-page command click is logged with its register (Edit3) and values (Edit5).
    QObject::connect(f.debugPage().KTZRPNDoModbusCommandButton, &QPushButton::clicked, [&] {
        steps << QStringLiteral("write %1 %2").arg(f.debugPage().Edit3->text(), f.debugPage().Edit5->text());
    });
    int clearMain = 0;
    QObject::connect(frameButton(f, "KTZRPNClearMainWindowButton", &clearMain), &QPushButton::clicked,
        [&steps] { steps << QStringLiteral("main window"); });

    modal.script = {QStringLiteral("462"), false, 34};
    f.KTZRPNServiceFunctionsMenuClick();
    // Action 34 clears the four tables first. It then writes 14 zeros from register 16, then 259
    // to register 1000, and finally clears the main window.
    const QStringList expected = {"table measurements", "table switches", "table events",
        "table oscillograms", "write 16 0;0;0;0;0;0;0;0;0;0;0;0;0;0;", "write 1000 259;", "main window"};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(sim.registers(16, 14), QList<int>(14, 0));
    for (int reg : {300, 700, 5000, 1100}) EXPECT_EQ(sim.registers(reg, 1).value(0), 0) << reg;
    for (Journal t : kAllJournals) EXPECT_EQ(rows(f, t), 0);
    EXPECT_TRUE(modal.wasShown(
        kSuccess, QStringLiteral("Очистка всех данных устройства КТЗ-РПН выполнена успешно.")));
    EXPECT_FALSE(f.state.QuietMode);
}

TEST_F(ServiceTest, AboutBoxHoldsTheLinkWhileShown)
{
    TForm1 &f = makeService();
    f.findChild<QAction *>(QStringLiteral("AboutInfoMenu"))->trigger();
    // The about box is the only modal window shown, and both links were held while it was open.
    // The check below shows they are released after it closes.
    EXPECT_EQ(modal.modals, QStringList {QStringLiteral("Form10")});
    EXPECT_EQ(modal.heldAtModal, QList<bool> {true});
    EXPECT_FALSE(f.engine().serialLinkBusy() || f.engine().socketLinkBusy());
    auto *about = f.findChild<TForm10 *>(QStringLiteral("Form10"));
    ASSERT_NE(about, nullptr);
    // The second line of the about box carries the version text.
    EXPECT_EQ(about->lines().value(1), QStringLiteral("Версия 4.1.04."));
}
}  // namespace
