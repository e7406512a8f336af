// The journal pages of the main window against the simulator: the grids and the progress
// window by objectName, the offer dialog, the event decoding box, QuietMode.
#include "app/mainform.h"
#include "common/scripted_dialogs.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "database/event_codes.h"
#include "journals/journal_grid_model.h"
#include "journals/journal_load_dialog.h"
#include "journals/journals_controller.h"
#include "journals/request_progress_window.h"
#include "schema/journal_tables.h"
#include "tests/app/app_test_env.h"
#include "tests/app/sim_device_window.h"
#include "tests/journals/journal_rows.h"
#include "tests/support/cli_run.h"
#include "tests/support/modbus_gateway.h"
#include "tests/support/sim_child.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Turns a UTF-8 literal, such as the Cyrillic texts kept in journalTexts, into a QString so it
// compares equal to widget and status texts.
QString t(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Calls back whenever the watched window is shown.
class ShowProbe : public QObject
{
public:
    // The filter is installed at once, so a Show that happens inside a later blocking call (a
    // button click or download) is still seen; the watched widget must outlive the probe, since
    // the destructor uses it again.
    ShowProbe(QWidget *w, std::function<void()> onShow) : w_(w), onShow_(std::move(onShow))
    {
        w_->installEventFilter(this);
    }
    ~ShowProbe() override { w_->removeEventFilter(this); }
    // Returning false lets the Show event reach the window unchanged; the callback runs at the
    // moment of showing, so it sees the state during the download rather than after it.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show) onShow_();
        return false;
    }

private:
    QWidget *w_;
    std::function<void()> onShow_;
};

class JournalsWindowTest : public AppTestEnv
{
protected:
    // The window, and with it its database connection, is released before the base class runs its
    // own teardown.
    void TearDown() override
    {
        form.reset();
        AppTestEnv::TearDown();
    }

    // A main window connected to a simulated device with these journals, the device selected.
    void start(int measurements, int events, int switches, const QJsonArray &faults = {})
    {
        // One simulated device whose record counts per journal come from the arguments; the faults
        // key is added only when faults are given.
        QJsonObject device {{"journals",
            QJsonObject {{"measurements", measurements}, {"events", events}, {"switches", switches}}}};
        if (!faults.isEmpty()) device["faults"] = faults;
        const QString path = dir.filePath("scenario.json");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject {{"devices", QJsonArray {device}}}).toJson());
        f.close();
        // Port 0 lets the simulator pick a free port, which is read back through sim.tcpPort().
        ASSERT_TRUE(sim.start({"--scenario", path, "--tcp", "127.0.0.1:0"})) << sim.error().toStdString();
        form = std::make_unique<TForm1>();
        TForm1 &w = *form;
        w.show();
        // QuietMode is switched off after construction so downloads show the progress window and
        // the status by default; the QuietMode test switches it back on.
        w.state.QuietMode = false;
        ASSERT_TRUE(selectSimulatedDevice(w, sim.tcpPort()));
        w.journals->setDisplayPauses(false);
    }
    // Searches the main window's children by objectName first, then takes Form7 itself when the
    // name is its own, then searches Form7's children; Form7 needs its own search because it has
    // no parent, as ProgressWindowIsReusableAndCentresItsTexts checks. A missing widget fails the
    // test but null is still returned.
    template<typename W>
    W *find(const char *name)
    {
        W *w = form->findChild<W *>(QString::fromLatin1(name));
        if (!w && form->Form7->objectName() == QLatin1String(name)) return qobject_cast<W *>(form->Form7);
        if (!w) w = form->Form7->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QTableView *grid(const char *name) { return find<QTableView>(name); }
    QString cell(QTableView *g, int row, int column) const
    {
        return g->model()->index(row, column).data().toString();
    }
    // Counts rows through the window's own connection; -1 means the query gave no row.
    int stored(const QString &table)
    {
        QSqlQuery q(form->ADOConnection1->database());
        q.exec("select count(*) from \"" + table + "\"");
        return q.next() ? q.value(0).toInt() : -1;
    }

    SimChild sim;
    ScopedScriptedDialogs dlg;
    std::unique_ptr<TForm1> form;
};

TEST_F(JournalsWindowTest, RefreshButtonsDownloadIntoGridsAndTables)
{
    start(12, 6, 3);
    TForm1 &w = *form;
    // Each case ties a refresh button to the grid, count edit and time label it fills and the
    // table it stores into; n matches the count passed to start(12, 6, 3) for that journal.
    struct Case {
        const char *button, *grid, *count, *time;
        Journal kind;
        const char *table;
        int n, columns;
    };
    const Case cases[] = {
        {"KTZRPNArchiveRequestButton", "KTZRPNArchiveRecordStringGrid", "KTZRPNNumOfArchiveRecsEdit",
            "LabelKTZRPNTimeOfArchiveDownload", Journal::Measurements, "ktzrpnrecsarchive12255420", 12, 13},
        {"KTZRPNEventJournalRequestButton", "KTZRPNEventRecordStringGrid", "KTZRPNNumOfEventsRecsEdit",
            "LabelKTZRPNTimeOfEventsDownload", Journal::Events, "ktzrpneventsarchive12255420", 6, 5},
        {"KTZRPNSwitchArchiveRequestButton", "KTZRPNSwitchArchiveRecordStringGrid",
            "KTZRPNNumOfSwitchArchiveRecsEdit", "LabelKTZRPNTimeOfSwitchArchiveDownload", Journal::Switchings,
            "ktzrpnswitchrecsarchive12255420", 3, 184},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        const JournalTexts &tx = journalTexts(c.kind);
        bool shown = false;
        QString caption;
        // These checks run while Form7 is being shown, so they see the state during the download:
        // the main window is disabled and Cancel is enabled.
        ShowProbe probe(w.Form7, [&] {
            shown = true;
            caption = w.Form7->windowTitle();
            EXPECT_FALSE(w.isEnabled()) << "the main window is disabled while the window shows";
            EXPECT_TRUE(w.Form7->CancelRequestButton->isEnabled());
        });
        // The click returns only after the download has ended, so the checks that follow see the
        // state once the progress window has closed.
        find<QPushButton>(c.button)->click();
        EXPECT_TRUE(shown);
        EXPECT_EQ(caption, t(tx.progressCaption));
        EXPECT_FALSE(w.Form7->isVisible());
        // Afterwards the title goes back to the initial-poll caption, so the one progress window
        // is reused for every job.
        EXPECT_EQ(w.Form7->windowTitle(), "Выполнение начального опроса для выбранного устройства");
        EXPECT_TRUE(w.isEnabled());
        EXPECT_EQ(w.Form7->Label1->text(), t(tx.doneLabel));
        EXPECT_EQ(w.statusText(), t(tx.doneStatus));
        EXPECT_EQ(find<QLineEdit>(c.count)->text(), QString::number(c.n));
        EXPECT_TRUE(find<QLabel>(c.time)->text().startsWith("Время загрузки: "));
        QTableView *g = grid(c.grid);
        ASSERT_EQ(g->model()->rowCount(), c.n);
        EXPECT_EQ(g->model()->columnCount(), c.columns);
        // The first column numbers the rows from 1, so the last row holds n.
        EXPECT_EQ(cell(g, c.n - 1, 0), QString::number(c.n));
        EXPECT_EQ(g->model()->headerData(0, Qt::Horizontal).toString(), "№");
        EXPECT_EQ(g->verticalHeader()->defaultSectionSize(), 22);
        // The date column holds the whole date, not a cut one ending in an ellipsis: the text and
        // the view's margin on both sides.
        const int textMargin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
        EXPECT_GE(g->columnWidth(1), g->fontMetrics().horizontalAdvance(cell(g, 0, 1)) + 2 * textMargin)
            << cell(g, 0, 1).toStdString();
        EXPECT_EQ(stored(c.table), c.n);
        // Neither the serial link nor the socket link is left marked busy after a download.
        EXPECT_FALSE(w.engine().serialLinkBusy() || w.engine().socketLinkBusy());
    }
    // The switch download is the last case; its loading flag must be cleared again.
    EXPECT_FALSE(w.journals->SwitchJournalLoading);
    // The measurement stamp: seconds, no milliseconds; the switch stamp with them.
    EXPECT_EQ(
        cell(grid("KTZRPNArchiveRecordStringGrid"), 0, 1).size(), QString("01.01.2025 00:00:00").size());
    EXPECT_EQ(cell(grid("KTZRPNSwitchArchiveRecordStringGrid"), 0, 1).size(),
        QString("01.01.2025 00:00:00.000").size());
}

TEST_F(JournalsWindowTest, CancelButtonStopsTheReadingAndKeepsWhatWasRead)
{
    // Each function 3 read with start 301 is delayed by 30 ms, so reading 40 records outlasts the
    // 400 ms timer and Cancel lands partway through.
    start(40, 0, 0,
        QJsonArray {QJsonObject {{"action", "none"}, {"function", 3}, {"start", 301}, {"delay_ms", 30}}});
    TForm1 &w = *form;
    // The timer fires inside the event loop that the download keeps running, pressing Cancel while
    // records are still being read.
    QTimer::singleShot(400, w.Form7->CancelRequestButton, &QPushButton::click);
    const JournalDownloadResult r = w.journals->download(Journal::Measurements);
    EXPECT_TRUE(r.readingInterrupted);
    EXPECT_GT(r.read, 0);
    EXPECT_LT(r.read, 40);
    // Records read before the cancel are both shown and stored, so the row count and the table
    // count both equal r.read.
    EXPECT_EQ(grid("KTZRPNArchiveRecordStringGrid")->model()->rowCount(), r.read);
    EXPECT_EQ(stored("ktzrpnrecsarchive12255420"), r.read);
    EXPECT_TRUE(w.Form7->Label1->text().startsWith(t(journalTexts(Journal::Measurements).stopText)));
    EXPECT_FALSE(w.Form7->isVisible());
    EXPECT_TRUE(w.isEnabled());
    // A cancelled download leaves the status text red.
    EXPECT_TRUE(w.statusIsRed());
    EXPECT_FALSE(w.engine().serialLinkBusy() || w.engine().socketLinkBusy());
}

// The window reaches each controller at its own IP address and keeps unit 1 whatever the
// device's RS-485 address: behind a gateway that knows unit 1 only, the download completes.
TEST_F(JournalsWindowTest, OverTcpTheWindowKeepsUnitOne)
{
    start(0, 6, 0);
    TForm1 &w = *form;
    // The gateway forwards unit 1 only, to the simulator's first endpoint, and counts the requests
    // it gets per unit.
    simtest::ModbusGateway gateway;
    ASSERT_TRUE(gateway.start({{1, sim.endpoints().at(0)}}));
    // The direct link to the simulator is closed so every request of the download goes through the
    // gateway.
    w.engine().closeSocket();
    // The device's RS-485 address is set to 5; the request counts below show that only unit 1 was
    // asked all the same.
    w.state.DeviceTable[1].Address = 5;
    ASSERT_TRUE(w.engine().connectSocket(QStringLiteral("127.0.0.1"), quint16(gateway.port()), 3000));
    const JournalDownloadResult r = w.journals->download(Journal::Events);
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(stored("ktzrpneventsarchive12255420"), 6);
    const std::map<int, int> requests = gateway.requests();
    // Exactly one unit was addressed, and that unit is 1.
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_GT(requests.count(1) ? requests.at(1) : 0, 0);
}

TEST_F(JournalsWindowTest, DatabaseErrorWhileStoringIsShownAndReleasesEverything)
{
    start(6, 0, 0);
    TForm1 &w = *form;
    // A table that refuses every row stands for any error of the database while storing.
    DatabaseConnection &db = *w.ADOConnection1;
    // The table's creation text gets a CHECK that no record number can pass, so reading succeeds
    // while every stored row fails.
    ASSERT_TRUE(db.execute(
        CreateSQLQuery("Create recs table", "ktzrpnrecsarchive12255420")
            .replace("KTZRPNRecordNumber INT", "KTZRPNRecordNumber INT check (KTZRPNRecordNumber < 0)")));
    const JournalDownloadResult r = w.journals->download(Journal::Measurements);
    EXPECT_FALSE(r.store.ok());
    EXPECT_EQ(r.read, 6);
    // The error goes through the scripted dialogs, which record the caption and text instead of
    // blocking the test.
    ASSERT_EQ(dlg.shown.size(), 1);
    EXPECT_EQ(dlg.shown[0].caption, "Ошибка");
    EXPECT_TRUE(dlg.shown[0].text.contains("CHECK constraint failed")) << dlg.shown[0].text.toStdString();
    EXPECT_FALSE(w.Form7->isVisible());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(w.statusIsRed());
    EXPECT_FALSE(w.engine().serialLinkBusy() || w.engine().socketLinkBusy());
    EXPECT_EQ(grid("KTZRPNArchiveRecordStringGrid")->model()->rowCount(), 6)
        << "what was read is still shown";
}

TEST_F(JournalsWindowTest, CancelButtonWhileStoringStopsAfterTheBatch)
{
    start(60, 0, 0);
    TForm1 &w = *form;
    // Batches of 10 split the storing of 60 records into several steps, so a cancel can fall
    // between two of them.
    w.journals->setStoreBatch(10);
    // journalStoring marks the start of storing; singleShot(0) defers the click to the next pass
    // of the event loop inside storing, so the first batch of 10 is stored before the cancel is
    // seen.
    QObject::connect(w.journals.get(), &JournalsController::journalStoring,
        [&] { QTimer::singleShot(0, w.Form7->CancelRequestButton, &QPushButton::click); });
    const JournalDownloadResult r = w.journals->download(Journal::Measurements);
    EXPECT_EQ(r.read, 60);
    EXPECT_TRUE(r.store.cancelled);
    EXPECT_EQ(stored("ktzrpnrecsarchive12255420"), 10);
    EXPECT_EQ(grid("KTZRPNArchiveRecordStringGrid")->model()->rowCount(), 60) << "every record read is shown";
    // The stop label reports both counts: 60 read of 60 and 10 stored.
    EXPECT_EQ(w.Form7->Label1->text(),
        t(journalTexts(Journal::Measurements).stopText) + " Считано записей: 60 из 60, сохранено в БД: 10.");
    EXPECT_FALSE(w.Form7->isVisible());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.engine().serialLinkBusy() || w.engine().socketLinkBusy());
}

TEST_F(JournalsWindowTest, QuietModeShowsNoWindowAndNoStatus)
{
    start(5, 0, 0);
    TForm1 &w = *form;
    // Set after start, so selecting the device ran with QuietMode off.
    w.state.QuietMode = true;
    // A known status text that a quiet download must leave untouched.
    w.setStatus("прежний текст");
    bool shown = false;
    ShowProbe probe(w.Form7, [&] { shown = true; });
    const JournalDownloadResult r = w.journals->download(Journal::Measurements);
    EXPECT_TRUE(r.complete());
    EXPECT_FALSE(shown);
    EXPECT_EQ(w.statusText(), "прежний текст");
    EXPECT_EQ(stored("ktzrpnrecsarchive12255420"), 5);
    EXPECT_EQ(grid("KTZRPNArchiveRecordStringGrid")->model()->rowCount(), 5);
}

TEST_F(JournalsWindowTest, OpeningAJournalPageOffersTheDownload)
{
    start(7, 4, 2);
    TForm1 &w = *form;
    auto *tabs = w.findChild<QTabWidget *>("PageControl");
    // Refused: nothing is read, the dialog had the device's and the page's counts.
    dlg.dialogAnswers.enqueue(2);
    tabs->setCurrentIndex(static_cast<int>(MainPage::EventsJournal));
    // Form5 keeps the values of the offer it showed: kind 2, 4 events on the device and none on
    // the page yet.
    EXPECT_EQ(w.Form5->JournalKind, 2);
    EXPECT_EQ(w.Form5->RecordsOnDevice, 4);
    EXPECT_EQ(w.Form5->RecordsOnTab, 0);
    EXPECT_EQ(w.Form5->windowTitle(), "Выполнить загрузку журнала событий?");
    EXPECT_EQ(grid("KTZRPNEventRecordStringGrid")->model()->rowCount(), 0);
    // The switch count edit already shows the device's 2 records although that journal has not
    // been read yet.
    EXPECT_EQ(find<QLineEdit>("KTZRPNNumOfSwitchArchiveRecsEdit")->text(), "2");
    // Accepted: the journal comes.
    w.state.QuietMode = true;
    dlg.dialogAnswers.enqueue(1);
    tabs->setCurrentIndex(static_cast<int>(MainPage::SwitchJournal));
    EXPECT_FALSE(w.state.QuietMode) << "the offer clears QuietMode";
    EXPECT_EQ(grid("KTZRPNSwitchArchiveRecordStringGrid")->model()->rowCount(), 2);
    // The page shows what the device holds: no offer.
    const int dialogs = dlg.shown.size();
    tabs->setCurrentIndex(static_cast<int>(MainPage::MainWindow));
    tabs->setCurrentIndex(static_cast<int>(MainPage::SwitchJournal));
    EXPECT_EQ(dlg.shown.size(), dialogs);
}

TEST_F(JournalsWindowTest, OfferDialogTextAndKeys)
{
    start(0, 0, 0);
    // Form5 is driven directly here, without a download behind it.
    TForm5 &d = *form->Form5;
    // Kind 1 is the measurement journal, as the title checked below shows.
    d.JournalKind = 1;
    d.RecordsOnDevice = 120;
    d.RecordsOnTab = 100;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Выполнить загрузку журнала измерений?");
    EXPECT_EQ(d.Memo1->toPlainText(),
        "Число записей в журнале измерений устройства равно 120; число записей на вкладке журнала в "
        "программе "
        "равно 100. Для загрузки недостающих записей нажмите кнопку \"Загрузить\" или клавишу \"Enter\", для "
        "отмены загрузки недостающих записей нажмите кнопку \"Отменить\" или клавишу \"Escape\".");
    EXPECT_EQ(d.ButtonOK->text(), "Загрузить");
    EXPECT_EQ(d.ButtonCancel->text(), "Отменить");
    // Escape refuses with result 2 and hides the dialog.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), 2);
    EXPECT_FALSE(d.isVisible());
    // The key decides the result, not the focused widget: Return accepts (1) even on the Cancel
    // button, and Escape refuses (2) even on the OK button.
    struct Key {
        QWidget *target;
        Qt::Key key;
        int result;
    };
    for (const Key k : {Key {d.Memo1, Qt::Key_Return, 1}, Key {d.ButtonCancel, Qt::Key_Return, 1},
             Key {d.ButtonOK, Qt::Key_Escape, 2}, Key {d.Memo1, Qt::Key_Escape, 2}}) {
        d.show();
        QTest::keyClick(k.target, k.key);
        EXPECT_EQ(d.result(), k.result);
    }
    // An unknown kind gives an empty journal name in the title and the text, and -1 in place of
    // the device's count although RecordsOnDevice still holds 120.
    d.JournalKind = 7;
    d.Form5InfoShow();
    EXPECT_EQ(d.windowTitle(), "Выполнить загрузку журнала ?");
    EXPECT_TRUE(d.Memo1->toPlainText().startsWith("Число записей в журнале  устройства равно -1; "));
}

TEST_F(JournalsWindowTest, CodeColumnDecodesTheEvent)
{
    start(0, 0, 0);
    TForm1 &w = *form;
    // The codes file names code 1 only, so code 999 shows the text for an unknown event.
    const QString csv = dir.filePath("codes.csv");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1;Включение питания\n");
    f.close();
    ASSERT_TRUE(importEventCodesCsv(*w.ADOConnection1, csv).ok);
    EventRecord e;
    e.DateTime = 45000.5;
    // Three events are appended directly: flag 0 and flag 1 with code 1, and flag 5 with code 999;
    // the dialogs show flag 0 as a departed event, flag 1 as an arrived one and flag 5 as
    // departed.
    for (const auto &[flag, code] : {std::pair {0, 1}, std::pair {1, 1}, std::pair {5, 999}}) {
        e.Flag = flag;
        e.Code = code;
        w.deviceData().EventRecords << e;
    }
    // fill rebuilds the model from deviceData().EventRecords, with no download involved.
    w.journals->pageOf(Journal::Events).model->fill();
    JournalsController &c = *w.journals;
    ASSERT_EQ(c.pageOf(Journal::Events).model->rowCount(), 3);
    // The handler takes the column first and then the row, with grid row 0 being the title row:
    // (3, 1) is the code cell of the first event.
    c.KTZRPNEventRecordStringGridSelectCell(3, 1);
    c.KTZRPNEventRecordStringGridSelectCell(3, 2);
    c.KTZRPNEventRecordStringGridSelectCell(3, 3);
    // The title row and other columns show nothing.
    c.KTZRPNEventRecordStringGridSelectCell(3, 0);
    c.KTZRPNEventRecordStringGridSelectCell(2, 1);
    c.KTZRPNEventRecordStringGridSelectCell(4, 1);
    ASSERT_EQ(dlg.shown.size(), 3);
    EXPECT_EQ(dlg.shown[0].caption, "Расшифровка события");
    EXPECT_EQ(dlg.shown[0].text, "Ушло событие № 1: Включение питания.");
    EXPECT_EQ(dlg.shown[1].text, "Пришло событие № 1: Включение питания.");
    EXPECT_EQ(dlg.shown[2].text, "Ушло событие № 999: Cобытие неизвестное.");
    EXPECT_FALSE(w.engine().serialLinkBusy() || w.engine().socketLinkBusy()) << "the flags come back";

    // A click on a code cell of the grid itself.
    QTableView *g = grid("KTZRPNEventRecordStringGrid");
    // The grid is shown large enough for the code column to be laid out, so visualRect gives a
    // real point to click; model row 1 is the second event, which has flag 1.
    g->resize(1200, 300);
    g->show();
    const QRect r = g->visualRect(g->model()->index(1, 3));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(dlg.shown.size(), 4);
    EXPECT_EQ(dlg.shown[3].text, "Пришло событие № 1: Включение питания.");
    // The mouse-move handler shows a pointing hand over code cells and the arrow elsewhere.
    c.KTZRPNEventRecordStringGridMouseMove(r.center());
    EXPECT_EQ(g->viewport()->cursor().shape(), Qt::PointingHandCursor);
    c.KTZRPNEventRecordStringGridMouseMove(g->visualRect(g->model()->index(1, 1)).center());
    EXPECT_EQ(g->viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(JournalsWindowTest, ProgressWindowIsReusableAndCentresItsTexts)
{
    start(0, 0, 0);
    TForm7 &p = *form->Form7;
    EXPECT_EQ(p.objectName(), "Form7");
    EXPECT_EQ(p.parent(), nullptr) << "a disabled main window must not disable it";
    EXPECT_EQ(p.windowTitle(), "Выполнение начального опроса для выбранного устройства");
    EXPECT_EQ(p.Label2->text(), " Пожалуйста, подождите.");
    EXPECT_EQ(p.CancelRequestButton->text(), "Завершить опрос");
    p.setLabel1("Идет начальный опрос выбранного устройства.");
    p.setBar(3, 10);
    p.setElapsed(12);
    // The main window is disabled as it is during a download; Form7 has no parent, so its Cancel
    // button stays enabled.
    form->setEnabled(false);
    p.showCentred();
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.CancelRequestButton->isEnabled());
    EXPECT_EQ(p.ElapsedLabel->text(), "Время загрузки: 12 сек.");
    EXPECT_EQ(p.ProgressBar->value(), 3);
    // Label1 and the button are centred within a pixel; the right gap subtracts 1 because
    // QRect::right() is left + width - 1.
    for (QWidget *wdg : {static_cast<QWidget *>(p.Label1), static_cast<QWidget *>(p.CancelRequestButton)}) {
        const int left = wdg->geometry().left(), right = p.width() - wdg->geometry().right() - 1;
        EXPECT_LE(std::abs(left - right), 1) << wdg->objectName().toStdString();
    }
    // Escape cancels instead of hiding the window.
    form->engine().clearBreak();
    QTest::keyClick(&p, Qt::Key_Escape);
    EXPECT_TRUE(form->engine().breakRequested());
    EXPECT_TRUE(p.isVisible());
    // The window is hidden and the main window re-enabled, so teardown starts from the normal
    // state.
    p.hide();
    form->setEnabled(true);
}

// The window and a command line download one journal of the controller at once: each stores
// exactly the device's journal or stops with "another master" keeping only the device's records.
TEST_F(JournalsWindowTest, BesideACommandLineReadingTheSameJournal)
{
    // Late replies: the two downloads last long enough to meet, however fast the machine.
    start(300, 0, 100, QJsonArray {QJsonObject {{"action", "none"}, {"function", 3}, {"delay_ms", 1}}});
    TForm1 &w = *form;
    const QString port = QString("127.0.0.1:%1").arg(sim.tcpPort());
    for (Journal kind : {Journal::Measurements, Journal::Switchings}) {
        SCOPED_TRACE(journalName(kind).toStdString());
        // The table name for the simulated device's serial, shared by the window, the command line
        // and the lone run.
        const QString table = DeviceTableNames::forSerial(12255420).name(kind);
        const QString cliDir = dir.filePath("cli-" + journalName(kind)),
                      aloneDir = dir.filePath("alone-" + journalName(kind));
        ASSERT_TRUE(QDir().mkpath(cliDir) && QDir().mkpath(aloneDir));
        QProcess cli;
        // Progress lines are read from stderr, which leaves stdout holding only the JSON result
        // read at the end.
        cli.setReadChannel(QProcess::StandardError);
        cli.start(KTZRPN_CLI_PATH,
            {"--tcp", port, "--json", "download", journalName(kind), "--progress", "--data-dir", cliDir});
        // The window starts once the command line reads records.
        while (!cli.readAll().contains("read ") && cli.state() != QProcess::NotRunning)
            cli.waitForReadyRead(5000);
        // The window's download runs while the command line is still reading.
        const JournalDownloadResult r = w.journals->download(kind);
        ASSERT_TRUE(cli.state() == QProcess::NotRunning || cli.waitForFinished(90000));
        // A lone download after both others, into a fresh directory, gives the device's journal as
        // the reference.
        ASSERT_EQ(
            runCliProcess({"--tcp", port, "download", journalName(kind), "--data-dir", aloneDir}).status, 0);
        DatabaseConnection alone;
        ASSERT_TRUE(alone.openWorking(aloneDir).ok);
        const QStringList device = journalRows(alone, kind, table);
        ASSERT_FALSE(device.isEmpty());

        const QStringList inWindow = journalRows(*w.ADOConnection1, kind, table);
        // Either outcome is allowed: a complete download holds exactly the device's journal;
        // otherwise it must be the other-master stop, with no row the device lacks, a red status
        // and the stop label.
        if (r.complete()) {
            EXPECT_EQ(inWindow, device);
        } else {
            EXPECT_TRUE(r.otherMaster);
            EXPECT_EQ(rowsNotOnTheDevice(inWindow, device), QStringList());
            EXPECT_TRUE(w.Form7->Label1->text().startsWith(
                t(journalTexts(kind).stopText) + " Устройство опрашивает другой мастер."));
            EXPECT_TRUE(w.statusIsRed());
        }
        DatabaseConnection cliDb;
        ASSERT_TRUE(cliDb.openWorking(cliDir).ok);
        const QStringList byCli = journalRows(cliDb, kind, table);
        // Exit code 0 means the command line stored the whole journal; any other code must carry
        // the other-master error in its JSON.
        if (cli.exitCode() == 0) {
            EXPECT_EQ(byCli, device);
        } else {
            const QJsonObject o = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
            EXPECT_EQ(o.value("error").toString(), "other-master");
            EXPECT_EQ(rowsNotOnTheDevice(byCli, device), QStringList());
        }
        EXPECT_TRUE(w.isEnabled());
        // Whatever happened, the window ends enabled and no link is left busy.
        EXPECT_FALSE(w.engine().linkBusy());
    }
}

}  // namespace
