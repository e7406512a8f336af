/*
 * Builds the three record-journal pages (a count field, an elapsed-time label, a request button
 * and a grid over a JournalGridModel) and runs each journal download through JournalDownload, with
 * a WindowProgress passing its reports on to the page and to the TForm7 window. download() gathers
 * a JournalDownloadSetup from the workbench, claims the selected device, runs the download and
 * then makes the main window usable again whatever the outcome. Opening a journal tab reads the
 * device's counters and, when a count differs from the grid's row count, offers a download through
 * TForm5. On the events grid, a click on the code column looks the code up in the database and
 * shows its decoded text.
 */
#include "journals/journals_controller.h"

#include "common/clock.h"
#include "common/datetime_days.h"
#include "database/controller_claim.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "database/event_codes.h"
#include "frame/device_download_claim.h"
#include "frame/display_pause.h"
#include "frame/main_page.h"
#include "frame/widgets.h"
#include "frame/window_link_address.h"
#include "frame/workbench.h"
#include "journals/journal_grid_model.h"
#include "journals/journal_load_dialog.h"
#include "journals/journal_progress.h"
#include "journals/request_progress_window.h"
#include "modbus/request_engine.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The main page and the object names of one journal's controls.
struct PageNames {
    MainPage page;
    const char *countEdit, *timeLabel, *button, *grid;
};

const PageNames &namesOf(Journal kind)
{
    static const PageNames names[3] = {
        {MainPage::ArchiveJournal, "KTZRPNNumOfArchiveRecsEdit", "LabelKTZRPNTimeOfArchiveDownload",
            "KTZRPNArchiveRequestButton", "KTZRPNArchiveRecordStringGrid"},
        {MainPage::EventsJournal, "KTZRPNNumOfEventsRecsEdit", "LabelKTZRPNTimeOfEventsDownload",
            "KTZRPNEventJournalRequestButton", "KTZRPNEventRecordStringGrid"},
        {MainPage::SwitchJournal, "KTZRPNNumOfSwitchArchiveRecsEdit",
            "LabelKTZRPNTimeOfSwitchArchiveDownload", "KTZRPNSwitchArchiveRequestButton",
            "KTZRPNSwitchArchiveRecordStringGrid"},
    };
    // Entries exist for the kinds numbered 1 to 3, in the order archive, events, switchings. The
    // same order is used by pages_ and by the three Clear...Grid methods (indexes 0, 1, 2).
    return names[int(kind) - 1];
}

// Hand cursor over the code column of the events grid.
class MouseMoveFilter : public QObject
{
public:
    // The parent owns the filter, so it lives as long as the controller.
    MouseMoveFilter(QObject *parent, std::function<void(const QPoint &)> onMove)
        : QObject(parent), onMove_(std::move(onMove))
    { }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The filter is installed on the grid's viewport, so the point is in viewport coordinates,
        // which is what rowAt and columnAt expect.
        if (e->type() == QEvent::MouseMove) onMove_(static_cast<QMouseEvent *>(e)->position().toPoint());
        // The base returns false, so the move is never consumed and the view still handles it.
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void(const QPoint &)> onMove_;
};

}  // namespace

// The journal's page and the progress window, as a download reports to them.
class JournalsController::WindowProgress : public JournalProgress
{
public:
    // page_ refers into the controller's pages_. A WindowProgress lives only on download()'s
    // stack, for the length of one run.
    WindowProgress(JournalsController &c, Journal kind) : c_(c), kind_(kind), page_(c.pages_[int(kind) - 1])
    { }
    // Set by open and cleared by close; download() reads it to decide whether it must hide form7_
    // itself.
    bool opened = false;

    // Disables the main window while form7_ stays usable, then resets the count text to empty,
    // hides the bar (a total of 0) and shows a time of 0 before showing the window in front.
    void open(const QString &caption, const QString &label1) override
    {
        TForm7 &f = c_.form7_;
        f.setCaption(caption);
        f.setLabel1(label1);
        f.setLabel3(QString());
        f.setBar(0, 0);
        f.setElapsed(0);
        c_.wb_.mainWindow()->setEnabled(false);
        f.showCentred();
        opened = true;
    }
    void close() override
    {
        // finish also gives the window back the initial-poll caption, so the next user does not
        // see this download's caption.
        c_.form7_.finish();
        opened = false;
    }
    void setLabel1(const QString &text) override { c_.form7_.setLabel1(text); }
    void setLabel3(const QString &text) override { c_.form7_.setLabel3(text); }
    // The bar and the time also show in a progress window that a device selection owns.
    void setBar(int done, int total) override
    {
        // When form7_ is hidden, the bar value is dropped; only the page's label keeps showing the
        // time.
        if (c_.form7_.isVisible()) c_.form7_.setBar(done, total);
    }
    void setElapsed(qint64 seconds) override
    {
        // The page's own label is updated whether or not the window is shown.
        page_.timeLabel->setText(elapsedText(seconds));
        if (c_.form7_.isVisible()) c_.form7_.setElapsed(seconds);
    }
    // Between storing batches the window takes its clicks (the cancel button) and repaints.
    void stored(int, int) override { QCoreApplication::processEvents(); }
    // Goes through the controller's pause, which does nothing after setDisplayPauses(false).
    void pause(int ms) override { c_.pause(ms); }
    void deviceCount(int count) override { c_.showCount(kind_, count); }
    // Oscillograms has no grid of its own here and clears the switchings grid (pages_[2]).
    void clearGrid() override
    {
        switch (kind_) {
        case Journal::Measurements:
            c_.ClearArchiveRecordGrid();
            break;
        case Journal::Events:
            c_.ClearEventsRecordGrid();
            break;
        case Journal::Oscillograms:
        case Journal::Switchings:
            c_.ClearSwitchRecordGrid();
            break;
        }
    }
    void fillGrid() override { page_.model->fill(); }
    // Emitted on the controller, so anything connected to JournalsController hears it, whichever
    // page started the download.
    void storingStarted() override { emit c_.journalStoring(kind_); }
    void storingFinished() override { emit c_.journalStored(kind_); }

private:
    JournalsController &c_;
    Journal kind_;
    Page &page_;
};

// Pages are built first, so their controls exist before any signal can reach them.
JournalsController::JournalsController(
    Workbench &wb, TForm7 &progressWindow, TForm5 &offerDialog, QObject *parent)
    : QObject(parent), wb_(wb), form7_(progressWindow), form5_(offerDialog)
{
    for (Journal k : kRecordJournals) buildPage(k);
    // Cancel only asks the engine to break. The download in progress notices that request and
    // ends, and the window is hidden when download() returns.
    connect(&form7_, &TForm7::cancelRequested, this, [this] { wb_.engine().requestBreak(); });
    // Without a tab widget named "PageControl", tab changes are never connected, so no download is
    // offered.
    if (auto *tabs = wb_.mainWindow()->findChild<QTabWidget *>(QStringLiteral("PageControl")))
        connect(tabs, &QTabWidget::currentChanged, this, &JournalsController::onPageChanged);

    QWidget *debug = wb_.page(MainPage::Debug);
    // The counters button is added only if the debug page's layout is a box layout; otherwise the
    // button does not exist.
    if (auto *l = qobject_cast<QBoxLayout *>(debug->layout())) {
        auto *b = named(new QPushButton(QStringLiteral("Получить число записей в журналах")),
            "KTZRPNGetArchiveEventRecordsNumberButton");
        l->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this] { KTZRPNGetArchiveEventRecordsNumberButtonClick(); });
    }
}

JournalsController::~JournalsController() = default;

void JournalsController::buildPage(Journal kind)
{
    const PageNames &n = namesOf(kind);
    // The page entry for a kind is at its number minus one, the same index that namesOf and pageOf
    // use.
    Page &p = pages_[int(kind) - 1];
    QWidget *page = wb_.page(n.page);
    auto *panel = named(new QWidget,
        kind == Journal::Measurements ? "ArchivePanel"
            : kind == Journal::Events ? "EventsPanel"
                                      : "SwitchArchivePanel");
    auto *row = new QHBoxLayout(panel);
    row->addWidget(new QLabel(QStringLiteral("Записей в устройстве:")));
    p.countEdit = named(new QLineEdit, n.countEdit);
    p.countEdit->setReadOnly(true);
    p.countEdit->setMaximumWidth(100);
    row->addWidget(p.countEdit);
    p.timeLabel = named(new QLabel(elapsedText(0)), n.timeLabel);
    row->addWidget(p.timeLabel);
    p.requestButton = named(new QPushButton(QStringLiteral("Обновить")), n.button);
    row->addWidget(p.requestButton);
    row->addStretch(1);

    // The model reads the same device data that the download fills, so fillGrid only has to ask it
    // to refill.
    p.model = new JournalGridModel(kind, wb_.deviceData(), this);
    p.grid = named(new QTableView, n.grid);
    p.grid->setModel(p.model);
    p.grid->verticalHeader()->hide();
    p.grid->verticalHeader()->setDefaultSectionSize(22);
    p.grid->setShowGrid(true);
    p.grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    p.grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    p.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p.grid->setWordWrap(false);
    // A date column at least as wide as a whole date in the grid's font, with the cell's margins.
    constexpr int kCellPadding = 16;
    // Each column gets the larger of the model's width and the measured width. For example, a
    // model width of 120 and widest text measuring 130 px give max(120, 130 + 16) = 146. A column
    // with no widest text keeps 120.
    const QVector<int> widths = JournalGridModel::widths(kind);
    for (int c = 0; c < widths.size(); ++c) {
        const QString widest = JournalGridModel::widestText(kind, c);
        const int needed =
            widest.isEmpty() ? 0 : p.grid->fontMetrics().horizontalAdvance(widest) + kCellPadding;
        p.grid->setColumnWidth(c, qMax(widths[c], needed));
    }

    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(panel);
    l->addWidget(p.grid, 1);

    // The button runs download() directly, and its result is dropped.
    connect(p.requestButton, &QPushButton::clicked, this, [this, kind] { download(kind); });
    // Only the events grid gets the hand cursor and the decoding box.
    if (kind == Journal::Events) {
        p.grid->setMouseTracking(true);
        p.grid->viewport()->installEventFilter(new MouseMoveFilter(
            this, [this](const QPoint &pos) { KTZRPNEventRecordStringGridMouseMove(pos); }));
        const auto select = [this](const QModelIndex &i) {
            // row() + 1 turns the model row into the string-grid numbering, where row 0 is the
            // title row; SelectCell subtracts the 1 again.
            if (i.isValid()) KTZRPNEventRecordStringGridSelectCell(i.column(), i.row() + 1);
        };
        // Decoding runs on both clicked and activated (for example, Enter on the current cell).
        connect(p.grid, &QTableView::clicked, this, select);
        connect(p.grid, &QTableView::activated, this, select);
    }
}

void JournalsController::showCount(Journal kind, int count)
{
    pages_[int(kind) - 1].countEdit->setText(QString::number(count));
}

void JournalsController::pause(int ms)
{
    // displayPause is given the engine; with pauses off, no wait happens at all.
    if (pauses_) displayPause(wb_.engine(), ms);
}

void JournalsController::ClearArchiveRecordGrid()
{
    pages_[0].model->clear();
}

void JournalsController::ClearEventsRecordGrid()
{
    pages_[1].model->clear();
}

void JournalsController::ClearSwitchRecordGrid()
{
    pages_[2].model->clear();
}

void JournalsController::KTZRPNArchiveRequestButtonClick()
{
    download(Journal::Measurements);
}

void JournalsController::KTZRPNEventJournalRequestButtonClick()
{
    download(Journal::Events);
}

void JournalsController::KTZRPNSwitchArchiveRequestButtonClick()
{
    download(Journal::Switchings);
}

JournalDownloadResult JournalsController::download(Journal kind)
{
    RequestEngine &e = wb_.engine();
    const DeviceEntry *device = wb_.state.selectedDevice();
    // With no selected device, a busy link or the engine closing, an empty result comes back and
    // nothing is shown.
    if (!device || e.linkBusy() || e.isClosing()) return {};

    JournalDownloadSetup setup;
    setup.kind = kind;
    setup.address = windowLinkAddress(e, device->Address);
    setup.db = wb_.database();
    const DeviceTableNames names = DeviceTableNames::forSerial(quint32(device->SerialNumber));
    setup.tableName = names.name(kind);
    // Device tables are created only when a database is open and this journal's table is missing;
    // with no database, setup.db stays null and is passed on as it is.
    if (setup.db && setup.db->isOpen() && !setup.db->hasTable(setup.tableName))
        ensureDeviceTables(*setup.db, names);
    setup.quiet = wb_.state.QuietMode;
    setup.batchActive = e.batchOperationActive();
    setup.batchSize = storeBatch_;
    const Clock &clock = wb_.clock();
    // The clock is read each time setup.now is called, not once here. The reference is to the
    // workbench's clock, which outlives the run.
    setup.now = [&clock] { return DateTimeDays::fromDateTime(clock.now()); };

    // A collector reading this controller into the same server finishes first.
    const auto claim = claimSelectedDevice(wb_);
    // If the claim fails, nothing is downloaded. Otherwise the claim stays in scope until
    // download() returns, so the whole run and the clean-up happen under it.
    if (!claim) return {};
    // Only a switchings download sets the flag, but it is cleared after every download.
    if (kind == Journal::Switchings) SwitchJournalLoading = true;
    WindowProgress progress(*this, kind);
    JournalDownload run(e, wb_.deviceData(), progress);
    const JournalDownloadResult result = run.run(setup);

    // Every way out: the flag cleared, the window closed (unless the batch owns it), the main
    // window usable again.
    SwitchJournalLoading = false;
    // While a batch operation is active, the batch owns form7_ and keeps it shown between
    // downloads.
    if (progress.opened && !setup.batchActive) form7_.finish();
    QWidget *main = wb_.mainWindow();
    main->setEnabled(true);
    main->activateWindow();
    // The error box needs all four conditions: the download started, at least one record was read,
    // storing failed and the mode is not quiet. For example, a storing error after 300 records
    // read gives the box; the same error with nothing read gives none.
    if (result.started && !result.store.ok() && result.read > 0 && !setup.quiet)
        wb_.showMessage(QStringLiteral("Ошибка"), result.store.error, DialogIcon::Error);
    return result;
}

void JournalsController::KTZRPNGetArchiveEventRecordsNumberButtonClick()
{
    const DeviceEntry *device = wb_.state.selectedDevice();
    DeviceDataState &data = wb_.deviceData();
    // With no device selected, the workbench's current device address is used instead.
    const int address = device ? device->Address : wb_.state.CurrentDeviceAddress;
    RequestEngine &e = wb_.engine();
    if (e.linkBusy() || e.isClosing()) return;
    JournalDownload::readCounters(e, data, windowLinkAddress(e, address), wb_.state.QuietMode);
    // The counts are copied into the public members, which offerDownload compares against the
    // tab's row count.
    ArchiveRecordsOnDevice = data.ArchiveRecordsNumber;
    EventRecordsOnDevice = data.EventRecordsNumber;
    SwitchRecordsOnDevice = data.SwitchRecordsNumber;
    // A negative count is not shown, and the field keeps its previous text.
    if (ArchiveRecordsOnDevice >= 0) showCount(Journal::Measurements, ArchiveRecordsOnDevice);
    if (EventRecordsOnDevice >= 0) showCount(Journal::Events, EventRecordsOnDevice);
    if (SwitchRecordsOnDevice >= 0) showCount(Journal::Switchings, SwitchRecordsOnDevice);
}

void JournalsController::onPageChanged(int index)
{
    // The tab index is taken as the MainPage value itself; an index outside the page range is
    // ignored.
    if (index < 0 || index >= kMainPageCount) return;
    offerDownload(static_cast<MainPage>(index));
}

void JournalsController::offerDownload(MainPage page)
{
    Journal kind;
    // Pages other than the three journal pages offer nothing.
    if (page == MainPage::ArchiveJournal)
        kind = Journal::Measurements;
    else if (page == MainPage::SwitchJournal)
        kind = Journal::Switchings;
    else if (page == MainPage::EventsJournal)
        kind = Journal::Events;
    else
        return;
    RequestEngine &e = wb_.engine();
    if (!e.deviceAnswering() || !wb_.state.selectedDevice() || e.isClosing()) return;
    if (e.linkBusy()) return;  // the counters would not run: nothing to compare

    QWidget *main = wb_.mainWindow();
    // The main window stays disabled while the counters are read, so no click can start a request
    // in between.
    main->setEnabled(false);
    KTZRPNGetArchiveEventRecordsNumberButtonClick();
    main->setEnabled(true);
    main->activateWindow();
    // If the device stopped answering during the counter read, no offer is made.
    if (!e.deviceAnswering()) return;

    const int onTab = pageOf(kind).model->rowCount();
    int onDevice = 0;
    switch (kind) {
    case Journal::Measurements:
        ArchiveRecordsOnTab = onTab;
        onDevice = ArchiveRecordsOnDevice;
        break;
    case Journal::Events:
        EventRecordsOnTab = onTab;
        onDevice = EventRecordsOnDevice;
        break;
    case Journal::Oscillograms:
    case Journal::Switchings:
        SwitchRecordsOnTab = onTab;
        onDevice = SwitchRecordsOnDevice;
        break;
    }
    // For example, 120 records on the device against 100 rows on the tab opens the offer. A device
    // count of -1 (not read) or 100 against 100 does not.
    if (onDevice < 0 || onTab == onDevice) return;
    form5_.JournalKind = int(kind);
    form5_.RecordsOnDevice = onDevice;
    form5_.RecordsOnTab = onTab;
    form5_.Form5InfoShow();
    // Only a dialog result of 1 starts the download. QuietMode is cleared first, so this download
    // and any later ones show their window and messages.
    if (wb_.execModal(&form5_) != 1) return;
    wb_.state.QuietMode = false;
    download(kind);
}

void JournalsController::KTZRPNEventRecordStringGridSelectCell(int column, int row)
{
    const JournalGridModel *m = pages_[1].model;
    // Row 0 is the title row. Column 0 is refused because the flag is read from the column to the
    // left of the code.
    if (row == 0 || column < 1 || column >= m->columnCount()) return;
    if (m->headerData(column, Qt::Horizontal).toString() != QStringLiteral("Код")) return;
    if (row - 1 >= m->rowCount()) return;
    bool codeOk = false, flagOk = false;
    int code = m->data(m->index(row - 1, column)).toString().toInt(&codeOk);
    // The flag is the first character of the cell left of the code: 1 gives "Пришло", anything
    // else "Ушло". If either number fails to parse, the box shows code 0 as arriving, with the
    // unknown text.
    int flag = m->data(m->index(row - 1, column - 1)).toString().left(1).toInt(&flagOk);
    if (!codeOk || !flagOk) {
        code = 0;
        flag = 1;
    }
    QString text = QStringLiteral("Cобытие неизвестное.");  // the first letter is the Latin C
    // The event codes are loaded from the database on each click; with no open database, the text
    // stays unknown.
    if (DatabaseConnection *db = wb_.database(); db && db->isOpen()) {
        const QHash<int, QString> codes = loadEventCodes(*db);
        if (codes.contains(code)) text = codes.value(code) + QLatin1Char('.');
    }
    const QString head = flag == 1 ? QStringLiteral("Пришло событие № ") : QStringLiteral("Ушло событие № ");
    wb_.showMessage(QStringLiteral("Расшифровка события"),
        head + QString::number(code) + QStringLiteral(": ") + text, DialogIcon::Information);
}

void JournalsController::KTZRPNEventRecordStringGridMouseMove(const QPoint &viewportPos)
{
    QTableView *g = pages_[1].grid;
    // The hand cursor needs a non-empty grid, a point over a real row (rowAt gives -1 below the
    // last row) and the event code column; anywhere else, the viewport's own cursor comes back.
    const bool overCode = g->model()->rowCount() >= 1 && g->rowAt(viewportPos.y()) >= 0 &&
        g->columnAt(viewportPos.x()) == JournalGridModel::kEventCodeColumn;
    if (overCode)
        g->viewport()->setCursor(Qt::PointingHandCursor);
    else
        g->viewport()->unsetCursor();
}
