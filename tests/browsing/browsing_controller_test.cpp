// The three database pages on a stand-in main window with a pinned clock and a small real
// database: selections, counters, sorting, the computed columns, the wheel, the period
// combos, a new device and a cleared table.
#include "browse_fixture.h"
#include "browsing/browse_grid_model.h"
#include "browsing/browsing_controller.h"
#include "common/scripted_dialogs.h"
#include "database/journal_queries.h"
#include "tests/config/config_workbench.h"
#include "tests/support/db_backends.h"
#include "tests/support/run_locale.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QWheelEvent>

using namespace browsetest;

namespace {

// Monday 2026-12-14, 10:00.
const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 0));

// Replaces the workbench clock with kNow, so the named periods and the "today" dates come out the
// same on every run.
class PinnedWorkbench : public TestWorkbench
{
public:
    const Clock &clock() const override { return pinned; }
    PinnedClock pinned {kNow};
};

// A parameterised fixture: each test runs once for each DbBackend value.
class BrowsingTest : public ::testing::TestWithParam<DbBackend>
{
protected:
    // Steps in order: create a fresh working database URL for the backend, open it in the
    // workbench, create the tables for kSerial, then build the controller and point the journal
    // queries at those tables. The controller's callback reads switchLoading each time it is
    // asked, so a test can change the flag later.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString url;
        ASSERT_TRUE(newWorkingDatabase(GetParam(), &url));
        ASSERT_TRUE(wb.openDatabase(dir.path(), url));
        db = wb.database();
        names = DeviceTableNames::forSerial(kSerial);
        ASSERT_TRUE(ensureDeviceTables(*db, names).ok);
        browsing = std::make_unique<BrowsingController>(wb, [this] { return switchLoading; });
        selectDevice(names);
    }

    // What a device selection does: the queries get its tables, the views let go.
    void selectDevice(const DeviceTableNames &device)
    {
        // The queries get the device's tables first; detach then releases what the views held, so
        // the grids are empty until a new read.
        wb.journalQueries()->setTables(device);
        wb.journalQueries()->detach();
    }

    template<typename W>
    W *control(const char *name)
    {
        // Looks the widget up by object name under the main window. A missing name fails the test
        // with that name and returns null.
        W *w = wb.mainWindow()->findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    const BrowsingController::View &view(Journal t) { return browsing->view(t); }
    QString cell(Journal t, int row, int column)
    {
        const auto *m = view(t).model;
        // Reads the display-role text, which is what the grid shows after the model's formatting.
        return m->data(m->index(row, column)).toString();
    }
    int columnOf(Journal t, const QString &field)
    {
        // Searches by database field name, because the tests must not rely on column positions; -1
        // means the model has no such column.
        const auto &cols = view(t).model->columns();
        for (int c = 0; c < cols.size(); ++c)
            if (cols[c].field == field) return c;
        return -1;
    }
    QStringList columnTexts(Journal t, const QString &field)
    {
        QStringList texts;
        const int c = columnOf(t, field);
        // Collects one column top to bottom, so the order of the list is the order of the grid's
        // rows.
        for (int r = 0; r < view(t).model->rowCount(); ++r) texts << cell(t, r, c);
        return texts;
    }
    void addMeasurement(int number, double time, int block, int air = 0)
    {
        // Only these four columns get values; the table defaults fill every other measurement
        // column.
        ASSERT_TRUE(insertRow(*db, names.RecsArchiveTableName,
            {{"KTZRPNRecordNumber", number}, {"KTZRPNRecordDateTime", time},
                {"KTZRPNBlockTemperature", block}, {"KTZRPNAirTemperature", air}}));
    }
    void addEvent(int number, double time, int flag, int code, const QString &text)
    {
        ASSERT_TRUE(insertRow(*db, names.EventsArchiveTableName,
            {{"KTZRPNRecordEventNumber", number}, {"KTZRPNRecordEventDateTime", time},
                {"KTZRPNRecordEventFlag", flag}, {"KTZRPNRecordEventCode", code},
                {"KTZRPNRecordEventCodeString", text}}));
    }
    void sendWheel(Journal t, int delta)
    {
        QWidget *vp = view(t).grid->viewport();
        // The angle delta's y is the delta given: 120 is one full notch and negative values scroll
        // down. The event is sent synchronously to the viewport, so the effect can be checked on
        // the next line.
        QWheelEvent e(QPointF(5, 5), vp->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(vp, &e);
    }

    // Records each message box raised during a test in shown, together with its caption, so tests
    // can assert that none or exactly one appeared.
    ScopedScriptedDialogs boxes;
    QTemporaryDir dir;
    // Members are destroyed in reverse order: the controller goes before the workbench it refers
    // to, and the workbench closes the database before the temporary directory is removed.
    PinnedWorkbench wb;
    DatabaseConnection *db = nullptr;
    DeviceTableNames names;
    bool switchLoading = false;
    std::unique_ptr<BrowsingController> browsing;
};

TEST_P(BrowsingTest, PagesCarryTheirControlsAndTexts)
{
    EXPECT_EQ(control<QGroupBox>("GroupBox87")->title(), QStringLiteral("Выборка всех данных из базы"));
    EXPECT_EQ(control<QGroupBox>("GroupBox91")->title(), QStringLiteral("Интервал просмотра"));
    EXPECT_EQ(control<QGroupBox>("GroupBox4")->title(), QStringLiteral("Выборка по условию"));
    EXPECT_EQ(control<QPushButton>("KTZRPNGetSwitchArchiveDataButton")->text(),
        QStringLiteral("Прочитать данные из базы"));
    EXPECT_EQ(control<QPushButton>("KTZRPNChooseEventsRecsByDateButton")->text(),
        QStringLiteral("Выбрать записи по дате"));
    EXPECT_EQ(control<QPushButton>("KTZRPNChooseRecsByConditionForEventButton")->text(),
        QStringLiteral("Выбрать записи по условию"));
    EXPECT_TRUE(control<QLineEdit>("KTZRPNNumOfSelectedEventsRecsEdit")->isReadOnly());
    auto *period = control<QComboBox>("KTZRPNSwitchRecordDateChoosingComboBox");
    EXPECT_EQ(period->count(), 8);
    EXPECT_EQ(period->currentText(), QStringLiteral("Заданный интервал"));
    EXPECT_EQ(control<QComboBox>("KTZRPNFieldForFilterChoose")->count(), 11);
    EXPECT_EQ(control<QComboBox>("KTZRPNSwitchFieldForFilterChooseCond2")->count(), 33);
    EXPECT_EQ(control<QComboBox>("KTZRPNSignForFilterChooseCond2")->itemText(0), QString());
    EXPECT_EQ(control<QComboBox>("KTZRPNFieldForFilterChooseForEvent")->currentText(),
        QStringLiteral("Код события"));
    // 184 measurement columns: the switching counters run from column 34 to 183, which is 150
    // columns, 50 counters for each of 3 drives.
    EXPECT_EQ(control<QTableView>("DBGrid1")->model()->columnCount(), 184);
    EXPECT_EQ(control<QTableView>("DBGrid8")->model()->columnCount(), 13);
    // Combo items and titles in the grid's order: oil and cabinet per drive, wear after them.
    const struct {
        const char *control;
        int item;
        const char *text;
    } items[] = {{"KTZRPNFieldForFilterChoose", 5, "Темп. масла 1, °С"},
        {"KTZRPNFieldForFilterChoose", 6, "Темп. в шк. пр. 1,°С"},
        {"KTZRPNFieldForFilterChoose", 10, "Темп. в шк. пр. 3,°С"},
        {"KTZRPNSwitchFieldForFilterChoose", 7, "Темп. масла 2,°С"},
        {"KTZRPNSwitchFieldForFilterChoose", 11, "Ком. износ ф.А,%"},
        {"KTZRPNSwitchFieldForFilterChoose", 31, "Длит. пер. пр.3,с"},
        {"KTZRPNSwitchFieldForFilterChooseCond2", 15, "Номер отп. пр.1"}};
    for (const auto &c : items)
        EXPECT_EQ(control<QComboBox>(c.control)->itemText(c.item), QString::fromUtf8(c.text)) << c.control;
    const struct {
        const char *grid;
        int column;
        const char *title;
    } titles[] = {{"DBGrid8", 7, "Темп. масла в баке привода 1, °С"},
        {"DBGrid8", 8, "Темп. в шкафу привода 1, °С"}, {"DBGrid9", 4, "Расшифровка кода события"},
        {"DBGrid1", 12, "Темп. в шкафу привода 3, °С"}, {"DBGrid1", 13, "Коммутационный износ ф.А, %"},
        {"DBGrid1", 33, "Длит. перекл. прив. 3, сек"}, {"DBGrid1", 34, "Число переключений 1 прив. 1"},
        {"DBGrid1", 183, "Число переключений 50 прив. 3"}};
    for (const auto &c : titles)
        EXPECT_EQ(control<QTableView>(c.grid)->model()->headerData(c.column, Qt::Horizontal).toString(),
            QString::fromUtf8(c.title))
            << c.grid << " " << c.column;
    // The event text column is wide enough to show the decoded text without resizing.
    EXPECT_GE(control<QTableView>("DBGrid9")->columnWidth(4), 600);
    // The title row is there to click.
    control<QTableView>("DBGrid8")->horizontalHeader()->adjustSize();
    // A header height above 10 pixels shows that the title row is visible and can be clicked.
    EXPECT_GT(control<QTableView>("DBGrid8")->horizontalHeader()->sizeHint().height(), 10);
    EXPECT_GE(control<QTableView>("DBGrid8")->columnWidth(0), 140);
    EXPECT_EQ(control<QTabWidget>("PageControl7")->tabText(0), QStringLiteral("Таблица"));
    EXPECT_EQ(control<QTabWidget>("PageControl1")->tabText(1), QStringLiteral("Тренды"));
}

TEST_P(BrowsingTest, AllRecordsNewestFirstWithTheirCount)
{
    addMeasurement(1, at(2026, 12, 1, 8), 5);
    addMeasurement(2, at(2026, 12, 2, 8), 7);
    addMeasurement(3, at(2026, 12, 3, 8), 6);
    control<QPushButton>("KTZRPNGetArchiveDataButton")->click();
    EXPECT_EQ(control<QLineEdit>("KTZRPNNumOfSelectedArchiveRecsEdit")->text(), QStringLiteral("3"));
    // Rows come newest first: December 3 (block 6), December 2 (7), December 1 (5).
    EXPECT_EQ(columnTexts(Journal::Measurements, "KTZRPNBlockTemperature"), (QStringList {"6", "7", "5"}));
    // "/" is the system's date separator: "." in Russian.
    EXPECT_EQ(cell(Journal::Measurements, 0, 0), runlocale::withDateSeparator("03/12/2026 08:00:00"));
    EXPECT_TRUE(browsing->groupBold(Journal::Measurements, BrowsingController::Group::All));
    EXPECT_FALSE(browsing->groupBold(Journal::Measurements, BrowsingController::Group::Condition));
    EXPECT_EQ(wb.statuses.mid(wb.statuses.size() - 2),
        (QStringList {"Выполняется выборка всех записей из БД измерений КТЗ-РПН. Пожалуйста, подождите.",
            "Закончена выборка всех записей из БД измерений КТЗ-РПН."}));
    // recNo is 1-based, so 1 means the current record is the top, newest row.
    EXPECT_EQ(browsing->query(Journal::Measurements).recNo(), 1);
}

TEST_P(BrowsingTest, AnEmptyTableShowsCountZero)
{
    control<QPushButton>("KTZRPNGetEventsDataButton")->click();
    EXPECT_EQ(control<QLineEdit>("KTZRPNNumOfSelectedEventsRecsEdit")->text(), QStringLiteral("0"));
    EXPECT_EQ(view(Journal::Events).model->rowCount(), 0);
    // An empty result is not an error: no message box appears.
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_P(BrowsingTest, TitleClicksSortAscendingThenDescendingWithTheTitleBold)
{
    addEvent(1, at(2026, 12, 1), 1, 30, "в");
    addEvent(2, at(2026, 12, 2), 0, 10, "а");
    addEvent(3, at(2026, 12, 3), 1, 20, "б");
    control<QPushButton>("KTZRPNGetEventsDataButton")->click();
    const auto *model = view(Journal::Events).model;
    const int code = columnOf(Journal::Events, "KTZRPNRecordEventCode");
    const int text = columnOf(Journal::Events, "KTZRPNRecordEventCodeString");
    QHeaderView *header = view(Journal::Events).grid->horizontalHeader();

    // The first click on a title sorts ascending and marks that title bold; a second click on the
    // same title reverses the order.
    emit header->sectionClicked(code);
    EXPECT_EQ(columnTexts(Journal::Events, "KTZRPNRecordEventCode"), (QStringList {"10", "20", "30"}));
    EXPECT_EQ(model->boldColumn(), code);
    EXPECT_TRUE(model->headerData(code, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    emit header->sectionClicked(code);
    EXPECT_EQ(columnTexts(Journal::Events, "KTZRPNRecordEventCode"), (QStringList {"30", "20", "10"}));
    // Another column whose name holds the first one's: ascending, not a toggle of the first.
    emit header->sectionClicked(text);
    EXPECT_EQ(columnTexts(Journal::Events, "KTZRPNRecordEventCodeString"), (QStringList {"а", "б", "в"}));
    EXPECT_FALSE(model->headerData(code, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(model->boldColumn(), text);
    // A new selection comes in the statement's order with every title normal.
    control<QPushButton>("KTZRPNGetEventsDataButton")->click();
    // A fresh read drops the click sort: codes 20, 10, 30 belong to the events of December 3, 2
    // and 1, which is newest first, and no column is bold.
    EXPECT_EQ(columnTexts(Journal::Events, "KTZRPNRecordEventCode"), (QStringList {"20", "10", "30"}));
    EXPECT_EQ(model->boldColumn(), -1);
}

TEST_P(BrowsingTest, EventFlagShowsAsAWordCentred)
{
    addEvent(1, at(2026, 12, 1), 0, 1, "x");
    addEvent(2, at(2026, 12, 2), 1, 1, "x");
    addEvent(3, at(2026, 12, 3), 2, 1, "x");
    control<QPushButton>("KTZRPNGetEventsDataButton")->click();
    // Newest first, row 0 holds flag 2, shown as "-"; flag 1 shows "Пришло" and flag 0 shows
    // "Ушло".
    EXPECT_EQ(columnTexts(Journal::Events, "KTZRPNRecordEventFlag"), (QStringList {"-", "Пришло", "Ушло"}));
    const auto *m = view(Journal::Events).model;
    const int flag = columnOf(Journal::Events, "KTZRPNRecordEventFlag");
    // Only the horizontal part of the alignment is checked, so any vertical alignment may be
    // combined with it.
    EXPECT_EQ(m->data(m->index(0, flag), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHCenter,
        Qt::AlignHCenter);
}

TEST_P(BrowsingTest, SwitchCountersComeFromTheCounterTexts)
{
    // Each drive d keeps its counters in one text, Str<d>, separated by ";"; the grid shows them
    // as SwNum<k>Priv<d>.
    ASSERT_TRUE(insertRow(*db, names.SwitchRecsArchiveTableName,
        {{"KTZRPNSwitchRecordNumber", 1}, {"KTZRPNSwitchRecordDateTime", at(2026, 12, 1)},
            {"KTZRPNSwitchSwNumberStr0", "3;0;12;"}, {"KTZRPNSwitchSwNumberStr1", "3;0;12"},
            {"KTZRPNSwitchSwNumberStr2", "x;5;"}}));
    control<QPushButton>("KTZRPNGetSwitchArchiveDataButton")->click();
    const Journal s = Journal::Switchings;
    const auto counter = [&](int k, int d) {
        return cell(s, 0, columnOf(s, QStringLiteral("KTZRPNSwitchSwNum%1Priv%2").arg(k).arg(d)));
    };
    // "3;0;12;" gives counters 1 to 3; counters that are absent, such as 4 and 50, show "0".
    EXPECT_EQ((QStringList {counter(1, 0), counter(2, 0), counter(3, 0), counter(4, 0), counter(50, 0)}),
        (QStringList {"3", "0", "12", "0", "0"}));
    // Without a closing ";", as in "3;0;12", only the first counter keeps its value, and counter 3
    // shows "0" instead of 12.
    EXPECT_EQ((QStringList {counter(2, 1), counter(3, 1)}), (QStringList {"0", "0"}));
    EXPECT_EQ(counter(1, 1), QStringLiteral("3"));
    // A part that is not a number, like "x", shows "0"; the parts after it are still read, so
    // counter 2 is 5.
    EXPECT_EQ((QStringList {counter(1, 2), counter(2, 2)}), (QStringList {"0", "5"}));
    // While a download stores switchings nothing is computed.
    switchLoading = true;
    control<QPushButton>("KTZRPNGetSwitchArchiveDataButton")->click();
    EXPECT_EQ(counter(1, 0), QString());
}

TEST_P(BrowsingTest, TheWheelMovesOneRowPerNotch)
{
    for (int i = 1; i <= 4; ++i) addMeasurement(i, at(2026, 12, i), i);
    control<QPushButton>("KTZRPNGetArchiveDataButton")->click();
    const auto row = [&] { return view(Journal::Measurements).grid->currentIndex().row(); };
    ASSERT_EQ(row(), 0);
    sendWheel(Journal::Measurements, -120);
    EXPECT_EQ(row(), 1);
    // A high-resolution wheel: three parts of a notch make one row.
    sendWheel(Journal::Measurements, -40);
    sendWheel(Journal::Measurements, -40);
    EXPECT_EQ(row(), 1);
    sendWheel(Journal::Measurements, -40);
    EXPECT_EQ(row(), 2);
    // recNo follows the grid: row index 2 is record 3.
    EXPECT_EQ(browsing->query(Journal::Measurements).recNo(), 3);
    sendWheel(Journal::Measurements, 120);
    EXPECT_EQ(row(), 1);
    // Five notches down from row 1 stop at row 3, the last of four rows; the wheel does not go
    // past the end.
    for (int i = 0; i < 5; ++i) sendWheel(Journal::Measurements, -120);
    EXPECT_EQ(row(), 3);
}

TEST_P(BrowsingTest, NamedPeriodsSelectTheirDaysOnThePinnedClock)
{
    // The edge rows check the bounds to the millisecond: 23:59:59.999 on December 6 is outside the
    // previous week, and 23:59:59.500 on December 13 is inside.
    addMeasurement(1, at(2026, 12, 6, 23, 59, 59, 999), 1);   // Sunday before the previous week
    addMeasurement(2, at(2026, 12, 7), 2);                    // previous week's Monday
    addMeasurement(3, at(2026, 12, 13, 23, 59, 59, 500), 3);  // previous week's Sunday
    addMeasurement(4, at(2026, 12, 14), 4);                   // today
    auto *period = control<QComboBox>("KTZRPNRecordDateChoosingComboBox");
    auto *count = control<QLineEdit>("KTZRPNNumOfSelectedArchiveRecsEdit");
    const struct {
        int item;
        QStringList blocks;
        QDate start, end;
    } cases[] = {
        {0, {"4"}, QDate(2026, 12, 14), QDate(2026, 12, 14)},
        {1, {"3"}, QDate(2026, 12, 13), QDate(2026, 12, 13)},
        {2, {"4"}, QDate(2026, 12, 14), QDate(2026, 12, 14)},
        {3, {"3", "2"}, QDate(2026, 12, 7), QDate(2026, 12, 13)},
        {4, {"4", "3", "2", "1"}, QDate(2026, 12, 1), QDate(2026, 12, 14)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        period->setCurrentIndex(c.item);
        browsing->EventDateChoosingChanged(period);
        // A named period fills the pickers itself, so the start picker is disabled; item 7, the
        // given interval, enables it again.
        EXPECT_FALSE(control<QDateEdit>("KTZRPNDateTimePickerStart")->isEnabled());
        control<QPushButton>("KTZRPNChooseRecsByDateButton")->click();
        EXPECT_EQ(control<QDateEdit>("KTZRPNDateTimePickerStart")->date(), c.start);
        EXPECT_EQ(control<QDateEdit>("KTZRPNDateTimePickerEnd")->date(), c.end);
        EXPECT_EQ(columnTexts(Journal::Measurements, "KTZRPNBlockTemperature"), c.blocks);
        EXPECT_EQ(count->text(), QString::number(c.blocks.size()));
        EXPECT_TRUE(browsing->groupBold(Journal::Measurements, BrowsingController::Group::Interval));
    }
    // A given interval whose start is after its end: nothing, count 0.
    period->setCurrentIndex(7);
    browsing->EventDateChoosingChanged(period);
    EXPECT_TRUE(control<QDateEdit>("KTZRPNDateTimePickerStart")->isEnabled());
    control<QDateEdit>("KTZRPNDateTimePickerStart")->setDate(QDate(2026, 12, 14));
    control<QDateEdit>("KTZRPNDateTimePickerEnd")->setDate(QDate(2026, 12, 7));
    control<QPushButton>("KTZRPNChooseRecsByDateButton")->click();
    // A start after its end selects nothing and shows count 0 without a message box.
    EXPECT_EQ(count->text(), QStringLiteral("0"));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_P(BrowsingTest, AllTimeSetsThePickersAndKeepsTheSelection)
{
    auto *period = control<QComboBox>("KTZRPNSwitchRecordDateChoosingComboBox");
    auto *start = control<QDateEdit>("KTZRPNSwitchDateTimePickerStart");
    auto *end = control<QDateEdit>("KTZRPNSwitchDateTimePickerEnd");
    // An empty table: both pickers today.
    start->setDate(QDate(2020, 1, 1));
    // On an empty table, item 6 puts both pickers on the pinned date.
    period->setCurrentIndex(6);
    browsing->EventDateChoosingChanged(period);
    EXPECT_EQ(start->date(), kNow.date());
    EXPECT_EQ(end->date(), kNow.date());

    // Rows at 12:00 on October 5, November 5 and December 5; a given interval from November 1 to
    // 30 selects only the middle one.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(insertRow(*db, names.SwitchRecsArchiveTableName,
            {{"KTZRPNSwitchRecordNumber", i + 1}, {"KTZRPNSwitchRecordDateTime", at(2026, 10 + i, 5, 12)}}));
    period->setCurrentIndex(7);
    browsing->EventDateChoosingChanged(period);
    start->setDate(QDate(2026, 11, 1));
    end->setDate(QDate(2026, 11, 30));
    control<QPushButton>("KTZRPNSwitchChooseRecsByDateButton")->click();
    DataSet &q = browsing->query(Journal::Switchings);
    const QString statement = q.statement();
    const QVariant time1 = q.param("Time1");
    EXPECT_EQ(q.recordCount(), 1);

    // Item 6 moves the pickers to the first and last record dates, October 5 and December 5, and
    // disables the start picker. The open selection keeps its statement, its Time1 parameter and
    // its single row until a button reads again.
    period->setCurrentIndex(6);
    browsing->EventDateChoosingChanged(period);
    EXPECT_EQ(start->date(), QDate(2026, 10, 5));
    EXPECT_EQ(end->date(), QDate(2026, 12, 5));
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(q.statement(), statement);
    EXPECT_EQ(q.param("Time1"), time1);
    EXPECT_TRUE(q.isOpen());
    EXPECT_EQ(q.recordCount(), 1);
}

TEST_P(BrowsingTest, ConditionsSelectAndHostileInputIsRefusedWithAMessage)
{
    // Row i has block temperature i and air temperature 10·i, for i from 1 to 4.
    for (int i = 1; i <= 4; ++i) addMeasurement(i, at(2026, 12, i), i, 10 * i);
    const QString schema = schemaText(*db);
    auto *join = control<QComboBox>("KTZRPNJoinForFilterChoose");
    auto *field2 = control<QComboBox>("KTZRPNFieldForFilterChooseCond2");
    auto *sign2 = control<QComboBox>("KTZRPNSignForFilterChooseCond2");
    auto *value2 = control<QLineEdit>("KTZRPNEditFilterValueCond2");
    auto *count = control<QLineEdit>("KTZRPNNumOfSelectedArchiveRecsEdit");
    auto *button = control<QPushButton>("KTZRPNChooseRecsByConditionButton");
    // The second condition is off while the join is empty.
    EXPECT_FALSE(field2->isEnabled());
    EXPECT_EQ(value2->text(), QString());
    // Choosing a join enables the second condition and fills it with field item 1, "=" and "1".
    join->setCurrentText("and");
    EXPECT_TRUE(field2->isEnabled() && sign2->isEnabled() && value2->isEnabled());
    EXPECT_EQ(field2->currentIndex(), 1);
    EXPECT_EQ(sign2->currentText(), QStringLiteral("="));
    EXPECT_EQ(value2->text(), QStringLiteral("1"));

    control<QComboBox>("KTZRPNSignForFilterChoose")->setCurrentText(">");
    control<QLineEdit>("KTZRPNEditFilterValue")->setText("1");
    field2->setCurrentIndex(2);  // air
    sign2->setCurrentText("<");
    value2->setText("40");
    // Block > 1 and air < 40 keeps rows 2 and 3 (air 20 and 30); row 4, with air 40, fails the
    // strict test. The matching rows show newest first.
    button->click();
    EXPECT_EQ(columnTexts(Journal::Measurements, "KTZRPNBlockTemperature"), (QStringList {"3", "2"}));
    EXPECT_EQ(count->text(), QStringLiteral("2"));
    EXPECT_TRUE(browsing->groupBold(Journal::Measurements, BrowsingController::Group::Condition));

    const struct {
        const char *value, *join;
    } hostile[] = {{"1) or (1=1", "and"}, {"1'", "and"}, {"1", "or 1=1"}, {"1.5", ""}};
    for (const auto &h : hostile) {
        SCOPED_TRACE(h.value);
        boxes.clear();
        join->setCurrentText(QString::fromUtf8(h.join));
        control<QLineEdit>("KTZRPNEditFilterValue")->setText(QString::fromUtf8(h.value));
        button->click();
        // Each refusal shows exactly one message box, clears the grid and leaves the count empty.
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("Ошибка ввода данных"));
        EXPECT_EQ(view(Journal::Measurements).model->rowCount(), 0);
        EXPECT_EQ(count->text(), QString());
    }
    // After the refusals the table still has its four rows and the schema text is unchanged, so no
    // input reached the database as SQL.
    EXPECT_EQ(scalar(*db, "select count(*) from " + quoteIdentifier(names.RecsArchiveTableName)), 4);
    EXPECT_EQ(schemaText(*db), schema);
}

TEST_P(BrowsingTest, AnotherDeviceShowsItsOwnTable)
{
    addMeasurement(1, at(2026, 12, 1), 1);
    control<QPushButton>("KTZRPNGetArchiveDataButton")->click();
    ASSERT_EQ(view(Journal::Measurements).model->rowCount(), 1);

    // A serial of 2^31 or more: a table name with "-".
    const DeviceTableNames other = DeviceTableNames::forSerial(3000000000u);
    ASSERT_TRUE(ensureDeviceTables(*db, other).ok);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(insertRow(*db, other.RecsArchiveTableName,
            {{"KTZRPNRecordNumber", i + 1}, {"KTZRPNRecordDateTime", at(2026, 11, 1 + i)},
                {"KTZRPNBlockTemperature", 40 + i}}));
    selectDevice(other);
    // A device change empties the grid and the count before any read.
    EXPECT_EQ(view(Journal::Measurements).model->rowCount(), 0);
    EXPECT_EQ(control<QLineEdit>("KTZRPNNumOfSelectedArchiveRecsEdit")->text(), QString());
    control<QPushButton>("KTZRPNGetArchiveDataButton")->click();
    // The other device's rows show newest first: November 2 (41), then November 1 (40).
    EXPECT_EQ(columnTexts(Journal::Measurements, "KTZRPNBlockTemperature"), (QStringList {"41", "40"}));
}

TEST_P(BrowsingTest, TheEventsTableGetsItsIndexOnceAndKeepsItsRows)
{
    // On the server, an index named <table>_time is counted; on SQLite, every index on the events
    // table is counted.
    const QString indexCount = db->isServer()
        ? "select count(*) from pg_indexes where indexname = '" + names.EventsArchiveTableName + "_time'"
        : "select count(*) from sqlite_master where type='index' and tbl_name='" +
            names.EventsArchiveTableName + "'";
    // ensureDeviceTables in SetUp made the index; selecting the device again neither adds a second
    // index nor drops the row.
    EXPECT_EQ(scalar(*db, indexCount), 1);
    addEvent(1, at(2026, 12, 1), 0, 1, "x");
    selectDevice(names);
    EXPECT_EQ(scalar(*db, indexCount), 1);
    EXPECT_EQ(scalar(*db, "select count(*) from " + quoteIdentifier(names.EventsArchiveTableName)), 1);
    // A cleared table gets it again.
    browsing->databaseTableClearing(Journal::Events);
    // Recreating the table removes its index, so the count drops to 0. databaseTableCleared with
    // true then builds it again.
    ASSERT_TRUE(recreateDeviceTable(*db, Journal::Events, names.EventsArchiveTableName));
    EXPECT_EQ(scalar(*db, indexCount), 0);
    browsing->databaseTableCleared(Journal::Events, true);
    EXPECT_EQ(scalar(*db, indexCount), 1);
}

TEST_P(BrowsingTest, AClearedTableIsReadAgain)
{
    addEvent(1, at(2026, 12, 1), 0, 1, "x");
    control<QPushButton>("KTZRPNGetEventsDataButton")->click();
    ASSERT_EQ(control<QLineEdit>("KTZRPNNumOfSelectedEventsRecsEdit")->text(), QStringLiteral("1"));
    browsing->databaseTableClearing(Journal::Events);
    QString error;
    ASSERT_TRUE(recreateDeviceTable(*db, Journal::Events, names.EventsArchiveTableName, &error))
        << error.toStdString();
    // After the clearing notice, the query is open again on the empty table: count 0 and no rows.
    browsing->databaseTableCleared(Journal::Events, true);
    EXPECT_EQ(control<QLineEdit>("KTZRPNNumOfSelectedEventsRecsEdit")->text(), QStringLiteral("0"));
    EXPECT_EQ(view(Journal::Events).model->rowCount(), 0);
    EXPECT_TRUE(browsing->query(Journal::Events).isOpen());
}

TEST_P(BrowsingTest, TheTableSubPageResetsTheConditionAndShowsAllRecords)
{
    addMeasurement(1, at(2026, 12, 1), 1);
    addMeasurement(2, at(2026, 12, 2), 2);
    auto *tabs = control<QTabWidget>("PageControl7");
    control<QLineEdit>("KTZRPNEditFilterValue")->setText("7");
    control<QComboBox>("KTZRPNJoinForFilterChoose")->setCurrentText("or");
    // Going to another sub-page and back to page 0 is what triggers the reset.
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    EXPECT_EQ(control<QLineEdit>("KTZRPNEditFilterValue")->text(), QStringLiteral("1"));
    EXPECT_EQ(control<QComboBox>("KTZRPNJoinForFilterChoose")->currentText(), QString());
    EXPECT_FALSE(control<QComboBox>("KTZRPNFieldForFilterChooseCond2")->isEnabled());
    // The reset chooses period item 6, so the start picker shows the first record's date, December
    // 1, and both rows are read with the All group bold.
    EXPECT_EQ(control<QComboBox>("KTZRPNRecordDateChoosingComboBox")->currentIndex(), 6);
    EXPECT_EQ(control<QDateEdit>("KTZRPNDateTimePickerStart")->date(), QDate(2026, 12, 1));
    EXPECT_EQ(control<QLineEdit>("KTZRPNNumOfSelectedArchiveRecsEdit")->text(), QStringLiteral("2"));
    EXPECT_TRUE(browsing->groupBold(Journal::Measurements, BrowsingController::Group::All));
}

}  // namespace

KTZRPN_ON_BOTH_DATABASES(BrowsingTest);
