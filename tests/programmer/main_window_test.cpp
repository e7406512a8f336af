// The programmer window under the offscreen platform: search, file choice, transfers.
#include "window_fixture.h"

#include "programmer/about_window.h"
#include "programmer/device_search.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

namespace {
// The caption of every error box the window shows.
const QString kError = "Ошибка Программатора";
// The message given for any click that arrives while a transfer is running.
const QString kBusy = "Предыдущий процесс записи/чтения еще не завершен!";
using Reply = SimulatedBootLoader::Reply;
}  // namespace

TEST_F(WindowTest, CreatedWithItsControlsAndSettings)
{
    writeIni("PaketDataLength=32\r\n");
    create();
    EXPECT_EQ(w->windowTitle(), "USB программатор");
    EXPECT_EQ(w->size(), QSize(715, 450));
    EXPECT_EQ(w->minimumSize(), QSize(709, 450));
    // With PaketDataLength=32 in the ini, the report size comes out as 36.
    EXPECT_EQ(w->Settings.ReportSize(), 36);
    struct Button {
        const char *name;
        const char *text;
        QRect geometry;
    };
    for (const Button &b : {Button {"Button4", "Прочитать настройки", {144, 272, 193, 25}},
             Button {"Button1", "Сохранить настройки", {344, 272, 193, 25}}}) {
        auto *button = control<QPushButton>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), QString(b.text));
        EXPECT_EQ(button->geometry(), b.geometry);
    }
    EXPECT_EQ(control<QPushButton>("Button2")->text(), "Обновить прошивку");
    EXPECT_EQ(control<QPushButton>("Button3")->text(), "...");
    EXPECT_EQ(control<QLabel>("Label2")->text(), "Файл прошивки:");
    EXPECT_TRUE(control<QLineEdit>("Edit1")->isReadOnly());
    EXPECT_EQ(control<QLineEdit>("Edit1")->width(), 521);
    EXPECT_EQ(control<QProgressBar>("CGauge1")->value(), 0);
    // No settings pages exist until a settings description has been read.
    EXPECT_EQ(control<QTabWidget>("PageControl1")->count(), 0);
    for (const char *t : {"Timer1", "Timer2", "Timer3", "Timer4", "Timer5"})
        EXPECT_FALSE(timer(t)->isActive()) << t;
    EXPECT_TRUE(w->FirmwareFileName.isEmpty());
    EXPECT_EQ(w->FoundDeviceIndex, -1);
}

TEST_F(WindowTest, SearchReportsEveryOutcome)
{
    writeIni("DeviceName=KTZ\r\nDeviceName4=Boot\r\n");
    struct Case {
        const char *what;
        bool fails;
        QStringList products;
        int found;
        QString message;     // empty: none, the settings read is scheduled
        QString details {};  // the box's details text
    };
    // Each case gives the simulated device list, the index the search must find, and the box that
    // must appear; a list that cannot be enumerated gives a box with no details.
    const Case cases[] = {
        {"device set unavailable", true, {}, -1, "PnPHandle"},
        {"no HID devices", false, {}, -1, "Не найдено подключенных модулей KTZ, Boot !", noDeviceHint()},
        {"no match", false, {"Keyboard", "My KTZ"}, -1, "Не найдено подключенных модулей KTZ, Boot !",
            noDeviceHint()},
        {"one match", false, {"Mouse", "KTZ-boot"}, 1, ""},
        {"two matches, the later wins", false, {"Boot A", "Mouse", "KTZ B"}, 2, ""},
    };
    create();
    for (const Case &c : cases) {
        dialogs.clear();
        sim.enumerateFails = c.fails;
        sim.devices.clear();
        for (int i = 0; i < c.products.size(); ++i)
            sim.devices << HidDeviceInfo {QString("/dev/hidraw%1").arg(i), c.products[i], 1, 2};
        // Set to 0 beforehand, so a failed search must reset the index to -1 itself.
        w->FoundDeviceIndex = 0;  // a search never keeps an earlier result
        w->N6Click();
        EXPECT_EQ(w->FoundDeviceIndex, c.found) << c.what;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << c.what;
            EXPECT_TRUE(timer("Timer5")->isActive()) << c.what;
            EXPECT_EQ(timer("Timer5")->interval(), 1000);
            // Stopped so that the scheduled settings read does not run into the next case.
            timer("Timer5")->stop();
        } else {
            // The box holds the message alone, whole; the advice is its details text.
            ASSERT_EQ(dialogs.shown.size(), 1) << c.what;
            EXPECT_EQ(dialogs.shown[0].caption, kError) << c.what;
            EXPECT_EQ(dialogs.shown[0].text, c.message) << c.what;
            EXPECT_EQ(dialogs.shown[0].details, c.details) << c.what;
            EXPECT_FALSE(timer("Timer5")->isActive()) << c.what;
        }
    }
}

TEST_F(WindowTest, ShowingTheWindowSearchesAndReadsTheSettings)
{
    // A single page with an empty name: the four marker bytes plus 58 zeros make the 62 bytes that
    // desc::page produces.
    sim.settingsDescription = QByteArray::fromHex("aa55aa55") + QByteArray(58, '\0');
    create();
    w->show();
    QTRY_COMPARE_WITH_TIMEOUT(control<QTabWidget>("PageControl1")->count(), 1, 5000);
    EXPECT_EQ(sim.settingsRequests(), 3);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(WindowTest, FirmwareWriteShowsProgressSucceedsAndReadsSettingsBack)
{
    createFound();
    const QString path = hexPath(130);
    chooseFile(path);
    EXPECT_EQ(w->FirmwareFileName, path);
    EXPECT_EQ(control<QLineEdit>("Edit1")->text(), path);

    QVector<int> gauge;
    bool offThread = false;
    QObject::connect(control<QProgressBar>("CGauge1"), &QProgressBar::valueChanged, [&](int v) {
        gauge << v;
        // Records whether any gauge change came from a thread other than the window's own.
        offThread |= QThread::currentThread() != w->thread();  // the worker never touches widgets
    });
    w->Button2Click();
    EXPECT_EQ(waitEnds(), QVector<TransferEnd> {TransferEnd::Complete});
    // Packet 0 goes first, then three data packets, one for each gauge step.
    EXPECT_EQ(sim.packetNumbers(), (QVector<int> {0, 1, 2, 3}));
    EXPECT_TRUE(shown("Успешное завершение прошивки", "Файл прошивки " + path + " успешно записан."));
    // Each value sits at or just above a third: 33.3 shows as 34 and 66.7 as 67.
    EXPECT_EQ(gauge, (QVector<int> {34, 67, 100}));
    EXPECT_FALSE(offThread);
    EXPECT_FALSE(w->transferRunning());
    EXPECT_TRUE(timer("Timer2")->isActive());
    EXPECT_TRUE(timer("Timer4")->isActive());
    EXPECT_EQ(timer("Timer4")->interval(), 200);
    // The gauge returns to 0 and the settings are read back.
    QTRY_COMPARE_WITH_TIMEOUT(control<QProgressBar>("CGauge1")->value(), 0, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(sim.settingsRequests(), 1, 2000);
}

TEST_F(WindowTest, SecondStartIsRefusedWhileATransferRuns)
{
    createFound();
    chooseFile(hexPath(130));
    // The reply delay keeps the first transfer running, so the clicks that follow meet the busy
    // check.
    sim.replyDelayMs = 100;
    w->Button2Click();
    ASSERT_TRUE(w->transferRunning());
    const QByteArray description = w->SettingsBuffer;
    w->Button2Click();
    w->Button4Click();
    w->Button1Click();
    // The write, read and save buttons each give the busy box once, and none of them changes the
    // settings modes or the buffer.
    EXPECT_EQ(dialogs.count(kBusy), 3);
    EXPECT_TRUE(shown(kError, kBusy));
    EXPECT_FALSE(w->SettingsReadMode);
    EXPECT_FALSE(w->SettingsWriteMode);
    EXPECT_EQ(w->SettingsBuffer, description);
    EXPECT_EQ(waitEnds(), QVector<TransferEnd> {TransferEnd::Complete});
    // A single open and an unchanged packet sequence show that the refused clicks started nothing.
    EXPECT_EQ(sim.opens(), 1);
    EXPECT_EQ(sim.packetNumbers(), (QVector<int> {0, 1, 2, 3}));
}

TEST_F(WindowTest, TransferStartRefusals)
{
    create();
    w->Button2Click();
    EXPECT_TRUE(shown(kError, "Не выбран файл прошивки!"));

    // A bad file is reported and forgotten; the field keeps the path.
    QFile bad(home.filePath("bad.hex"));
    bad.open(QIODevice::WriteOnly);
    bad.write(":0400000001020304F1\n:00000001FF\n");
    bad.close();
    chooseFile(bad.fileName());
    EXPECT_TRUE(shown(kError, "Ошибка контрольной суммы в строке: 0"));
    EXPECT_TRUE(w->FirmwareFileName.isEmpty());
    EXPECT_EQ(control<QLineEdit>("Edit1")->text(), bad.fileName());

    // No device found, or a device that will not open.
    chooseFile(hexPath(10));
    dialogs.clear();
    // No search has run yet, so starting the write gives the same box as a device that will not
    // open.
    w->Button2Click();
    EXPECT_TRUE(shown(kError, "Не открывается устройство USB для записи!"));
    w->N6Click();
    // The search schedules a settings read, which is stopped here so that StartSettingsRead is the
    // only attempt.
    timer("Timer5")->stop();
    sim.openFails = true;
    dialogs.clear();
    w->StartSettingsRead();
    EXPECT_TRUE(shown(kError, "Не открывается устройство USB для записи!"));
    // The refused settings read leaves no mode behind for the firmware button.
    EXPECT_FALSE(w->SettingsReadMode);
    EXPECT_FALSE(w->transferRunning());

    // A file that went bad since it was chosen is reloaded, reported and forgotten.
    sim.openFails = false;
    QFile f(w->FirmwareFileName);
    f.open(QIODevice::WriteOnly);
    // The chosen file is overwritten with a record that has no checksum. The click reloads the
    // file before opening the device, so sim.opens() stays at 0.
    f.write(":0400000001020304\n");
    f.close();
    dialogs.clear();
    w->Button2Click();
    EXPECT_TRUE(shown(kError, "Ошибка контрольной суммы в строке: 0"));
    EXPECT_TRUE(w->FirmwareFileName.isEmpty());
    EXPECT_EQ(sim.opens(), 0);
}

TEST_F(WindowTest, ResetExpectedRestartsTheWriteAfterThePause)
{
    writeIni("PauseBeforeSecondWriteLength=50\r\n");
    createFound();
    chooseFile(hexPath(130));
    // The reply arranged here ends the first pass after packet 2 with ResetExpected. After the
    // configured pause, a second open sends the whole sequence again from packet 0.
    sim.on(2, 1, {{2, 4, {}}});
    w->Button2Click();
    EXPECT_EQ(waitEnds(2), (QVector<TransferEnd> {TransferEnd::ResetExpected, TransferEnd::Complete}));
    EXPECT_TRUE(shown(
        "Перезапуск прошивки", "Ожидается сброс устройства. Для перезапуска нужно нажать кнопку ОК в окне."));
    EXPECT_EQ(sim.packetNumbers(), (QVector<int> {0, 1, 2, 0, 1, 2, 3}));
    EXPECT_EQ(sim.opens(), 2);
}

TEST_F(WindowTest, FailedTransfersAreReported)
{
    struct Case {
        const char *what;
        QByteArray ini;
        std::function<void(SimulatedBootLoader &)> setUp;
        QString text;
    };
    // The limit on consecutive time-outs is 100 unless MaxNumberOfSerialEvents sets it, and the
    // message states the number reached.
    const Case cases[] = {
        {"time-outs", "", [](SimulatedBootLoader &s) { s.silent = true; },
            "Произошла ошибка - сработало 100 таймаутов подряд. Следует попробовать выполнить прошивку "
            "позже."},
        {"time-out limit from the settings", "MaxNumberOfSerialEvents=7\r\n",
            [](SimulatedBootLoader &s) { s.silent = true; },
            "Произошла ошибка - сработало 7 таймаутов подряд. Следует попробовать выполнить прошивку позже."},
        {"FLASH error", "",
            [](SimulatedBootLoader &s) {
                s.on(1, 1, {{1, 100, {}}});
            },
            "Произошла ошибка FLASH-памяти контроллера. Следует повторить прошивку через несколько секунд."},
        {"first write", "", [](SimulatedBootLoader &s) { s.failWriteNumber = 0; },
            "Ошибка записи первого пакета"},
        {"later write", "", [](SimulatedBootLoader &s) { s.failWriteNumber = 2; }, "Ошибка записи пакета"},
    };
    for (const Case &c : cases) {
        SimulatedBootLoader fresh;
        writeIni(c.ini);
        // Each case gets its own simulator and window, because setUp changes the simulator and the
        // ini is written again. A 1 ms read timeout lets the silent cases reach their limit
        // quickly.
        w = std::make_unique<BurnixMainWindow>(fresh, home.path());
        w->setReadTimeoutMs(1);
        w->N6Click();
        timer("Timer5")->stop();
        chooseFile(hexPath(130));
        c.setUp(fresh);
        dialogs.clear();
        w->Button2Click();
        EXPECT_EQ(waitEnds().size(), 1) << c.what;
        EXPECT_TRUE(shown(kError, c.text)) << c.what;
        EXPECT_EQ(dialogs.shown.size(), 1) << c.what;
        EXPECT_FALSE(w->transferRunning()) << c.what;
        EXPECT_FALSE(fresh.isOpen()) << c.what;
        // Unlike a successful write, a failure ends once, shows exactly one box, leaves the device
        // closed and does not start Timer4.
        EXPECT_FALSE(timer("Timer4")->isActive()) << c.what;
        // The window is destroyed while fresh, the simulator it was built with, still exists.
        w.reset();
    }
}

TEST_F(WindowTest, ClosingStopsARunningTransfer)
{
    // The worker stops at its next step, so a close waits at most the read under way; a worker
    // left running would read the silent device until its time-out limit before the join.
    createFound(300);
    chooseFile(hexPath(130));
    sim.silent = true;
    w->Button2Click();
    ASSERT_TRUE(w->transferRunning());
    const int readsBefore = sim.reads();
    w->close();
    // Closing the window must end the worker after at most the one read already in progress.
    EXPECT_LE(sim.reads(), readsBefore + 1) << "no read after the one under way";
    EXPECT_FALSE(w->transferRunning());
    EXPECT_FALSE(sim.isOpen());
}

TEST_F(WindowTest, AboutWindow)
{
    create();
    w->aboutClick();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, "dialog");
    auto *about = w->findChild<AboutWindow *>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "О программе");
    QStringList lines;
    for (auto *l : about->findChildren<QLabel *>()) {
        lines << l->text();
        EXPECT_TRUE(l->font().bold());
    }
    // The three bold labels appear in this order, and the only button reads OK in Cyrillic
    // letters.
    EXPECT_EQ(lines,
        (QStringList {"Burnix - программатор для обновления ", "прошивки и конфигурации", "Версия 1.0."}));
    auto *ok = about->findChild<QPushButton *>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "ОК");
}
