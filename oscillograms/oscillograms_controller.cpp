/*
 * Builds the device page, the database page and the debug controls of the oscillograms, and runs
 * their buttons. The device page asks OscillogramDownload for the list and downloads the
 * oscillogram clicked into loaded_, then fills its grid and draws its chart. The database page
 * copies every new oscillogram through copyAll, lists the stored rows, and loads the selected row
 * into shownStored_. WindowProgress turns the download's progress calls into edits of this page
 * and the TForm7 window. Both pages get the same tabs from buildChartPage, and both export through
 * exportToFiles.
 */
#include "oscillograms/oscillograms_controller.h"

#include "charts/chart_navigation.h"
#include "charts/line_chart.h"
#include "common/dialogs.h"
#include "database/controller_claim.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "frame/debug_buttons.h"
#include "frame/device_download_claim.h"
#include "frame/display_pause.h"
#include "frame/main_page.h"
#include "frame/widgets.h"
#include "frame/window_link_address.h"
#include "frame/workbench.h"
#include "journals/request_progress_window.h"
#include "modbus/request_engine.h"
#include "oscillograms/oscillogram_export.h"
#include "oscillograms/oscillogram_grid_model.h"
#include "oscillograms/oscillogram_progress.h"
#include "schema/journal_tables.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kNotLoaded = QStringLiteral("Осциллограмма не загружена!");
const QString kNoSuchNumber = QStringLiteral("Осциллограммы с таким номером не существует!");
const QString kCountFailedBox = QStringLiteral("Прервано получение осциллограммы устройства КТЗ-РПН.") +
    QStringLiteral(" Произошла ошибка при получении данных о числе осциллограмм.") +
    QStringLiteral(" Устройство недоступно.");

// Adds a label and then a 160-pixel edit to the row; read-only edits only show values.
QLineEdit *labeledEdit(QBoxLayout *row, const QString &label, const char *name, bool readOnly)
{
    row->addWidget(new QLabel(label));
    auto *e = named(new QLineEdit, name);
    e->setReadOnly(readOnly);
    e->setMaximumWidth(160);
    row->addWidget(e);
    return e;
}

// Replaces the lines unless the list holds exactly these; no line stays selected.
void setLines(QListWidget *list, const QStringList &lines)
{
    QStringList now;
    for (int i = 0; i < list->count(); ++i) now << list->item(i)->text();
    // An unchanged list is not rebuilt; the selection is cleared either way.
    if (now != lines) {
        list->clear();
        list->addItems(lines);
    }
    list->setCurrentRow(-1);
    list->clearSelection();
}

QString selectedStamp(QListWidget *list)
{
    const QList<QListWidgetItem *> s = list->selectedItems();
    // Only the first selected line counts; the stamp is cut from it by stampOfListLine, and
    // nothing selected gives an empty stamp.
    return s.isEmpty() ? QString() : stampOfListLine(s.first()->text());
}

// The table and chart tabs beside a page's list; both pages have them.
struct SampleTabs {
    QWidget *table;
    QWidget *chart;
};
SampleTabs addSampleTabs(QSplitter *split, const char *name)
{
    auto *tabs = named(new QTabWidget, name);
    SampleTabs t {new QWidget, new QWidget};
    tabs->addTab(t.table, QStringLiteral("Таблица"));
    tabs->addTab(t.chart, QStringLiteral("Осциллограмма"));
    split->addWidget(tabs);
    // The tabs at index 1 take the extra width, while the list or group at index 0 keeps its own.
    split->setStretchFactor(1, 1);
    return t;
}
}  // namespace

// The device page's edits and the bulk copy's request window.
class OscillogramsController::WindowProgress : public OscillogramProgress
{
public:
    explicit WindowProgress(OscillogramsController &c) : c_(c) { }

    // Each override forwards to the controller's widgets; packetRead shows nothing here.
    void countShown(int count) override { c_.countEdit_->setText(QString::number(count)); }
    void loadedStamp(const QString &text) override { c_.stampEdit_->setText(text); }
    void cleared() override { c_.ClearOscillogramsData(); }
    void packetRead(int) override { }

    void open(const QString &caption, const QString &label1) override
    {
        // The window's labels, bar and elapsed time are reset before each showing, and the main
        // window is disabled until the bulk copy handler enables it again.
        TForm7 &f = c_.form7_;
        f.setCaption(caption);
        f.setLabel1(label1);
        f.setLabel3(QString());
        f.setBar(0, 0);
        f.setElapsed(-1);
        c_.wb_.mainWindow()->setEnabled(false);
        f.showCentred();
    }
    void close() override { c_.form7_.finish(); }
    void setLabel1(const QString &text) override { c_.form7_.setLabel1(text); }
    void setLabel3(const QString &text) override { c_.form7_.setLabel3(text); }
    void pause(int ms) override { c_.pause(ms); }

private:
    OscillogramsController &c_;
};

OscillogramsController::OscillogramsController(Workbench &wb, TForm7 &progressWindow, QObject *parent)
    : QObject(parent), wb_(wb), form7_(progressWindow)
{
    buildDevicePage();
    buildDatabasePage();
    buildDebugControls();
    if (auto *tabs = wb_.mainWindow()->findChild<QTabWidget *>(QStringLiteral("PageControl")))
        connect(tabs, &QTabWidget::currentChanged, this, &OscillogramsController::onPageChanged);
    // Every edit, grid and chart starts empty.
    ClearOscillogramsData();
}

OscillogramsController::~OscillogramsController() = default;

// ---- building

OscillogramsController::ChartPage OscillogramsController::buildChartPage(QWidget *table, QWidget *chartTab,
    const char *grid, const char *chart, const QString &toolPrefix, const char *points, const char *values,
    const QString &valuesText, std::function<bool()> hasContent, std::function<void()> draw)
{
    ChartPage p;
    // The model is parented to the controller; the view only shows it.
    p.grid = new OscillogramGridModel(this);
    p.gridView = named(new QTableView, grid);
    p.gridView->setModel(p.grid);
    p.gridView->horizontalHeader()->hide();
    p.gridView->verticalHeader()->hide();
    p.gridView->horizontalHeader()->setDefaultSectionSize(60);
    p.gridView->verticalHeader()->setDefaultSectionSize(22);
    // The grid is read-only; its cells come from the model alone.
    p.gridView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *tl = new QVBoxLayout(table);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(p.gridView);

    auto *cl = new QVBoxLayout(chartTab);
    cl->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    p.points = named(new QCheckBox(QStringLiteral("Точки")), points);
    p.values = named(new QCheckBox(valuesText), values);
    bar->addWidget(p.points);
    bar->addWidget(p.values);
    bar->addStretch(1);
    cl->addLayout(bar);

    p.chart = named(new LineChart, chart);
    // The chart before the buttons among the page's children: the navigation it owns goes
    // first when the page is destroyed, while its buttons still exist.
    cl->addWidget(p.chart, 1);
    // The navigation gets the page's content test and redraw, plus a callback that shows the
    // not-loaded error.
    p.nav = new ChartNavigation(p.chart, toolPrefix, kOscillogramZoomLimit,
        ChartNavigation::Owner {std::move(hasContent), std::move(draw),
            [this] { wb_.showMessage(QStringLiteral("Ошибка"), kNotLoaded, DialogIcon::Error); }});
    int at = 0;
    // The navigation buttons go to the front of the bar, before the two boxes, in the order
    // buttons() gives.
    for (QToolButton *b : p.nav->buttons()) bar->insertWidget(at++, b);
    p.chart->setLegendVisible(true);
    p.chart->setAxisTitle(ChartAxis::Bottom, QStringLiteral("t, сек"));
    p.chart->setAxisTitle(ChartAxis::Left, QStringLiteral("I, A"));
    // The one series is series 0, which clearChartPage and draw empty and refill.
    LineSeries s = p.chart->addSeries(QStringLiteral("I_A"), Qt::red);
    s.setLineWidth(2);
    s.setPointsVisible(false);
    s.setMarksVisible(false);
    return p;
}

void OscillogramsController::buildDevicePage()
{
    QWidget *page = wb_.page(MainPage::Oscillograms);
    auto *l = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    infoButton_ = named(
        new QPushButton(QStringLiteral("Обновить список осциллограмм")), "KTZRPNGetOscillogramsInfoButton");
    top->addWidget(infoButton_);
    countEdit_ =
        labeledEdit(top, QStringLiteral("Число осциллограмм"), "KTZRPNNumberOfOscillationsLabeledEdit", true);
    auto *exportButton =
        named(new QPushButton(QStringLiteral("Экспорт осциллограммы")), "OscillogramExportButton");
    top->addWidget(exportButton);
    top->addStretch(1);
    l->addLayout(top);

    auto *split = new QSplitter(Qt::Horizontal);
    list1_ = named(new QListWidget, "ListBox1");
    list1_->setMinimumWidth(260);
    split->addWidget(list1_);
    const SampleTabs tabs = addSampleTabs(split, "OscillogramPageControl");
    l->addWidget(split, 1);
    device_ = buildChartPage(
        tabs.table, tabs.chart, "OscillogramStringGrid", "Chart1", QStringLiteral("Oscillogram"),
        "KTZRPNOscillogramShowPointsCheckBox", "KTZRPNOscillogramShowValuesCheckBox",
        QStringLiteral("Значения точек"),
        [this] { return !stampEdit_->text().isEmpty() && !loaded_.samples.isEmpty(); },
        [this] { KTZRPNShowDiagramButtonClick(); });

    connect(infoButton_, &QPushButton::clicked, this, [this] { KTZRPNGetOscillogramsInfoButtonClick(); });
    connect(list1_, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportDeviceOscillogram(); });
    connect(
        device_.points, &QCheckBox::clicked, this, [this] { KTZRPNOscillogramShowPointsCheckBoxClick(); });
    connect(
        device_.values, &QCheckBox::clicked, this, [this] { KTZRPNOscillogramShowValuesCheckBoxClick(); });
}

void OscillogramsController::buildDatabasePage()
{
    QWidget *page = wb_.page(MainPage::OscillogramsDB);
    auto *l = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    toDatabaseButton_ = named(new QPushButton(QStringLiteral("Загрузить осциллограммы из прибора")),
        "KTZRPNGetOscillogramsToDatabaseButton");
    top->addWidget(toDatabaseButton_);
    auto *exportButton =
        named(new QPushButton(QStringLiteral("Экспорт осциллограммы")), "DBOscillogramExportButton");
    top->addWidget(exportButton);
    top->addStretch(1);
    l->addLayout(top);

    auto *split = new QSplitter(Qt::Horizontal);
    auto *group = named(new QGroupBox(QStringLiteral("Выбор осциллограммы")), "DBOscillogramChoiceGroup");
    auto *gl = new QVBoxLayout(group);
    auto *countRow = new QHBoxLayout;
    dbCountEdit_ = labeledEdit(countRow, QStringLiteral("Число осциллограмм в БД"),
        "KTZRPNNumberOfDatabaseOscillationsLabeledEdit", true);
    gl->addLayout(countRow);
    dbRefreshButton_ = named(new QPushButton(QStringLiteral("Обновить список осциллограмм из БД")),
        "KTZRPNShowOscillogramFromDatabaseButton");
    gl->addWidget(dbRefreshButton_);
    list2_ = named(new QListWidget, "ListBox2");
    list2_->setMinimumWidth(260);
    gl->addWidget(list2_, 1);
    split->addWidget(group);
    const SampleTabs tabs = addSampleTabs(split, "DBOscillogramPageControl");
    l->addWidget(split, 1);
    stored_ = buildChartPage(
        tabs.table, tabs.chart, "DatabaseOscillogramStringGrid", "Chart2", QStringLiteral("DBOscillogram"),
        "KTZRPNShowPointsOnDatabaseOscillogramCheckBox", "KTZRPNShowValuesOnDatabaseOscillogramCheckBox",
        QStringLiteral("Значения"), [this] { return !list2_->selectedItems().isEmpty(); },
        [this] { ListBox2Click(); });

    connect(toDatabaseButton_, &QPushButton::clicked, this,
        [this] { KTZRPNGetOscillogramsToDatabaseButtonClick(); });
    connect(dbRefreshButton_, &QPushButton::clicked, this,
        [this] { KTZRPNShowOscillogramFromDatabaseButtonClick(); });
    connect(list2_, &QListWidget::itemClicked, this, [this] { ListBox2Click(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportDatabaseOscillogram(); });
    connect(stored_.points, &QCheckBox::clicked, this,
        [this] { KTZRPNShowPointsOnDatabaseOscillogramCheckBoxClick(); });
    connect(stored_.values, &QCheckBox::clicked, this,
        [this] { KTZRPNShowValuesOnDatabaseOscillogramCheckBoxClick(); });
}

void OscillogramsController::buildDebugControls()
{
    QWidget *debug = wb_.page(MainPage::Debug2);
    auto *box = named(new QWidget(debug), "OscillogramDebugPanel");
    auto *row = new QHBoxLayout(box);
    wantedEdit_ = labeledEdit(row, QStringLiteral("Номер текущей осциллограммы"),
        "KTZRPNCurrentOscillationNumberLabeledEdit", false);
    stampEdit_ = labeledEdit(
        row, QStringLiteral("Дата/время текущей осциллограммы"), "KTZRPNOcillogramDateTimeLabeledEdit", true);
    // The debug panel joins the page's box layout when there is one; otherwise a vertical layout
    // is created for it.
    if (auto *l = qobject_cast<QBoxLayout *>(debug->layout()))
        l->addWidget(box);
    else
        (new QVBoxLayout(debug))->addWidget(box);
    connect(addDebugButton(
                debug, "KTZRPNGetOscillogramsQuantityButton", QStringLiteral("Получить число осциллограмм")),
        &QPushButton::clicked, this, [this] { KTZRPNGetOscillogramsQuantityButtonClick(); });
    connect(addDebugButton(
                debug, "KTZRPNGetOscillogramDataButton", QStringLiteral("Получить данные осциллограммы")),
        &QPushButton::clicked, this, [this] { KTZRPNGetOscillogramDataButtonClick(); });
    connect(addDebugButton(debug, "KTZRPNShowDiagramButton", QStringLiteral("Показать осциллограмму")),
        &QPushButton::clicked, this, [this] { KTZRPNShowDiagramButtonClick(); });
}

// ---- helpers

int OscillogramsController::address() const
{
    const DeviceEntry *d = wb_.state.selectedDevice();
    // Without a selected device, address 1 is passed to windowLinkAddress.
    return windowLinkAddress(wb_.engine(), d ? d->Address : 1);
}

QString OscillogramsController::serialText() const
{
    const DeviceEntry *d = wb_.state.selectedDevice();
    // The serial is shown as an unsigned 32-bit number; without a device the text is empty.
    return d ? QString::number(quint32(d->SerialNumber)) : QString();
}

QString OscillogramsController::oscillogramsTable() const
{
    const DeviceEntry *d = wb_.state.selectedDevice();
    DatabaseConnection *db = wb_.database();
    // Empty means no table: there is no device, no database, or it is closed.
    if (!d || !db || !db->isOpen()) return QString();
    const DeviceTableNames names = DeviceTableNames::forSerial(quint32(d->SerialNumber));
    // Missing device tables are created here; a failed creation also gives an empty name.
    if (!db->hasTable(names.OscillogramsTableName) && !ensureDeviceTables(*db, names).ok) return QString();
    return names.OscillogramsTableName;
}

void OscillogramsController::pause(int ms)
{
    // Pauses happen only while pauses_ is set.
    if (pauses_) displayPause(wb_.engine(), ms);
}

// The point markers and the value marks of every series as the two boxes say.
void OscillogramsController::showMarks(ChartPage &p)
{
    for (int i = 0; i < p.chart->seriesCount(); ++i) {
        p.chart->series(i).setPointsVisible(p.points->isChecked());
        p.chart->series(i).setMarksVisible(p.values->isChecked());
    }
    p.chart->replot();
}

void OscillogramsController::clearChartPage(ChartPage &p)
{
    p.grid->clear();
    // Clearing only empties series 0 and the grid; titles and axis settings stay.
    p.chart->setActiveSeries(0);
    p.chart->series(0).clear();
    p.chart->replot();
}

void OscillogramsController::draw(ChartPage &p, int kind, int drive, const QVector<double> &samples)
{
    LineChart &c = *p.chart;
    const LeftAxisRule rule = leftAxisRule(samples);
    c.setAxisAutomatic(ChartAxis::Bottom, true);
    // leftAxisRule decides whether the left axis follows the samples or takes the rule's fixed
    // range.
    if (rule.automatic) {
        c.setAxisAutomatic(ChartAxis::Left, true);
    } else {
        c.setAxisRange(ChartAxis::Left, -200000, 200000);
        c.setAxisRange(ChartAxis::Left, rule.min, rule.max);
    }
    c.setActiveSeries(0);
    LineSeries s = c.series(0);
    s.clear();
    // Titles change only for a known curve; an unknown one keeps the previous titles.
    if (const QString name = curveName(kind, drive); !name.isEmpty()) {
        s.setTitle(name);
        c.setAxisTitle(ChartAxis::Left, curveAxisTitle(kind, drive));
    }
    QVector<double> x(samples.size());
    // The x values are times: point j sits j sample steps from the start.
    for (int j = 0; j < samples.size(); ++j) x[j] = j * kOscillogramSampleStep;
    s.setPoints(x, samples);
    c.layoutChart();
    // layoutChart computes the automatic range first, then widenByMargin widens it and the result
    // is set as a fixed range.
    if (rule.automatic) {
        double min = c.axisMin(ChartAxis::Left), max = c.axisMax(ChartAxis::Left);
        widenByMargin(min, max);
        c.setAxisRange(ChartAxis::Left, min, max);
    }
    // The navigation's full view is this drawn range, stored after the axes are final.
    p.nav->storeFullView();
}

// ---- "Осциллограммы"

void OscillogramsController::KTZRPNGetOscillogramsQuantityButtonClick()
{
    WindowProgress progress(*this);
    // The count reaches the count edit through countShown.
    OscillogramDownload(wb_.engine(), progress).readCount(address());
}

void OscillogramsController::KTZRPNGetOscillogramsInfoButtonClick()
{
    list1_->setEnabled(false);
    infoButton_->setEnabled(false);
    // processEvents lets the disabled list and button repaint before the blocking read.
    QCoreApplication::processEvents();
    WindowProgress progress(*this);
    const OscillogramList list = OscillogramDownload(wb_.engine(), progress).readList(address());
    // The list is replaced only when every block was read; a count of 0 empties it even if the
    // read was not ok.
    if (list.started && list.ok) setLines(list1_, list.lines());
    if (list.started && list.count == 0) list1_->clear();
    list1_->setEnabled(true);
    infoButton_->setEnabled(true);
}

void OscillogramsController::ListBox1Click()
{
    // The click reads the list again and finds the clicked stamp in it, so the current number is
    // used even when the device's numbering has moved since the list was shown.
    const QString stamp = selectedStamp(list1_);
    if (stamp.isEmpty()) {
        // Nothing chosen: nothing to download.
        wb_.showMessage(QStringLiteral("Ошибка"), kNoSuchNumber, DialogIcon::Error);
        return;
    }
    list1_->setEnabled(false);
    infoButton_->setEnabled(false);
    // The old oscillogram is cleared before the list read and the download.
    ClearOscillogramsData();
    WindowProgress progress(*this);
    const OscillogramList list = OscillogramDownload(wb_.engine(), progress).readList(address());
    if (list.started && list.ok) setLines(list1_, list.lines());
    list1_->setEnabled(true);
    infoButton_->setEnabled(true);
    if (!list.started || !list.ok) return;
    for (int i = 0; i < list.entries.size(); ++i) {
        if (list.entries[i].stampText != stamp) continue;
        list1_->setCurrentRow(i);
        wantedEdit_->setText(QString::number(list.entries[i].number));
        // The data handler reads the number from wantedEdit_, so the edit is set first.
        KTZRPNGetOscillogramDataButtonClick();
        return;
    }
    // The stamp is gone from the device's list, so the selection is dropped and the information
    // box explains why.
    list1_->setCurrentRow(-1);
    list1_->clearSelection();
    wb_.showMessage(QStringLiteral("Информация"),
        QStringLiteral(
            "Осциллограмма не найдена. Возможные причины: она была удалена при очистке устройства или "
            "перезаписана!"),
        DialogIcon::Information);
}

void OscillogramsController::KTZRPNGetOscillogramDataButtonClick()
{
    RequestEngine &engine = wb_.engine();
    const QString wantedText = wantedEdit_->text().trimmed();
    if (wantedText.isEmpty()) {
        wb_.showMessage(QStringLiteral("Ошибка"), QStringLiteral("Не задан номер нужной осциллограммы!"),
            DialogIcon::Error);
        return;
    }
    bool ok = false;
    // Text such as "12a" fails here and gets a red status, a protocol line, a break and an error
    // box.
    const int wanted = wantedText.toInt(&ok);
    if (!ok) {
        const QString error = QStringLiteral("'%1' не является целым числом").arg(wantedText);
        wb_.setStatus(QStringLiteral(
                          "Прервано задание номера нужной осциллограммы устройства КТЗ-РПН. Произошла ошибка "
                          "при преобразовании данных."),
            true);
        engine.AddProtocolString(QStringLiteral("Произошла ошибка преобразования вводимых данных: ") + error);
        engine.RequestBreakProc();
        wb_.showMessage(QStringLiteral("Ошибка ввода данных"),
            QStringLiteral("Произошла ошибка преобразования вводимых данных: ") + error +
                QStringLiteral(". Проверьте правильность данных в полях ввода."),
            DialogIcon::Error);
        return;
    }
    OscillogramDownloadSetup setup;
    setup.address = address();
    setup.wanted = wanted;
    setup.db = wb_.database();
    setup.table = oscillogramsTable();
    setup.toDatabaseMode = OscillogramsToDatabaseMode;
    // A collector reading this controller into the same server finishes first.
    const auto claim = claimSelectedDevice(wb_);
    // No claim means no download; the claim is kept until the handler returns.
    if (!claim) return;
    WindowProgress progress(*this);
    const OscillogramDownloadResult r = OscillogramDownload(engine, progress).download(setup);
    // Only Loaded goes on; count and number errors show boxes, and the other outcomes return
    // without one.
    switch (r.outcome) {
    case OscillogramOutcome::CountFailed:
        wb_.showMessage(QStringLiteral("Ошибка ввода данных"), kCountFailedBox, DialogIcon::Error);
        return;
    case OscillogramOutcome::NoSuchNumber:
        wantedEdit_->clear();
        wb_.showMessage(QStringLiteral("Ошибка"), kNoSuchNumber, DialogIcon::Error);
        return;
    case OscillogramOutcome::Loaded:
        break;
    default:
        return;
    }
    // A store error turns only the status red; the loaded oscillogram is still shown.
    if (!r.store.ok && !r.store.error.isEmpty())
        wb_.setStatus(QStringLiteral("Ошибка БД: ") + r.store.error, true);
    // In to-database mode the oscillogram is stored but not shown.
    if (OscillogramsToDatabaseMode) return;
    loaded_ = r.oscillogram;
    // The grid is filled before the draw, and the curve name becomes its row title.
    device_.grid->fill(curveName(loaded_.info.Kind, loaded_.info.DriveNumber), loaded_.samples);
    KTZRPNShowDiagramButtonClick();
}

void OscillogramsController::KTZRPNShowDiagramButtonClick()
{
    // The chart is drawn only with both a stamp in the edit and samples in loaded_.
    if (stampEdit_->text().isEmpty() || loaded_.samples.isEmpty()) {
        wb_.showMessage(QStringLiteral("Ошибка"), kNotLoaded, DialogIcon::Error);
        return;
    }
    ResetOscillogramButtons();
    draw(device_, loaded_.info.Kind, loaded_.info.DriveNumber, loaded_.samples);
}

void OscillogramsController::KTZRPNOscillogramShowPointsCheckBoxClick()
{
    showMarks(device_);
}

void OscillogramsController::KTZRPNOscillogramShowValuesCheckBoxClick()
{
    showMarks(device_);
}

void OscillogramsController::ResetOscillogramButtons()
{
    device_.nav->reset();
}

void OscillogramsController::ClearOscillogramsData()
{
    // The device page is emptied along with the count, the stamp and loaded_.
    clearChartPage(device_);
    countEdit_->clear();
    stampEdit_->clear();
    // What the edit no longer names is no longer loaded.
    loaded_ = Oscillogram();
}

void OscillogramsController::clearDeviceList()
{
    list1_->clear();
    ClearOscillogramsData();
}

// ---- "БД осциллограмм"

OscillogramCopyResult OscillogramsController::KTZRPNGetOscillogramsToDatabaseButtonClick(bool ownWindow)
{
    OscillogramCopyResult r;
    DatabaseConnection *db = wb_.database();
    const QString table = oscillogramsTable();
    const auto claim = claimSelectedDevice(wb_);
    if (!claim) return r;
    // The mode is set before copyAll, so each download inside it skips showing and skips
    // oscillograms already stored.
    OscillogramsToDatabaseMode = true;
    WindowProgress progress(*this);
    // Without a database or a table copyAll does not run, so countRead stays false and the
    // count-failed box is shown.
    if (db && !table.isEmpty())
        r = OscillogramDownload(wb_.engine(), progress).copyAll(address(), *db, table, ownWindow);
    // Every way out clears the mode and gives the main window back.
    OscillogramsToDatabaseMode = false;
    wb_.mainWindow()->setEnabled(true);
    if (!r.countRead) {
        wb_.showMessage(QStringLiteral("Ошибка ввода данных"), kCountFailedBox, DialogIcon::Error);
        return r;
    }
    // The stored list is re-read after any copy whose count was read, even a partial one.
    KTZRPNShowOscillogramFromDatabaseButtonClick();
    return r;
}

void OscillogramsController::KTZRPNShowOscillogramFromDatabaseButtonClick()
{
    clearChartPage(stored_);
    dbCountEdit_->clear();
    const QString table = oscillogramsTable();
    QVector<StoredOscillogram> rows;
    // Only the list lines are needed, so samples are not read.
    if (!table.isEmpty()) rows = storedOscillograms(*wb_.database(), table, false);
    dbCountEdit_->setText(QString::number(rows.size()));
    QStringList lines;
    for (const StoredOscillogram &s : rows)
        lines << oscillogramListLine(s.kind, s.drive, storedStampText(s.dateTime));
    setLines(list2_, lines);
}

void OscillogramsController::ListBox2Click()
{
    ResetDBOscillogramButtons();
    // The page and shownStored_ are cleared before the search, so a failed search leaves nothing
    // to export.
    clearChartPage(stored_);
    shownStored_ = StoredOscillogram();
    const QString stamp = selectedStamp(list2_);
    if (stamp.isEmpty()) return;
    const QString table = oscillogramsTable();
    // Every row is read with its samples, and the first one whose stamp text matches is shown.
    const QVector<StoredOscillogram> rows =
        table.isEmpty() ? QVector<StoredOscillogram>() : storedOscillograms(*wb_.database(), table, true);
    for (const StoredOscillogram &s : rows) {
        if (storedStampText(s.dateTime) != stamp) continue;
        shownStored_ = s;
        stored_.grid->fill(curveName(s.kind, s.drive), s.samples);
        draw(stored_, s.kind, s.drive, s.samples);
        return;
    }
    wb_.showMessage(QStringLiteral("Информация"),
        QStringLiteral("В таблице ktzrpnoscillograms нет выбранной осциллограммы!"), DialogIcon::Information);
}

void OscillogramsController::KTZRPNShowPointsOnDatabaseOscillogramCheckBoxClick()
{
    showMarks(stored_);
}

void OscillogramsController::KTZRPNShowValuesOnDatabaseOscillogramCheckBoxClick()
{
    showMarks(stored_);
}

void OscillogramsController::ResetDBOscillogramButtons()
{
    stored_.nav->reset();
}

// ---- page changes and export

void OscillogramsController::onPageChanged(int index)
{
    // Returning to the device page reloads the list only when the link is open; returning to the
    // database page redraws the selected row.
    if (index == int(MainPage::Oscillograms)) {
        ResetOscillogramButtons();
        if (wb_.linkOpen()) KTZRPNGetOscillogramsInfoButtonClick();
    } else if (index == int(MainPage::OscillogramsDB)) {
        ResetDBOscillogramButtons();
        if (!list2_->selectedItems().isEmpty()) ListBox2Click();
    }
}

void OscillogramsController::exportDeviceOscillogram()
{
    if (stampEdit_->text().isEmpty() || loaded_.samples.isEmpty()) {
        wb_.showMessage(QStringLiteral("Ошибка"), kNotLoaded, DialogIcon::Error);
        return;
    }
    // The loaded oscillogram becomes a StoredOscillogram with number 0; the export reads only its
    // kind, drive, date-time and samples.
    StoredOscillogram s;
    s.kind = loaded_.info.Kind;
    s.drive = loaded_.info.DriveNumber;
    s.dateTime = loaded_.dateTime;
    s.samples = loaded_.samples;
    exportToFiles(s);
}

void OscillogramsController::exportDatabaseOscillogram()
{
    if (shownStored_.samples.isEmpty()) {
        wb_.showMessage(QStringLiteral("Ошибка"), kNotLoaded, DialogIcon::Error);
        return;
    }
    exportToFiles(shownStored_);
}

void OscillogramsController::exportToFiles(const StoredOscillogram &osc)
{
    const QString serial = serialText();
    // The dialog starts in the program's folder with the oscillogram's base name.
    const QString start = wb_.state.ExeDirectory + QLatin1Char('/') + oscillogramFileBase(serial, osc);
    const QString path = dialogs().saveFileName(
        QStringLiteral("Экспорт осциллограммы"), start, QStringLiteral("COMTRADE (*.cfg);;CSV (*.csv)"));
    if (path.isEmpty()) return;
    const QFileInfo fi(path);
    // The suffix picks format and base: "x.csv" writes CSV to "x.csv"; "x.cfg" or "x.dat" writes
    // COMTRADE "x.cfg" and "x.dat"; "x.txt" keeps the whole path as base and writes "x.txt.cfg"
    // and "x.txt.dat".
    const bool csv = fi.suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
    const bool known = csv || fi.suffix().compare(QStringLiteral("cfg"), Qt::CaseInsensitive) == 0 ||
        fi.suffix().compare(QStringLiteral("dat"), Qt::CaseInsensitive) == 0;
    const QString base = known ? fi.path() + QLatin1Char('/') + fi.completeBaseName() : path;
    FileWriteFailure failure;
    const QStringList files =
        exportOscillogram(osc, csv ? OscillogramFileFormat::Csv : OscillogramFileFormat::Comtrade, base,
            wb_.state.settings.StationName, serial, wb_.openDatabaseFiles(), &failure);
    // No files written means failure; its text goes in an error box.
    if (files.isEmpty())
        wb_.showMessage(QStringLiteral("Ошибка"), failure.russianText(), DialogIcon::Error);
    else
        wb_.setStatus(QStringLiteral("Осциллограмма сохранена: ") + files.join(QStringLiteral(", ")));
}
