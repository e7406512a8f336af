// The main window working without a link, from the database or from a loaded data file: a
// database page chosen by the user shows all records of its active sub-page, whatever was
// selected there before; a device selection fills both configuration editors from the stored
// rows, with the drive pages the stored number of drives asks for. On the working file and
// on the server.
#include "browsing/browse_grid_model.h"
#include "browsing/browsing_controller.h"
#include "common/datetime_days.h"
#include "config/configuration_controller.h"
#include "config/configuration_pages.h"
#include "database/device_tables.h"
#include "datafiles/data_file_controller.h"
#include "tests/devices/selection_fixture.h"
#include "tests/support/db_backends.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>

namespace {

constexpr quint32 kSerial = 12255450;

double day(int d)
{
    return DateTimeDays::encode(2026, 11, d, 12, 0, 0, 0);
}

// One stored row of a journal on day `d` of November 2026.
QString journalRow(Journal j, int number, int d)
{
    const DeviceTableNames names = DeviceTableNames::forSerial(kSerial);
    const char *columns = j == Journal::Events ? "KTZRPNRecordEventNumber, KTZRPNRecordEventDateTime"
        : j == Journal::Switchings             ? "KTZRPNSwitchRecordNumber, KTZRPNSwitchRecordDateTime"
                                               : "KTZRPNRecordNumber, KTZRPNRecordDateTime";
    return u("INSERT INTO %1 (%2) VALUES (%3, %4)")
        .arg(names.name(j), u(columns))
        .arg(number)
        .arg(day(d), 0, 'f', 6);
}

// The configuration rows as the survey stores them; without the control row when asked.
QStringList configurationRows(bool controlRow)
{
    QStringList sql {
        u("INSERT INTO ktzvkdeviceconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber, "
          "VIVEDModbusDeviceAddress, VIVEDDeviceType, VIVEDDeviceProgramVersion, KTZVKRS485Speed, "
          "VIVEDEthernetIPAddressByte0, VIVEDEthernetPortNumber, VIVEDDeviceProgramVersionName) "
          "VALUES (1, %1, 7, 9, '1.04', 19200, 10, 502, 'ВП-2')")
            .arg(kSerial)};
    if (controlRow)
        sql << u("INSERT INTO ktzvkcontrolconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber, "
                 "KTZRPNDrivesNumber, KTZRPNOtpNumber0, KTZRPNOtpNumber1, KTZRPNMaxSwitchTime1) "
                 "VALUES (1, %1, 2, 19, 17, 12)")
                   .arg(kSerial);
    return sql;
}

class DatabaseModeWindow : public SelectionTest, public ::testing::WithParamInterface<DbBackend>
{
protected:
    void SetUp() override
    {
        SelectionTest::SetUp();
        ASSERT_TRUE(newWorkingDatabase(GetParam(), &databaseUrl));
    }
    // The window in database mode with the device's tables, rows and configuration; the
    // survey finds the one device and selects it.
    TForm1 &selectFromDatabase(const QStringList &rows, bool controlRow = true)
    {
        TForm1 &f = prepare(2);
        f.state.ProgramMode = 1;
        DatabaseConnection &db = *f.database();
        EXPECT_EQ(db.isServer(), !databaseUrl.isEmpty());
        EXPECT_TRUE(ensureDeviceTables(db, DeviceTableNames::forSerial(kSerial)).ok);
        const QStringList earlier {
            u("DELETE FROM ktzvkdeviceconfigparameters"), u("DELETE FROM ktzvkcontrolconfigparameters")};
        EXPECT_TRUE(db.executeInTransaction(earlier + configurationRows(controlRow) + rows))
            << db.lastError().toStdString();
        survey();
        EXPECT_EQ(f.state.SelectedDeviceIndex, 1);
        return f;
    }
    // A data file of the device, loaded through the menu; its one device is selected.
    TForm1 &selectFromFile()
    {
        const QString sub = pathOf(u("file.d"));
        QDir().mkpath(sub);
        {
            DatabaseConnection maker;
            EXPECT_TRUE(maker.openWorking(sub).ok);
            EXPECT_TRUE(ensureDeviceTables(maker, DeviceTableNames::forSerial(kSerial)).ok);
            EXPECT_TRUE(maker.executeInTransaction(configurationRows(true)));
            maker.close();
        }
        const QString file = pathOf(u("device.arp"));
        EXPECT_TRUE(QFile::rename(DatabaseConnection::workingDatabasePath(sub), file));
        TForm1 &f = prepare(2);
        probe().onLoad = [&f] { f.dataFiles->KTZRPNLoadDataFromMDBFileButtonClick(); };
        dlg.fileAnswers.enqueue(file);
        f.LoadDataFromMDBMenuClick();
        EXPECT_EQ(selection().mode(), SelectionMode::File);
        EXPECT_EQ(f.state.SelectedDeviceIndex, 1);
        return f;
    }
    template<typename W>
    W *find(const char *name)
    {
        W *w = form->findChild<W *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString comboText(const char *name) { return find<QComboBox>(name)->currentText(); }
};

struct PageCase {
    MainPage page;
    Journal journal;
    const char *period, *start, *end, *intervalButton, *count, *endStatus;
};
const PageCase kPages[] = {
    {MainPage::ArchiveDB, Journal::Measurements, "KTZRPNRecordDateChoosingComboBox",
        "KTZRPNDateTimePickerStart", "KTZRPNDateTimePickerEnd", "KTZRPNChooseRecsByDateButton",
        "KTZRPNNumOfSelectedArchiveRecsEdit", "Закончена выборка всех записей из БД измерений КТЗ-РПН."},
    {MainPage::SwitchDB, Journal::Switchings, "KTZRPNSwitchRecordDateChoosingComboBox",
        "KTZRPNSwitchDateTimePickerStart", "KTZRPNSwitchDateTimePickerEnd",
        "KTZRPNSwitchChooseRecsByDateButton", "KTZRPNNumOfSelectedSwitchArchiveRecsEdit",
        "Закончена выборка всех записей из БД переключений КТЗ-РПН."},
    {MainPage::EventsDB, Journal::Events, "KTZRPNEventDateChoosingComboBox",
        "KTZRPNDateTimePickerStartForEvent", "KTZRPNDateTimePickerEndForEvent",
        "KTZRPNChooseEventsRecsByDateButton", "KTZRPNNumOfSelectedEventsRecsEdit",
        "Закончена выборка всех записей из БД событий устройства КТЗ-РПН."},
};

// A page left with an interval that holds nothing, a record added meanwhile: choosing the page
// again shows every record, the period "За все время" spanning them, the all-records group bold.
TEST_P(DatabaseModeWindow, ChoosingADatabasePageShowsAllItsRecords)
{
    QStringList rows;
    for (Journal j : {Journal::Measurements, Journal::Switchings, Journal::Events})
        rows << journalRow(j, 1, 3) << journalRow(j, 2, 5);
    TForm1 &f = selectFromDatabase(rows);
    for (const PageCase &c : kPages) {
        SCOPED_TRACE(mainPageCaption(c.page).toStdString());
        f.PageControl->setCurrentIndex(int(c.page));
        auto *period = find<QComboBox>(c.period);
        period->setCurrentIndex(7);  // "Заданный интервал"
        find<QDateEdit>(c.start)->setDate(QDate(2026, 10, 1));
        find<QDateEdit>(c.end)->setDate(QDate(2026, 10, 2));
        find<QPushButton>(c.intervalButton)->click();
        ASSERT_EQ(editText(c.count), u("0"));
        f.PageControl->setCurrentIndex(int(MainPage::Configuration));
        ASSERT_TRUE(f.database()->execute(journalRow(c.journal, 3, 20)));

        f.PageControl->setCurrentIndex(int(c.page));
        EXPECT_EQ(period->currentIndex(), 6);
        EXPECT_EQ(find<QDateEdit>(c.start)->date(), QDate(2026, 11, 3));
        EXPECT_EQ(find<QDateEdit>(c.end)->date(), QDate(2026, 11, 20));
        EXPECT_EQ(editText(c.count), u("3"));
        EXPECT_EQ(f.browsing->view(c.journal).model->rowCount(), 3);
        EXPECT_TRUE(f.browsing->groupBold(c.journal, BrowsingController::Group::All));
        EXPECT_FALSE(f.browsing->groupBold(c.journal, BrowsingController::Group::Interval));
        EXPECT_EQ(f.statusText(), u(c.endStatus));
    }
    EXPECT_TRUE(shownMessages().isEmpty()) << shownMessages().join('\n').toStdString();
}

// With "Тренды" the active sub-page, choosing the page enters the trend: its period back to
// "За все время"; the grid of the other sub-page is left as it is.
TEST_P(DatabaseModeWindow, ChoosingADatabasePageOnItsTrendsEntersTheTrend)
{
    TForm1 &f = selectFromDatabase({journalRow(Journal::Measurements, 1, 3)});
    struct Case {
        MainPage page;
        const char *subPages, *trendPeriod, *count;
    };
    const Case cases[] = {
        {MainPage::ArchiveDB, "PageControl7", "KTZRPNDiagramRecordsChoosingComboBox",
            "KTZRPNNumOfSelectedArchiveRecsEdit"},
        {MainPage::SwitchDB, "PageControl1", "KTZRPNSwitchDiagramRecordsChoosingComboBox",
            "KTZRPNNumOfSelectedSwitchArchiveRecsEdit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subPages);
        f.PageControl->setCurrentIndex(int(c.page));
        find<QTabWidget>(c.subPages)->setCurrentIndex(1);
        auto *period = find<QComboBox>(c.trendPeriod);
        period->setCurrentIndex(7);
        f.PageControl->setCurrentIndex(int(MainPage::Configuration));
        find<QLineEdit>(c.count)->setText(u("unchanged"));

        f.PageControl->setCurrentIndex(int(c.page));
        EXPECT_EQ(period->currentIndex(), 6);
        EXPECT_EQ(editText(c.count), u("unchanged"));
    }
}

// Both editors show the stored rows after the selection, the drive pages as the stored
// number of drives says; a device without its control row gets the device row and one box.
TEST_P(DatabaseModeWindow, ASelectionFillsTheEditorsFromTheStoredRows)
{
    struct Case {
        const char *what;
        bool file, controlRow;
    };
    const Case cases[] = {{"database", false, true}, {"data file", true, true},
        {"database without the control row", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TForm1 &f = c.file ? selectFromFile() : selectFromDatabase({}, c.controlRow);
        EXPECT_EQ(comboText("KTZRPNModbusAddressComboBox"), u("7"));
        EXPECT_EQ(comboText("KTZRPNRS485SpeedComboBox"), u("19200"));
        EXPECT_EQ(editText("KTZRPNByte0IPAddressEdit"), u("10"));
        EXPECT_EQ(editText("KTZRPNEthernetPortEdit"), u("502"));
        EXPECT_EQ(editText("KTZRPNProgramVersionNameEdit"), u("ВП-2"));
        QTabWidget *drives = f.Configuration->pages()->drivePages();
        if (c.controlRow) {
            EXPECT_EQ(comboText("KTZRPNConfiguringDrivesNumberComboBox"), u("2"));
            EXPECT_EQ(editText("KTZRPNConfiguringOtpNumber0Edit"), u("19"));
            EXPECT_EQ(editText("KTZRPNConfiguringOtpNumber1Edit"), u("17"));
            EXPECT_EQ(editText("KTZRPNConfiguringMaxSwitchTime1Edit"), u("12"));
            EXPECT_TRUE(drives->isTabVisible(1));
            EXPECT_FALSE(drives->isTabVisible(2));
            EXPECT_TRUE(shownMessages().isEmpty()) << shownMessages().join('\n').toStdString();
        } else {
            EXPECT_EQ(shownMessages(),
                QStringList {
                    u("Отсутствие записи об этом устройстве: Нет записи об устройстве КТЗ-РПН с таким "
                      "серийным номером!")});
        }
        // A data file's editors stay locked with the stored values in them.
        EXPECT_EQ(find<QLineEdit>("KTZRPNConfiguringOtpNumber1Edit")->isReadOnly(), c.file);
        form.reset();
        dlg.clear();
    }
}

}  // namespace

KTZRPN_ON_BOTH_DATABASES(DatabaseModeWindow);
