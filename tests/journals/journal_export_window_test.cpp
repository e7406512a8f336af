// The export menu items of the main window: the dialog, the new/existing warnings, the
// status texts and the final message, the file from the device's stored journal, and the
// empty file of a device that is not ours.
#include "app/mainform.h"
#include "browsing/browsing_controller.h"
#include "browsing/periods.h"
#include "common/datetime_days.h"
#include "common/scripted_dialogs.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "database/journal_queries.h"
#include "journals/journal_export_controller.h"
#include "tests/app/app_test_env.h"
#include "tests/support/run_locale.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

QString t(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class JournalExportWindowTest : public AppTestEnv
{
protected:
    void SetUp() override
    {
        AppTestEnv::SetUp();
        form = std::make_unique<TForm1>();
        // An ASSERT here ends SetUp with a fatal failure, so no test body runs. The connection is
        // opened in the temporary directory only when the form has not opened it already.
        ASSERT_TRUE(form->ADOConnection1->isOpen() || form->ADOConnection1->openWorking(dir.path()).ok);
        const EnsureTablesResult tables = ensureDeviceTables(*form->ADOConnection1, 4242);
        ASSERT_TRUE(tables.ok);
        // The journal queries read the tables that ensureDeviceTables created for serial 4242. The
        // raw inserts in these tests name ktzrpneventsarchive4242 and ktzrpnrecsarchive4242, so
        // those names must match the created ones.
        form->journalQueries()->setTables(tables.names);
        // The last test replaces this title to get a device that is not ours. With the title as
        // given here, an export writes the stored rows.
        DeviceEntry &d = form->state.DeviceTable[1];
        d.DeviceTitle = t("КТЗ-РПН 4242");
        d.SerialNumber = 4242;
        form->state.SelectedDeviceIndex = 1;
        QSqlQuery q(form->ADOConnection1->database());
        // The day count is written with ten decimals. The 10 ms part is about 1.16e-7 of a day, so
        // it survives in the SQL literal and comes back as .010 in the exported text.
        ASSERT_TRUE(
            q.exec(QStringLiteral("insert into ktzrpneventsarchive4242 (KTZRPNRecordEventNumber, "
                                  "KTZRPNRecordEventDateTime, KTZRPNRecordEventCode) values (1, %1, -1)")
                       .arg(DateTimeDays::encode(2026, 5, 6, 7, 8, 9, 10), 0, 'f', 10)));
    }
    // The form is destroyed before the base teardown runs, which is the reverse of the order used
    // in SetUp.
    void TearDown() override
    {
        form.reset();
        AppTestEnv::TearDown();
    }

    // A menu item as a selected device shows it.
    QAction *menu(const char *name)
    {
        // A name that matches no action gives a null pointer here, and setEnabled then crashes.
        // QAction::trigger does nothing on a disabled action, so enabling it stands in for the
        // device selection that the test skips.
        QAction *a = form->findChild<QAction *>(QLatin1String(name));
        a->setEnabled(true);
        return a;
    }

    // Declared before the form, so the scripted dialogs stay in force for the whole life of the
    // form.
    ScopedScriptedDialogs dlg;
    std::unique_ptr<TForm1> form;
};

// One queued file answer leads to three dialogs in order: the file dialog, the warning that the
// file will be created, and the success message.
TEST_F(JournalExportWindowTest, MenuWritesTheStoredJournalWithItsTexts)
{
    const QString path = pathOf("e.csv");
    dlg.fileAnswers.enqueue(path);
    menu("ExportEventsMenu")->trigger();
    ASSERT_EQ(dlg.shown.size(), 3);
    EXPECT_EQ(dlg.shown[0].caption, t("Выбрать файл для экспорта БД событий"));
    EXPECT_TRUE(dlg.wasShown(t("Предупреждение"), t("Файла экспорта нет. Он будет создан.")));
    EXPECT_TRUE(dlg.wasShown(
        t("Информация"), t("Экспортирование данных БД событий устройства КТЗ-РПН выполнено успешно.")));
    EXPECT_EQ(
        form->StatusBar1->text(), t("Закончено экспортирование записей из БД событий устройства КТЗ-РПН."));
    // The header lists each column followed by a semicolon, then CRLF. The single stored event
    // follows: its date as day/month/year with milliseconds, flag 0 although the insert gave none,
    // code -1, and an empty code text.
    EXPECT_EQ(readCp1251(path),
        t("KTZRPNRecordEventDateTime;KTZRPNRecordEventFlag;KTZRPNRecordEventCode;"
          "KTZRPNRecordEventCodeString;\r\n") +
            runlocale::withDateSeparator("06/05/2026 07:08:09.010;0;-1;;\r\n"));
    // Afterwards neither the serial link nor the socket link may still be marked busy.
    EXPECT_FALSE(form->engine().serialLinkBusy() || form->engine().socketLinkBusy());

    // Again over the same file: the save dialog leaves the question to the warning, the one
    // question asked; the file replaced.
    dlg.clear();
    // The file is made to exist with other content, so the second run takes the existing-file
    // warning and must replace that content.
    writeCp1251(path, "old");
    dlg.fileAnswers.enqueue(path);
    // Calls the controller slot directly; the menu item of the first run ends up at the same
    // export.
    form->journalExport->EventDBExportButtonClick();
    ASSERT_EQ(dlg.shown.size(), 3);
    EXPECT_EQ(dlg.shown[0].kind, t("save"));
    // ByCaller means the save dialog does not ask about overwriting itself, so the warning at
    // shown[1] is the only question.
    EXPECT_EQ(dlg.shown[0].overwrite, OverwriteQuestion::ByCaller);
    EXPECT_EQ(dlg.shown[1].caption + ": " + dlg.shown[1].text,
        t("Предупреждение: Файл с этим именем для экспорта БД существует. Он будет записан заново."));
    EXPECT_EQ(dlg.shown[2].caption, t("Информация"));
    // The content now starts with the header, so "old" was replaced, not appended to.
    EXPECT_TRUE(readCp1251(path).startsWith("KTZRPNRecordEventDateTime;"));
}

// After an export its page's grid shows all records, whatever was selected before; the other
// pages keep what they showed.
TEST_F(JournalExportWindowTest, GridShowsAllRecordsAfterExport)
{
    // A second event, one day later and with code 5, plus one measurement row, so that both pages
    // have something to show.
    QSqlQuery q(form->ADOConnection1->database());
    ASSERT_TRUE(q.exec(QStringLiteral("insert into ktzrpneventsarchive4242 (KTZRPNRecordEventNumber, "
                                      "KTZRPNRecordEventDateTime, KTZRPNRecordEventCode) values (2, %1, 5)")
                           .arg(DateTimeDays::encode(2026, 5, 7, 7, 8, 9, 10), 0, 'f', 10)));
    ASSERT_TRUE(q.exec(QStringLiteral("insert into ktzrpnrecsarchive4242 (KTZRPNRecordNumber, "
                                      "KTZRPNRecordDateTime) values (1, 40000)")));
    auto *events = form->findChild<QTableView *>(QStringLiteral("DBGrid9"));
    auto *measurements = form->findChild<QTableView *>(QStringLiteral("DBGrid8"));
    auto *count = form->findChild<QLineEdit *>(QStringLiteral("KTZRPNNumOfSelectedEventsRecsEdit"));
    ASSERT_TRUE(events && measurements && count);

    // Loads every archive into its grid. The measurements page must show its one row before the
    // events page is narrowed.
    form->browsing->KTZRPNGetArchiveDataButtonClick();
    ASSERT_EQ(measurements->model()->rowCount(), 1);
    // An interval without records is shown on the events page.
    form->findChild<QComboBox *>(QStringLiteral("KTZRPNEventDateChoosingComboBox"))
        ->setCurrentIndex(kPeriodGivenIndex);
    form->findChild<QDateEdit *>(QStringLiteral("KTZRPNDateTimePickerStartForEvent"))
        ->setDate(QDate(2001, 1, 1));
    form->findChild<QDateEdit *>(QStringLiteral("KTZRPNDateTimePickerEndForEvent"))
        ->setDate(QDate(2001, 1, 2));
    // The chosen period, 2001-01-01 to 2001-01-02, holds neither stored event, which are both in
    // 2026.
    form->browsing->KTZRPNChooseEventsRecsByDateButtonClick();
    ASSERT_EQ(events->model()->rowCount(), 0);
    ASSERT_EQ(count->text(), t("0"));

    // A .txt name keeps its extension. Going by the count below, it also gets one line before the
    // header that the .csv of the first test does not have.
    dlg.fileAnswers.enqueue(pathOf("e.txt"));
    form->journalExport->EventDBExportButtonClick();
    ASSERT_EQ(readCp1251(pathOf("e.txt")).count("\r\n"), 4);  // first line, header, two records
    // The export reloads the events page unfiltered: both rows, the count shows 2, and the All
    // group is bold instead of the Interval group.
    EXPECT_EQ(events->model()->rowCount(), 2);
    EXPECT_EQ(count->text(), t("2"));
    EXPECT_TRUE(form->browsing->groupBold(Journal::Events, BrowsingController::Group::All));
    EXPECT_FALSE(form->browsing->groupBold(Journal::Events, BrowsingController::Group::Interval));
    EXPECT_EQ(events->currentIndex().row(), 0);  // the newest record
    // The measurements page keeps its earlier state.
    EXPECT_EQ(measurements->model()->rowCount(), 1);
    EXPECT_TRUE(form->browsing->groupBold(Journal::Measurements, BrowsingController::Group::All));
}

TEST_F(JournalExportWindowTest, NameWithoutExtensionGetsCsv)
{
    // With no extension given, the file is written at journal.csv. This export's table is empty in
    // this fixture.
    dlg.fileAnswers.enqueue(pathOf("journal"));
    form->journalExport->DataDBExportButtonClick();
    EXPECT_EQ(readCp1251(pathOf("journal.csv")).count("\r\n"), 1);  // the header only
}

TEST_F(JournalExportWindowTest, CancelWritesNothingAndOtherDeviceGetsAnEmptyFile)
{
    // No file answer is queued, so only the file dialog appears and nothing follows it.
    form->journalExport->SwitchDataDBExportButtonClick();
    EXPECT_EQ(dlg.shown.size(), 1);

    dlg.clear();
    // With this title the device is not ours. The file gets created, stays empty, and no final
    // message is shown.
    form->state.DeviceTable[1].DeviceTitle = t("РЗА 4242");
    const QString path = pathOf("s.txt");
    dlg.fileAnswers.enqueue(path);
    menu("ExportSwitchMenu")->trigger();
    EXPECT_EQ(dlg.shown.size(), 2);  // the dialog and the warning, no final message
    QFile f(path);
    ASSERT_TRUE(f.exists());
    EXPECT_EQ(f.size(), 0);
}

}  // namespace
