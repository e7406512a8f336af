// The two trend sub-pages on a stand-in main window with a real working database (a file, or
// the server): what a device selection does to them.
#include "browsing/trends_controller.h"
#include "charts/line_chart.h"
#include "common/scripted_dialogs.h"
#include "modbus/request_engine.h"
#include "tests/browsing/browse_fixture.h"
#include "tests/config/config_workbench.h"
#include "tests/support/db_backends.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>

using namespace browsetest;

namespace {

// Each test opens a working database in a temporary directory, creates the tables of two devices,
// and builds a TrendsController on the workbench's main window.
class TrendsControllerTest : public ::testing::TestWithParam<DbBackend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString url;
        // The backend comes from the test parameter; url receives the address that the workbench
        // then opens.
        ASSERT_TRUE(newWorkingDatabase(GetParam(), &url));
        ASSERT_TRUE(wb.openDatabase(dir.path(), url));
        // Both devices' tables exist before the controller is built, so either device can be
        // selected later.
        for (const DeviceTableNames &n : {first, second})
            ASSERT_TRUE(ensureDeviceTables(*wb.database(), n).ok);
        trends = std::make_unique<TrendsController>(wb);
        wb.mainWindow()->resize(1000, 700);
        wb.mainWindow()->show();
    }

    // What a device selection does while it holds the batch: the queries get the device's
    // tables, the views let go, the period filters go back to all records.
    void selectDevice(const DeviceTableNames &device)
    {
        // The batch stays on when this returns; the test turns it off itself when it wants the
        // pages to draw.
        wb.engine().setBatchOperationActive(true);
        wb.journalQueries()->setTables(device);
        wb.journalQueries()->detach();
        wb.journalQueries()->resetFilters();
    }

    // Only the record number and time are set; any journal other than measurements takes the
    // switching column names.
    void add(const DeviceTableNames &device, Journal journal, int number, double time)
    {
        const bool measurements = journal == Journal::Measurements;
        ASSERT_TRUE(insertRow(*wb.database(), device.name(journal),
            {{measurements ? "KTZRPNRecordNumber" : "KTZRPNSwitchRecordNumber", number},
                {measurements ? "KTZRPNRecordDateTime" : "KTZRPNSwitchRecordDateTime", time}}));
    }

    // Looks up a widget of the main window by object name; a missing widget fails the test with
    // its name and yields null.
    template<typename W>
    W *control(const char *name)
    {
        W *w = wb.mainWindow()->findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Records the dialogs that would have been shown; the test expects there to be none.
    ScopedScriptedDialogs boxes;
    QTemporaryDir dir;
    TestWorkbench wb;
    const DeviceTableNames first = DeviceTableNames::forSerial(kSerial);
    // A second serial gives a second set of tables with records of its own.
    const DeviceTableNames second = DeviceTableNames::forSerial(3000000000u);
    std::unique_ptr<TrendsController> trends;
};

}  // namespace

TEST_P(TrendsControllerTest, ADeviceSelectionPutsBothPeriodsBackToAllTimeAndDrawsWhenAsked)
{
    // The first device has one measurement record in December. The second device has three
    // measurements from 5 to 7 October and two switchings on 1 September and 20 November, which
    // become the expected period bounds.
    add(first, Journal::Measurements, 1, at(2026, 12, 1, 8));
    for (int i = 0; i < 3; ++i) add(second, Journal::Measurements, i + 1, at(2026, 10, 5 + i, 12));
    add(second, Journal::Switchings, 1, at(2026, 9, 1, 6));
    add(second, Journal::Switchings, 2, at(2026, 11, 20, 6));
    selectDevice(first);
    // With the batch off, the first device's pages may draw and react to their controls.
    wb.engine().setBatchOperationActive(false);

    // The first device's trends on periods of their own.
    control<QComboBox>("KTZRPNDiagramRecordsChoosingComboBox")->setCurrentIndex(7);
    // A start of 30 November keeps the single December record inside the period, which the count
    // on the next line confirms.
    control<QDateEdit>("KTZRPNDateTimePickerStartDiag")->setDate(QDate(2026, 11, 30));
    ASSERT_EQ(trends->measurements()->recordCount(), 1);
    control<QComboBox>("KTZRPNSwitchDiagramRecordsChoosingComboBox")->setCurrentIndex(0);

    // The second selection keeps the batch on, so the pages must reset their periods without
    // drawing.
    selectDevice(second);
    struct Row {
        TrendPage *page;
        const char *combo, *start, *end;
        QDate from, to;
    };
    // The expected start and end dates are those of each journal's oldest and newest record of the
    // second device.
    const Row rows[] = {
        {trends->measurements(), "KTZRPNDiagramRecordsChoosingComboBox", "KTZRPNDateTimePickerStartDiag",
            "KTZRPNDateTimePickerEndDiag", QDate(2026, 10, 5), QDate(2026, 10, 7)},
        {trends->switchings(), "KTZRPNSwitchDiagramRecordsChoosingComboBox",
            "KTZRPNSwitchDateTimePickerStartDiag", "KTZRPNSwitchDateTimePickerEndDiag", QDate(2026, 9, 1),
            QDate(2026, 11, 20)},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(control<QComboBox>(r.combo)->currentText(), "За все время") << r.combo;
        EXPECT_EQ(control<QDateEdit>(r.start)->date(), r.from) << r.start;
        EXPECT_EQ(control<QDateEdit>(r.end)->date(), r.to) << r.end;
        // While the all-time entry is chosen, the start date cannot be edited.
        EXPECT_FALSE(control<QDateEdit>(r.start)->isEnabled()) << r.start;
        // Let go of by the selection and not drawn while it runs.
        EXPECT_EQ(r.page->recordCount(), 0) << r.combo;
        EXPECT_EQ(r.page->chart()->series(0).count(), 0) << r.combo;
    }

    wb.engine().setBatchOperationActive(false);
    // With the batch over, calling the choice handlers draws each page; 3 and 2 are all the second
    // device's records of each journal.
    trends->KTZRPNDiagramsChooseComboBoxChange();
    trends->KTZRPNSwitchDiagramsChooseComboBoxChange();
    EXPECT_EQ(trends->measurements()->recordCount(), 3);
    EXPECT_EQ(trends->switchings()->recordCount(), 2);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

KTZRPN_ON_BOTH_DATABASES(TrendsControllerTest);
