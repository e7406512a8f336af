// The start window and the start-window cycle of the main window.
#include "app/parameters.h"
#include "app/program_parameters.h"
#include "app/startwindow.h"
#include "devices/tform8.h"
#include "frame/link_busy_flags.h"
#include "journals/request_progress_window.h"
#include "mainform_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

TEST_F(MainFormTest, StartWindowButtonsCloseWithTheirResults)
{
    FrameProbe &f = make();
    TForm4 *w = f.Form4;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ORB_KTZRPN. Выбор режима работы программы"));
    EXPECT_EQ(w->DeviceRequestModeButton->text(), QStringLiteral("Работа с\nподключенными\nустройствами"));
    EXPECT_EQ(w->FileWorkModeButton->text(), QStringLiteral("Просмотр\nранее сохраненных\nданных из файла"));
    EXPECT_EQ(w->ProgramExitButton->text(), QStringLiteral("Выход из программы"));
    // The window's flags leave out the close button, so the title bar offers no way to close it.
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    // Expected result codes per button: device mode closes with 6, file mode with 7 and exit with
    // 2.
    const std::pair<QPushButton *, int> cases[] = {
        {w->DeviceRequestModeButton, 6}, {w->FileWorkModeButton, 7}, {w->ProgramExitButton, 2}};
    for (const auto &c : cases) {
        // The result is reset to 0 before each open, so a result left by the previous button
        // cannot pass for this one's.
        w->setResult(0);
        w->open();
        c.first->click();
        EXPECT_EQ(w->result(), c.second) << c.first->objectName().toStdString();
        // The click also hides the window, so each case opens it from a closed state.
        EXPECT_FALSE(w->isVisible());
    }
    // Escape does not close it.
    w->open();
    // QDialog::reject is what Escape calls; the window stays visible after it.
    w->reject();
    EXPECT_TRUE(w->isVisible());
    // done(2) still closes it, with the exit button's result.
    w->done(2);
}

TEST_F(MainFormTest, SettingsButtonsRunTheirDialogsThenChooseTheirLink)
{
    FrameProbe &f = make();
    // Preset 2 leaves both the Ethernet and the Modbus radio buttons unchecked, so the checks
    // after each click come only from that click.
    f.Form4->presetInterface(2);
    EXPECT_FALSE(f.Form4->EthernetRequestModeRadioButton->isChecked() ||
        f.Form4->ModbusRequestModeRadioButton->isChecked());
    // Each settings button runs its dialog through the scripted dialogs, which record only the
    // kind of window shown, and then checks its own radio button.
    f.Form4->SetEthernetParamsButton->click();
    // The Ethernet dialog was run (the scripted dialogs do not see which one).
    ASSERT_EQ(dlg.shown.size(), 1);
    EXPECT_EQ(dlg.shown[0].kind, QStringLiteral("dialog"));
    EXPECT_TRUE(f.Form4->EthernetRequestModeRadioButton->isChecked());
    f.Form4->SetModbusParamsButton->click();
    ASSERT_EQ(dlg.shown.size(), 2);
    EXPECT_EQ(dlg.shown[1].kind, QStringLiteral("dialog"));
    EXPECT_TRUE(f.Form4->ModbusRequestModeRadioButton->isChecked());
    // Checking Modbus unchecked Ethernet, so the two radio buttons exclude each other.
    EXPECT_FALSE(f.Form4->EthernetRequestModeRadioButton->isChecked());
}

// The start-window cycle for each result of the start window and each preset of the link.
TEST_F(MainFormTest, StartWindowCycleActsOnTheChosenMode)
{
    // One row per run: the preset written to the ini file, the start window's answer, and the
    // state expected after the cycle.
    struct Case {
        int storedPreset;  // DeviceRequestInterfaceType in the file
        int result;        // of the start window
        int mode;          // ProgramMode afterwards
        bool eth, rs, db;  // interface flags afterwards
        int surveys, loads;
        bool closed;
    };
    // With answer 6 the mode is 1 and the preset picks the flag: 0 gives Ethernet, 1 gives RS485,
    // 2 gives the database, with one survey. Answer 7 gives mode 2 with one survey and one load.
    // Answer 2 leaves mode 1, runs nothing and closes the engine.
    const Case cases[] = {
        {0, 6, 1, true, false, false, 1, 0, false},
        {1, 6, 1, false, true, false, 1, 0, false},
        {2, 6, 1, false, false, true, 1, 0, false},
        {1, 7, 2, true, false, false, 1, 1, false},  // file mode keeps the stored interface flags
        {0, 2, 1, true, false, false, 0, 0, true},
    };
    for (const Case &c : cases) {
        // The ini file is written before make(), so the newly built window reads this row's
        // preset.
        writeIni(
            QStringLiteral("[Object Parameters]\r\nDeviceRequestInterfaceType=%1\r\n").arg(c.storedPreset));
        // The answers and shown windows left by the previous row are dropped.
        dlg.clear();
        FrameProbe &f = make();
        f.FormShow();
        // Zeroed after FormShow, so only the resets made by the cycle are counted.
        f.databaseResets = 0;
        // A tree item, a red status, and a checked and enabled continuous-repeat box are set up
        // first, so the checks below show that the cycle clears each of them.
        f.TreeView1->addTopLevelItem(new QTreeWidgetItem(QStringList {QStringLiteral("Подстанция 1")}));
        f.setStatus(QStringLiteral("старый текст"), true);
        f.Form3->ProgContinuousRepeat->setEnabled(true);
        f.Form3->ProgContinuousRepeat->setChecked(true);
        // The one queued answer is what the start window returns.
        dlg.dialogAnswers.enqueue(c.result);
        f.ChooseProgramModeMenuClick();

        EXPECT_EQ(f.state.ProgramMode, c.mode) << c.result;
        EXPECT_EQ(f.state.UseEthernet, c.eth) << c.storedPreset << "/" << c.result;
        EXPECT_EQ(f.state.UseRS485, c.rs) << c.storedPreset << "/" << c.result;
        EXPECT_EQ(f.state.UseDatabase, c.db) << c.storedPreset << "/" << c.result;
        EXPECT_EQ(f.surveys, c.surveys);
        EXPECT_EQ(f.loads, c.loads);
        EXPECT_EQ(f.engine().isClosing(), c.closed);
        // At least one database reset happens for every answer, exit included.
        EXPECT_GE(f.databaseResets, 1);
        EXPECT_EQ(f.TreeView1->topLevelItemCount(), 0);
        EXPECT_TRUE(f.statusText().isEmpty());
        EXPECT_FALSE(f.statusIsRed());
        EXPECT_FALSE(
            f.Form3->ProgContinuousRepeat->isChecked() || f.Form3->ProgContinuousRepeat->isEnabled());
        EXPECT_FALSE(f.state.settings.isMainWindowContinuousRepeatChecked);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("ORB_KTZRPN"));
        // Closing the window and dropping the form lets the next row's make() build a fresh window
        // that reads the new ini file.
        f.close();
        form.reset();
    }
}

TEST_F(MainFormTest, ALoaderThatAsksForTheStartWindowAgainGetsIt)
{
    FrameProbe &f = make();
    // The loader sets ProgramMode to 3, which the cycle treats as a request to show the start
    // window again.
    f.onLoad = [&] { f.state.ProgramMode = 3; };  // a cancelled load
    f.FormShow();
    // The first answer, 7, runs the loader, which asks again. The second answer, 6, picks device
    // mode, so the mode ends at 1 with one survey and both answers used up.
    dlg.dialogAnswers.enqueue(7);
    dlg.dialogAnswers.enqueue(6);
    f.ChooseProgramModeMenuClick();
    EXPECT_EQ(f.state.ProgramMode, 1);
    EXPECT_EQ(f.surveys, 1);
    EXPECT_TRUE(dlg.dialogAnswers.isEmpty());
}

TEST_F(MainFormTest, StartWindowAfterASurveyStopsTheRunningExchangeFirst)
{
    // Protocol writing is on and the log file starts empty, so the abort note can be found in it.
    writeIni(QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"));
    writeCp1251(pathOf("logfile.txt"), QString());
    FrameProbe &f = make();
    f.FormShow();
    f.state.DeviceCount = 1;
    f.state.SelectedDeviceIndex = 1;
    f.state.DeviceTable[1].Address = 5;
    // The serial link is marked busy, as during a running exchange.
    LinkBusyFlags::set(f.engine(), BusyLinks::Serial, true);
    dlg.dialogAnswers.enqueue(2);
    f.ChooseProgramModeMenuClick();
    // Before showing the start window the cycle stops the exchange: it writes the abort note, sets
    // the current address from the selected device's Address (5) and stops Timer2.
    EXPECT_TRUE(logText().contains(QStringLiteral("было прервано пользователем.")));
    EXPECT_EQ(f.state.CurrentDeviceAddress, 5);
    EXPECT_FALSE(f.Timer2->isActive());
}

TEST_F(MainFormTest, ModalWindowsHoldBothBusyFlagsAndRestoreThem)
{
    // Wraps the scripted dialogs and records both busy flags at the moment each message box or
    // dialog runs.
    struct Recording : ScriptedDialogs {
        RequestEngine *engine = nullptr;
        QList<std::pair<bool, bool>> flags;
        DialogButton message(
            const QString &c, const QString &t, DialogIcon i, const QList<DialogButton> &b) override
        {
            flags.append({engine->serialLinkBusy(), engine->socketLinkBusy()});
            return ScriptedDialogs::message(c, t, i, b);
        }
        int execDialog(QDialog *d) override
        {
            flags.append({engine->serialLinkBusy(), engine->socketLinkBusy()});
            return ScriptedDialogs::execDialog(d);
        }
    } rec;
    FrameProbe &f = make();
    rec.engine = &f.engine();
    setDialogs(&rec);
    // Serial free and socket busy beforehand, so the check at the end shows each flag goes back to
    // its own earlier value.
    LinkBusyFlags::set(f.engine(), BusyLinks::Serial, false);
    LinkBusyFlags::set(f.engine(), BusyLinks::Socket, true);
    f.showMessage(QStringLiteral("Информация"), QStringLiteral("текст"), DialogIcon::Information);
    f.AboutInfoMenuClick();
    f.ComParamsMenuClick();
    setDialogs(&dlg);
    // One record each for the message, the about dialog and the COM port dialog.
    ASSERT_EQ(rec.flags.size(), 3);
    // Both links are held busy while any modal window is open.
    for (const auto &p : rec.flags) EXPECT_TRUE(p.first && p.second);
    EXPECT_FALSE(f.engine().serialLinkBusy());
    EXPECT_TRUE(f.engine().socketLinkBusy());
}

TEST_F(MainFormTest, WindowHasItsPagesMenusAndWindowsInOrder)
{
    FrameProbe &f = make();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("ORB_KTZRPN"));
    const char *captions[] = {"Главное окно", "Журнал измерений", "Журнал переключений", "Журнал событий",
        "Осциллограммы", "БД измерений", "БД переключений", "БД событий", "БД осциллограмм",
        "Конфигурирование", "Протокол", "Протокол черновой", "Протокол черновой-2"};
    // The pages, then the disabled end tab that keeps the scroll range true.
    ASSERT_EQ(f.PageControl->count(), kMainPageCount + 1);
    EXPECT_FALSE(f.PageControl->isTabEnabled(kMainPageCount));
    for (int i = 0; i < kMainPageCount; ++i) {
        EXPECT_EQ(f.PageControl->tabText(i), QString::fromUtf8(captions[i]));
        // At construction only the Log page's tab is shown.
        EXPECT_EQ(f.PageControl->isTabVisible(i), i == static_cast<int>(MainPage::Log)) << captions[i];
    }
    EXPECT_EQ(f.MenuItemQuestioning->text(), QStringLiteral("Обновить список            |"));
    QStringList file;
    // Separators are recorded as "-", so their positions are compared too.
    for (QAction *a : f.FileMenu->actions()) file << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(file,
        (QStringList {"Вызов главного меню", "Сохранить данные текущего устройства в файл",
            "Загрузить данные устройства из файла", "-", "Сохранить конфигурацию текущего устройства в файл",
            "Загрузить конфигурацию из файла в текущее устройство", "-", "Экспорт БД измерений",
            "Экспорт БД переключений", "Экспорт БД событий", "-", "Выход"}));
    QStringList service;
    for (QAction *a : f.ServiceMenu->actions()) service << a->text();
    EXPECT_EQ(service,
        (QStringList {"Настройки COM-порта", "Настройки Ethernet", "Параметры программы",
            "Сервисные функции КТЗ-РПН"}));
    EXPECT_EQ(f.HelpMenu->actions().value(0)->text(), QStringLiteral("О программе"));
    // Hidden by HideMenu until a device is chosen.
    for (QAction *a : {f.ChooseProgramModeMenu, f.SaveDataToMDBMenu, f.LoadDataFromMDBMenu,
             f.SaveConfigToFileMenu, f.LoadConfigFromFileMenu, f.ExportArchiveMenu, f.ExportEventsMenu,
             f.ExportSwitchMenu, f.KTZRPNServiceFunctionsMenu})
        EXPECT_FALSE(a->isVisible() || a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(f.ExitMenu->isVisible() && f.ExitMenu->isEnabled());

    // Windows created at start, in their order, as children of the application's windows.
    const QStringList order = {"Form2", "Form3", "Form8", "Form9", "Form10", "Form11", "Form12", "Form13",
        "Form14", "Form7", "Form4", "Form5"};
    QStringList created;
    for (QObject *o : f.children())
        if (o->objectName().startsWith(QLatin1String("Form"))) created << o->objectName();
    // Form7 and Form8 are created but have no parent, so they are missing from the children list;
    // the others appear in creation order.
    QStringList expectedChildren = order;
    expectedChildren.removeAll("Form7");
    expectedChildren.removeAll("Form8");
    EXPECT_EQ(created, expectedChildren);
    EXPECT_EQ(f.Form7->parent(), nullptr);  // no disabled parent for the progress windows
    EXPECT_EQ(f.Form8->parent(), nullptr);
    // Intervals in milliseconds: 1000 for Timer1, 300 for the alarm signaling timer.
    EXPECT_EQ(f.Timer1->interval(), 1000);
    EXPECT_EQ(f.TimerAlarmSignaling->interval(), 300);
}

TEST_F(MainFormTest, StatusBarIsRedForFailuresOnly)
{
    FrameProbe &f = make();
    // The second argument picks the failure style: true paints the bar's window color red, false
    // does not.
    f.setStatus(QStringLiteral("Прервана команда"), true);
    EXPECT_EQ(f.StatusBar1->palette().color(QPalette::Window), QColor(Qt::red));
    f.setStatus(QStringLiteral("Закончено"), false);
    EXPECT_NE(f.StatusBar1->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(f.statusText(), QStringLiteral("Закончено"));
}
}  // namespace
