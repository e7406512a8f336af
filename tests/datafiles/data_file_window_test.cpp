// Device data files on the main window: saving the device selected over loopback TCP (with
// another device in the database, with a cancel, with the device falling silent, onto an
// open database), and loading a file through the menu, good or not.
#include "common/clock.h"
#include "database/device_data_file.h"
#include "database/device_tables.h"
#include "datafiles/data_file_controller.h"
#include "oscillograms/oscillograms_controller.h"
#include "tests/devices/selection_fixture.h"

#include <QCryptographicHash>
#include <QPushButton>

namespace {

// The serial the simulator reports: it names the device's tables, as in ktzrpnrecsarchive12255440,
// and appears in the save dialog's suggested file name.
constexpr quint32 kSerial = 12255440;
// Journal sizes the simulator is started with; the saved file's checks expect 12 rows in the
// measurement archive (recsarchive), 10 in the events archive and 6 in the switches archive.
const QString kJournals = QStringLiteral(R"("journals": {"measurements": 12, "events": 10, "switches": 6})");
// Opening of every save result message; savedMessage adds the quoted path and the ending.
const QString kSaveBefore = u("Сохранение данных устройства КТЗ-РПН в файл   \"");

// A file that cannot be opened hashes to an empty array, so before-and-after comparisons of a file
// that does not exist still match.
QByteArray hashOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// Configuration rows of a serial number in both tables, and the device's tables.
QStringList deviceRows(quint32 serial)
{
    // The same record number 1 is used in both tables; the serial is substituted into each
    // statement with arg.
    return {u("INSERT INTO ktzvkdeviceconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber, "
              "VIVEDModbusDeviceAddress, VIVEDDeviceType, VIVEDDeviceProgramVersion) VALUES (1, %1, 1, 9, "
              "'1.04')")
                .arg(serial),
        u("INSERT INTO ktzvkcontrolconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber) VALUES (1, %1)")
            .arg(serial)};
}

// Tests share the simulator child, a clock pinned to 5 March 2011 10:00, and the request window
// labels gathered by watchLabels.
class DataFileWindow : public SelectionTest
{
protected:
    // The device at 127.0.0.40 found and selected; its journals are stored by then.
    TForm1 &selectDevice()
    {
        // The free port is picked on the first call only and kept for any later call in the same
        // test.
        if (port == 0) port = SilentHosts::freePort();
        EXPECT_TRUE(startSim(sim,
            QStringLiteral(R"({"serial": %1, "tcp": "%2", "config": {"modbus_address": 11}, %3})")
                .arg(kSerial)
                .arg(tcp(40), kJournals)));
        TForm1 &f = prepare(0, u("1-39,41-254"));
        // The pinned date is what makes the suggested file name end in 5-3-2011.
        f.setClock(&clock);
        f.dataFiles->setDisplayPauses(false);
        f.oscillograms->setDisplayPauses(false);
        survey();
        EXPECT_EQ(f.state.SelectedDeviceIndex, 1);
        // Dialogs and messages from the survey are dropped, so each test sees only those of its
        // own actions.
        dlg.clear();
        return f;
    }
    // Label1 of the request window as it changes.
    void watchLabels()
    {
        // The timer is parented to the form and goes with it. Every millisecond it records Label1
        // only while the request window is visible and only when the text differs from the last
        // entry, so labels holds successive distinct texts. A step that ends within a tick can be
        // missed.
        auto *t = new QTimer(form.get());
        t->setInterval(1);
        QObject::connect(t, &QTimer::timeout, form.get(), [this] {
            const QString l = form->Form7->Label1->text();
            if (form->Form7->isVisible() && (labels.isEmpty() || labels.last() != l)) labels << l;
        });
        t->start();
    }
    QString savedMessage(const QString &path, const char *after) const
    {
        // Example: path /t/a.arp with the success ending gives the prefix, then "/t/a.arp", three
        // spaces, then the ending.
        return kSaveBefore + path + u("\"   ") + u(after);
    }
    // A file made from a working database of `sql` in a directory of its own.
    QString makeFile(const QString &name, const QStringList &sql)
    {
        // The working database is built in a subfolder named after the file plus ".d". Its file is
        // then renamed to the wanted name, so the result has the fixed tables plus whatever `sql`
        // adds.
        const QString sub = pathOf(name + u(".d"));
        QDir().mkpath(sub);
        DatabaseConnection maker;
        EXPECT_TRUE(maker.openWorking(sub).ok);
        // An empty list skips the transaction.
        EXPECT_TRUE(sql.isEmpty() || maker.executeInTransaction(sql)) << maker.lastError().toStdString();
        // The connection is closed before the database file is renamed.
        maker.close();
        const QString file = pathOf(name);
        EXPECT_TRUE(QFile::rename(DatabaseConnection::workingDatabasePath(sub), file));
        return file;
    }

    SimChild sim;
    PinnedClock clock {QDateTime(QDate(2011, 3, 5), QTime(10, 0))};
    QStringList labels;
};

// The device table for serial 99, with its configuration rows and one record, goes into the
// working database first, so that the saved file can be checked below to hold only the selected
// device's tables and none ending in 99.
TEST_F(DataFileWindow, SaveOverAnOldFileHoldsOnlyTheSelectedDevice)
{
    TForm1 &f = selectDevice();
    DatabaseConnection &db = *f.database();
    ASSERT_TRUE(ensureDeviceTables(db, 99).ok);
    ASSERT_TRUE(db.executeInTransaction(deviceRows(99) +
        QStringList {u("INSERT INTO ktzrpnrecsarchive99 (KTZRPNRecordNumber, KTZRPNRecordDateTime) VALUES "
                       "(1, 40000)")}));
    const QString path = pathOf(u("saved.arp"));
    // An existing file at the target makes the save show its overwrite warning, which is the first
    // expected message.
    writeCp1251(path, u("old"));
    dlg.fileAnswers.enqueue(path);
    watchLabels();
    f.dataFiles->KTZRPNSaveDataToMDBFileButtonClick();

    ASSERT_FALSE(dlg.shown.isEmpty());
    EXPECT_EQ(dlg.shown[0].kind, u("save"));
    // The save dialog leaves the question to the warning below: one question in all.
    EXPECT_EQ(dlg.shown[0].overwrite, OverwriteQuestion::ByCaller);
    EXPECT_EQ(dlg.shown[0].caption, u("Выбрать файл для сохранения данных устройства"));
    EXPECT_EQ(dlg.shown[0].text, f.state.ExeDirectory + u("/КТЗРПН_12255440_5-3-2011"));
    EXPECT_EQ(shownMessages(),
        (QStringList {u("Предупреждение: Файл с этим именем существует. Он будет записан заново!"),
            u("Информация: ") + savedMessage(path, "выполнено успешно.")}));
    // The labels of the steps that wait for the device long enough to be seen.
    // (The configuration steps' last label is followed by steps that do not wait: too brief to be seen.)
    const QStringList steps = {u("Идет сохранение данных журнала событий."),
        u("Идет сохранение данных журнала измерений."), u("Идет сохранение данных журнала переключений."),
        u("Идет сохранение данных осциллограмм."),
        u("Закончено сохранение данных из выбранного устройства в файл.")};
    // Each step is searched for after the position of the previous one, starting at -1. A step
    // that is missing or out of order gives -1 or an index not greater than `at`, which fails the
    // check. Using max keeps `at` from going back, so the following steps are still checked.
    int at = -1;
    for (const QString &s : steps) {
        const int next = labels.indexOf(s, at + 1);
        EXPECT_GT(next, at) << s.toStdString() << " in " << labels.join(" | ").toStdString();
        at = std::max(at, next);
    }
    // After the save, the form is expected back as before: polling running, window enabled, and
    // the connection on the working database, not the saved file.
    EXPECT_TRUE(f.Timer2->isActive());  // polling back as it was
    EXPECT_TRUE(f.isEnabled());
    EXPECT_TRUE(db.isWorkingDatabase());

    DatabaseConnection saved;
    ASSERT_TRUE(saved.openDataFile(path).ok);
    const DataFileCheck check = checkDeviceDataFile(saved);
    EXPECT_TRUE(check.valid) << check.error.toStdString();
    EXPECT_EQ(check.serialNumber, qint32(kSerial));
    for (const QString &t : saved.tableNames()) EXPECT_FALSE(t.endsWith(u("99"))) << t.toStdString();
    QSqlQuery q(saved.database());
    const struct {
        const char *table;
        int rows;
    } counts[] = {{"ktzrpnrecsarchive12255440", 12}, {"ktzrpneventsarchive12255440", 10},
        {"ktzrpnswitchrecsarchive12255440", 6}, {"ktzvkdeviceconfigparameters", 1},
        {"ktzvkcontrolconfigparameters", 1}};
    // These counts follow kJournals, plus the single configuration row that deviceRows-style
    // inserts give each configuration table.
    for (const auto &c : counts) {
        ASSERT_TRUE(q.exec(u("SELECT count(*) FROM ") + u(c.table)) && q.next());
        EXPECT_EQ(q.value(0).toInt(), c.rows) << c.table;
    }
}

// A cancel in the request window and a device that falls silent: the message says which,
// and no file is left.
TEST_F(DataFileWindow, AnInterruptedSaveLeavesNoFile)
{
    struct Case {
        const char *at;
        bool cancel;
        const char *after;
    };
    // The cancel is clicked once the measurement journal step shows. The simulator is made silent
    // at the events journal step.
    const Case cases[] = {
        {"Идет сохранение данных журнала измерений.", true,
            "было прервано пользователем. Файл не будет записан!"},
        {"Идет сохранение данных журнала событий.", false,
            "было прервано из-за ошибки связи с устройством. Файл не будет записан!"},
    };
    TForm1 &f = selectDevice();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at);
        const QString path = pathOf(u(c.cancel ? "cancelled.arp" : "silent.arp"));
        dlg.clear();
        dlg.fileAnswers.enqueue(path);
        atLabel1(u(c.at), [&] {
            if (c.cancel)
                f.Form7->CancelRequestButton->click();
            else
                sim.command(u("silent on"));
        });
        f.dataFiles->KTZRPNSaveDataToMDBFileButtonClick();
        EXPECT_TRUE(dlg.wasShown(u("Информация"), savedMessage(path, c.after)))
            << shownMessages().join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        // Nothing matching "*.arp.*" may remain beside the target either.
        EXPECT_EQ(QDir(dir.path()).entryList({u("*.arp.*")}, QDir::Files), QStringList());
        EXPECT_FALSE(f.Form7->isVisible());
        EXPECT_TRUE(f.isEnabled());
        // The simulator and the engine are set answering again, so the next case starts with a
        // responsive device.
        sim.command(u("silent off"));
        f.engine().setDeviceAnswering(true);
    }
}

TEST_F(DataFileWindow, NoSaveOntoTheWorkingDatabaseOrTheLoadedFile)
{
    // No simulator is started here: the device entry and the selection are set by hand.
    TForm1 &f = prepare(2);
    DeviceEntry &d = f.state.DeviceTable[1];
    d.DeviceTitle = u("7 (КТЗ-РПН)");
    d.SerialNumber = 7;
    f.state.SelectedDeviceIndex = 1;
    const QString working = f.database()->filePath();
    f.state.DeviceDataFilePath = makeFile(u("loaded.arp"), {});
    // Each target is the working database, its "-wal" file or the loaded data file. Each must be
    // refused with the "cannot be done" message and left byte for byte as it was.
    for (const QString &target : {working, working + u("-wal"), f.state.DeviceDataFilePath}) {
        SCOPED_TRACE(target.toStdString());
        const QByteArray before = hashOf(target);
        dlg.clear();
        dlg.fileAnswers.enqueue(target);
        f.dataFiles->KTZRPNSaveDataToMDBFileButtonClick();
        EXPECT_EQ(shownMessages(),
            QStringList {u("Информация: ") + savedMessage(target, "не может быть выполнено.")});
        EXPECT_EQ(hashOf(target), before);
    }
    EXPECT_TRUE(f.database()->isOpen() && f.database()->isWorkingDatabase());
}

TEST_F(DataFileWindow, ALoadedFileIsBrowsedAndNeverWritten)
{
    // The file holds the configuration rows, every journal table for kSerial, and three
    // measurement records numbered 1 to 3.
    QStringList sql = deviceRows(kSerial);
    const DeviceTableNames names = DeviceTableNames::forSerial(kSerial);
    for (Journal j : kAllJournals) sql << CreateSQLQuery(createMode(j), names.name(j));
    for (int i = 1; i <= 3; ++i)
        sql << u("INSERT INTO ktzrpnrecsarchive12255440 (KTZRPNRecordNumber, KTZRPNRecordDateTime) VALUES "
                 "(%1, %2)")
                   .arg(i)
                   .arg(40000 + i);
    const QString file = makeFile(u("x.arp"), sql);
    const QByteArray before = hashOf(file);

    // Ethernet settings: the file's devices are listed all the same, no address is probed.
    TForm1 &f = prepare(0);
    dlg.fileAnswers.enqueue(file);
    // The first load goes straight through the button handler and switches ProgramMode to 2.
    f.dataFiles->KTZRPNLoadDataFromMDBFileButtonClick();
    EXPECT_EQ(f.StatusBar1->text(),
        u("Выбранный файл   \"") + file + u("\"   действительно является файлом данных устройства КТЗ-РПН."));
    EXPECT_EQ(f.state.ProgramMode, 2);
    EXPECT_EQ(f.state.DeviceDataFilePath, file);

    dlg.clear();
    // onLoad is set to run the load button's handler, which takes the file answer queued next.
    probe().onLoad = [&f] { f.dataFiles->KTZRPNLoadDataFromMDBFileButtonClick(); };
    dlg.fileAnswers.enqueue(file);
    f.LoadDataFromMDBMenuClick();

    ASSERT_FALSE(dlg.shown.isEmpty());
    EXPECT_EQ(dlg.shown[0].kind, u("open"));
    EXPECT_EQ(dlg.shown[0].caption, u("Выбрать файл для загрузки сохраненных данных устройства КТЗ-РПН"));
    EXPECT_EQ(f.state.ProgramMode, 2);
    EXPECT_FALSE(f.database()->isWorkingDatabase());
    EXPECT_EQ(f.database()->filePath(), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(f.state.DeviceCount, 1);
    EXPECT_EQ(selection().mode(), SelectionMode::File);
    EXPECT_EQ(f.windowTitle(),
        u("ORB_KTZRPN. Текущее устройство - 12255440 (КТЗ-РПН). Загружены данные из файла: x.arp"));
    // The three records inserted above give 3 here.
    EXPECT_EQ(editText("KTZRPNNumOfSelectedArchiveRecsEdit"), u("3"));
    EXPECT_FALSE(startWindowShown());
    // The delete must fail on the loaded file, and the hash check confirms the file bytes did not
    // change.
    EXPECT_FALSE(f.database()->execute(u("DELETE FROM ktzrpnrecsarchive12255440")));
    EXPECT_EQ(hashOf(file), before);
}

// Files that are not a device's data: the message, the working database again and the start
// window (a cancelled choice goes there too, silently).
TEST_F(DataFileWindow, AFileThatIsNotOneBringsBackTheStartWindow)
{
    struct Case {
        const char *what;
        std::function<QString()> make;
        const char *before;  // null: no message
    };
    // The trigger and view cases are refused for their format. The two-device case, with
    // configuration for the first device only, is refused for its content and gets the other
    // message.
    const Case cases[] = {
        {"text file named x.arp",
            [this] {
                writeCp1251(pathOf(u("text.arp")), u("это не база данных\r\n"));
                return pathOf(u("text.arp"));
            },
            "Формат выбранного файла"},
        {"trigger",
            [this] {
                return makeFile(u("trigger.arp"),
                    deviceRows(5) +
                        QStringList {u("CREATE TABLE ktzrpnrecsarchive5 (a)"),
                            u("CREATE TRIGGER tr AFTER INSERT ON ktzrpnrecsarchive5 BEGIN "
                              "DELETE FROM ktzvkeventcodes; END")});
            },
            "Формат выбранного файла"},
        {"view",
            [this] { return makeFile(u("view.arp"), {u("CREATE VIEW ktzrpnrecsarchive6 AS SELECT 1")}); },
            "Формат выбранного файла"},
        {"two devices, configuration of the first only",
            [this] {
                QStringList sql = deviceRows(12255420);
                for (quint32 serial : {12255420u, 777u}) {
                    const DeviceTableNames n = DeviceTableNames::forSerial(serial);
                    for (Journal j : kRecordJournals) sql << CreateSQLQuery(createMode(j), n.name(j));
                }
                return makeFile(u("two.arp"), sql);
            },
            "Содержание выбранного файла"},
        {"cancelled", [] { return QString(); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = c.make();
        // Each case gets a fresh form with two device entries; the form is reset and the dialogs
        // cleared at the end of the case.
        TForm1 &f = prepare(2);
        probe().onLoad = [&f] { f.dataFiles->KTZRPNLoadDataFromMDBFileButtonClick(); };
        if (!file.isEmpty()) dlg.fileAnswers.enqueue(file);
        f.LoadDataFromMDBMenuClick();
        EXPECT_EQ(shownMessages(),
            c.before ? QStringList {u("Информация: ") + u(c.before) + u("   \"") + file +
                           u("\"   не соответствует файлу данных устройства КТЗ-РПН.")}
                     : QStringList());
        EXPECT_TRUE(startWindowShown());
        EXPECT_TRUE(f.database()->isOpen() && f.database()->isWorkingDatabase());
        form.reset();
        dlg.clear();
    }
}

}  // namespace
