#include "browsing/browsing_controller.h"

#include "browsing/browse_grid_model.h"
#include "browsing/condition_filter.h"
#include "browsing/periods.h"
#include "common/clock.h"
#include "common/datetime_days.h"
#include "database/database_connection.h"
#include "database/journal_queries.h"
#include "frame/main_page.h"
#include "frame/widgets.h"
#include "frame/workbench.h"
#include "modbus/request_engine.h"
#include "schema/switch_counters.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

struct ViewNames {
    MainPage page;
    const char *query, *grid, *groups[3];
    const char *allButton, *countEdit, *start, *end, *period, *intervalButton;
    const char *field1, *sign1, *value1, *join, *field2, *sign2, *value2, *conditionButton;
};

const ViewNames kNames[3] = {
    {MainPage::ArchiveDB, "ADOQuery8", "DBGrid8", {"GroupBox87", "GroupBox88", "GroupBox89"},
        "KTZRPNGetArchiveDataButton", "KTZRPNNumOfSelectedArchiveRecsEdit", "KTZRPNDateTimePickerStart",
        "KTZRPNDateTimePickerEnd", "KTZRPNRecordDateChoosingComboBox", "KTZRPNChooseRecsByDateButton",
        "KTZRPNFieldForFilterChoose", "KTZRPNSignForFilterChoose", "KTZRPNEditFilterValue",
        "KTZRPNJoinForFilterChoose", "KTZRPNFieldForFilterChooseCond2", "KTZRPNSignForFilterChooseCond2",
        "KTZRPNEditFilterValueCond2", "KTZRPNChooseRecsByConditionButton"},
    {MainPage::EventsDB, "ADOQuery9", "DBGrid9", {"GroupBox90", "GroupBox91", "GroupBox92"},
        "KTZRPNGetEventsDataButton", "KTZRPNNumOfSelectedEventsRecsEdit", "KTZRPNDateTimePickerStartForEvent",
        "KTZRPNDateTimePickerEndForEvent", "KTZRPNEventDateChoosingComboBox",
        "KTZRPNChooseEventsRecsByDateButton", "KTZRPNFieldForFilterChooseForEvent",
        "KTZRPNSignForFilterChooseForEvent", "KTZRPNEditFilterValueForEvent", nullptr, nullptr, nullptr,
        nullptr, "KTZRPNChooseRecsByConditionForEventButton"},
    {MainPage::SwitchDB, "ADOQuery1", "DBGrid1", {"GroupBox1", "GroupBox3", "GroupBox4"},
        "KTZRPNGetSwitchArchiveDataButton", "KTZRPNNumOfSelectedSwitchArchiveRecsEdit",
        "KTZRPNSwitchDateTimePickerStart", "KTZRPNSwitchDateTimePickerEnd",
        "KTZRPNSwitchRecordDateChoosingComboBox", "KTZRPNSwitchChooseRecsByDateButton",
        "KTZRPNSwitchFieldForFilterChoose", "KTZRPNSwitchSignForFilterChoose", "KTZRPNSwitchEditFilterValue",
        "KTZRPNSwitchJoinForFilterChoose", "KTZRPNSwitchFieldForFilterChooseCond2",
        "KTZRPNSwitchSignForFilterChooseCond2", "KTZRPNSwitchEditFilterValueCond2",
        "KTZRPNSwitchChooseRecsByConditionButton"},
};

// Status texts of the selections: [journal][all, interval, condition] start and end.
const char *const kStatus[3][3][2] = {
    {{"Выполняется выборка всех записей из БД измерений КТЗ-РПН. Пожалуйста, подождите.",
         "Закончена выборка всех записей из БД измерений КТЗ-РПН."},
        {"Выполняется выборка записей по интервалу из БД измерений устройства КТЗ-РПН. Пожалуйста, "
         "подождите.",
            "Закончена выборка записей по интервалу из БД измерений устройства КТЗ-РПН."},
        {"Выполняется выборка записей по условию из БД измерений устройства КТЗ-РПН. Пожалуйста, подождите.",
            "Закончена выборка записей по условию из БД измерений устройства КТЗ-РПН."}},
    {{"Выполняется выборка всех записей из БД событий устройства КТЗ-РПН. Пожалуйста, подождите.",
         "Закончена выборка всех записей из БД событий устройства КТЗ-РПН."},
        {"Выполняется выборка записей по интервалу из БД событий устройства КТЗ-РПН. Пожалуйста, подождите.",
            "Закончена выборка записей по интервалу из БД событий устройства КТЗ-РПН."},
        {"Выполняется выборка записей по условию из БД событий устройства КТЗ-РПН. Пожалуйста, подождите.",
            "Закончена выборка записей по условию из БД событий устройства КТЗ-РПН."}},
    {{"Выполняется выборка всех записей из БД переключений КТЗ-РПН. Пожалуйста, подождите.",
         "Закончена выборка всех записей из БД переключений КТЗ-РПН."},
        {"Выполняется выборка записей по интервалу из БД переключений устройства КТЗ-РПН. Пожалуйста, "
         "подождите.",
            "Закончена выборка записей по интервалу из БД переключений устройства КТЗ-РПН."},
        {"Выполняется выборка записей по условию из БД переключений устройства КТЗ-РПН. Пожалуйста, "
         "подождите.",
            "Закончена выборка записей по условию из БД переключений устройства КТЗ-РПН."}},
};

const char *const kGroupCaptions[3] = {
    "Выборка всех данных из базы", "Интервал просмотра", "Выборка по условию"};
const char *const kBoldProperty = "captionBold";
const QString kFirstValue = QStringLiteral("1");
// Wheel delta of one notch; high-resolution wheels send parts of it.
constexpr int kWheelNotch = 120;
// The end picker's time of day: the interval runs to the end of its day.
const QTime kEndPickerTime(23, 59, 59);

class WheelFilter : public QObject
{
public:
    WheelFilter(QObject *parent, std::function<void(int)> onWheel)
        : QObject(parent), onWheel_(std::move(onWheel))
    { }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Wheel) {
            const QPoint d = static_cast<QWheelEvent *>(e)->angleDelta();
            if (d.y() != 0) onWheel_(d.y());
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void(int)> onWheel_;
};

QStringList withEmptyFirst(const QStringList &items)
{
    return QStringList {QString()} + items;
}

}  // namespace

constexpr Journal BrowsingController::kJournals[];

int BrowsingController::indexOf(Journal table)
{
    switch (table) {
    case Journal::Events:
        return 1;
    case Journal::Switchings:
        return 2;
    default:
        return 0;
    }
}

BrowsingController::BrowsingController(
    Workbench &wb, std::function<bool()> switchJournalLoading, QObject *parent)
    : QObject(parent), wb_(wb), switchJournalLoading_(std::move(switchJournalLoading))
{
    JournalQueries *queries = wb_.journalQueries();
    Q_ASSERT(queries);
    for (int i = 0; i < 3; ++i) {
        View &v = views_[i];
        v.table = kJournals[i];
        v.query = &queries->query(v.table);
        buildPage(v);
    }
    views_[2].query->setCalculatedFields(
        switchCounterFieldNames(), [this](const DataSet &ds, const DataSet::Row &row, DataSet::Row &calc) {
            ADOQuery1CalcFields(ds, row, calc);
        });
    connect(queries, &JournalQueries::detached, this, &BrowsingController::detachViews);
    connect(queries, &JournalQueries::journalDetached, this, [this](Journal table) {
        if (table != Journal::Oscillograms) detach(*viewOf(table));
    });
    connect(queries, &JournalQueries::journalAttached, this, &BrowsingController::showAllRecords);
    connect(queries, &JournalQueries::filtersReset, this, &BrowsingController::resetPeriodFilters);
    connect(queries, &JournalQueries::reset, this, &BrowsingController::databaseReopened);
    // The user's choice of a page only: the program changes pages with the signals blocked.
    if (auto *tabs = wb_.mainWindow()->findChild<QTabWidget *>(QStringLiteral("PageControl")))
        connect(tabs, &QTabWidget::currentChanged, this, &BrowsingController::mainPageChanged);
}

BrowsingController::~BrowsingController() = default;

// ---------------------------------------------------------------- building

void BrowsingController::buildPage(View &v)
{
    const ViewNames &n = kNames[indexOf(v.table)];
    QWidget *page = wb_.page(n.page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    if (v.table == Journal::Events) {
        layout->addWidget(buildTablePage(v));
        return;
    }
    // The table and, beside it, the trend sub-page of the trend diagrams.
    auto *tabs = new QTabWidget(page);
    const bool measurements = v.table == Journal::Measurements;
    tabs->setObjectName(measurements ? QStringLiteral("PageControl7") : QStringLiteral("PageControl1"));
    QWidget *table = buildTablePage(v);
    table->setObjectName(
        measurements ? QStringLiteral("ArchiveDBTableSheet") : QStringLiteral("SwitchDBTableSheet"));
    auto *trends = new QWidget;
    trends->setObjectName(
        measurements ? QStringLiteral("ArchiveDBTrendSheet") : QStringLiteral("SwitchDBTrendSheet"));
    tabs->addTab(table, QStringLiteral("Таблица"));
    tabs->addTab(trends, QStringLiteral("Тренды"));
    layout->addWidget(tabs);
    if (measurements) {
        PageControl7 = tabs;
        connect(tabs, &QTabWidget::currentChanged, this, &BrowsingController::DBPageChanged);
    } else {
        PageControl1 = tabs;
        connect(tabs, &QTabWidget::currentChanged, this, &BrowsingController::PageControl1Change);
    }
}

QWidget *BrowsingController::buildTablePage(View &v)
{
    const ViewNames &n = kNames[indexOf(v.table)];
    auto *sheet = new QWidget;
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QWidget(sheet);
    buildGroups(v, top);
    layout->addWidget(top);

    v.model = new BrowseGridModel(this);
    v.model->setColumns(browseGridColumns(v.table));
    v.model->setFlagColumn(flagGridColumn(v.table));
    v.grid = named(new QTableView(sheet), n.grid);
    v.grid->setModel(v.model);
    v.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    v.grid->setSelectionMode(QAbstractItemView::SingleSelection);
    v.grid->verticalHeader()->setDefaultSectionSize(v.grid->fontMetrics().height() + 6);
    v.grid->verticalHeader()->hide();
    // The title row shows the hand: a click there sorts.
    v.grid->horizontalHeader()->setCursor(Qt::PointingHandCursor);
    v.grid->horizontalHeader()->setSectionsClickable(true);
    const QVector<GridColumn> &cols = v.model->columns();
    // Only the sorted title is bold, not every title of the selected row.
    v.grid->horizontalHeader()->setHighlightSections(false);
    // Columns at least as wide as their title (bold when sorted) and, for dates, their values.
    QFont bold = v.grid->horizontalHeader()->font();
    bold.setBold(true);
    const QFontMetrics titleFont(bold), cellFont(v.grid->font());
    for (int c = 0; c < cols.size(); ++c) {
        int width = qMax(cols[c].width, titleFont.horizontalAdvance(cols[c].title) + 16);
        if (cols[c].format == GridColumn::Format::DateTime)
            width = qMax(width, cellFont.horizontalAdvance(cols[c].pattern) + 16);
        v.grid->setColumnWidth(c, width);
    }
    const Journal table = v.table;
    connect(v.grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, table](int column) {
        switch (table) {
        case Journal::Events:
            DBGrid9TitleClick(column);
            break;
        case Journal::Switchings:
            DBGrid1TitleClick(column);
            break;
        default:
            DBGrid8TitleClick(column);
            break;
        }
    });
    v.grid->viewport()->installEventFilter(
        new WheelFilter(v.grid, [this, table](int d) { wheel(table, d); }));
    connect(v.grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this, table](const QModelIndex &current) {
            View &w = *viewOf(table);
            if (current.isValid() && w.query->isOpen()) w.query->setRecNo(current.row() + 1);
        });
    layout->addWidget(v.grid, 1);
    return sheet;
}

void BrowsingController::buildGroups(View &v, QWidget *parent)
{
    const ViewNames &n = kNames[indexOf(v.table)];
    auto *row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    for (int g = 0; g < 3; ++g) {
        v.groups[g] = named(new QGroupBox(QString::fromUtf8(kGroupCaptions[g]), parent), n.groups[g]);
        v.groups[g]->setStyleSheet(QStringLiteral("QGroupBox[%1=\"true\"] { font-weight: bold; }")
                                       .arg(QLatin1String(kBoldProperty)));
        row->addWidget(v.groups[g]);
    }
    row->addStretch(1);

    // All records.
    auto *all = new QGridLayout(v.groups[0]);
    v.allButton = named(new QPushButton(QStringLiteral("Прочитать данные из базы")), n.allButton);
    v.countEdit = named(new QLineEdit, n.countEdit);
    v.countEdit->setReadOnly(true);
    all->addWidget(v.allButton, 0, 0, 1, 2);
    all->addWidget(new QLabel(QStringLiteral("Число записей в выборке:")), 1, 0);
    all->addWidget(v.countEdit, 1, 1);

    // Interval: date-only pickers; the period combo fills them.
    auto *interval = new QGridLayout(v.groups[1]);
    const QDate today = wb_.clock().now().date();
    v.start = named(new QDateEdit(today), n.start);
    v.end = named(new QDateEdit(today), n.end);
    for (QDateEdit *e : {v.start, v.end}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    v.period = named(new QComboBox, n.period);
    v.period->addItems(periodItems());
    v.period->setCurrentIndex(kPeriodGivenIndex);
    v.intervalButton = named(new QPushButton(QStringLiteral("Выбрать записи по дате")), n.intervalButton);
    interval->addWidget(v.start, 0, 0);
    interval->addWidget(v.end, 0, 1);
    interval->addWidget(v.period, 1, 0, 1, 2);
    interval->addWidget(v.intervalButton, 2, 0, 1, 2);

    // Condition(s).
    auto *cond = new QGridLayout(v.groups[2]);
    v.field1 = named(new QComboBox, n.field1);
    v.field1->addItems(filterCaptions(v.table));
    v.sign1 = named(new QComboBox, n.sign1);
    v.sign1->addItems(filterSigns());
    v.value1 = named(new QLineEdit(kFirstValue), n.value1);
    cond->addWidget(v.field1, 0, 0);
    cond->addWidget(v.sign1, 0, 1);
    cond->addWidget(v.value1, 0, 2);
    v.conditionButton =
        named(new QPushButton(QStringLiteral("Выбрать записи по условию")), n.conditionButton);
    if (n.join) {
        v.join = named(new QComboBox, n.join);
        v.join->setEditable(true);
        v.join->addItems({QString(), QStringLiteral("and"), QStringLiteral("or")});
        v.field2 = named(new QComboBox, n.field2);
        v.field2->addItems(withEmptyFirst(filterCaptions(v.table)));
        v.sign2 = named(new QComboBox, n.sign2);
        v.sign2->addItems(withEmptyFirst(filterSigns()));
        v.value2 = named(new QLineEdit(kFirstValue), n.value2);
        cond->addWidget(v.join, 1, 0);
        cond->addWidget(v.field2, 2, 0);
        cond->addWidget(v.sign2, 2, 1);
        cond->addWidget(v.value2, 2, 2);
        cond->addWidget(v.conditionButton, 3, 0, 1, 3);
        joinChanged(v);
        connect(v.join, &QComboBox::currentTextChanged, this, [this, &v] {
            if (v.table == Journal::Switchings)
                KTZRPNSwitchJoinForFilterChooseChange();
            else
                JoinConditionForFilterChanged();
        });
    } else {
        cond->addWidget(v.conditionButton, 1, 0, 1, 3);
    }
    for (QComboBox *c : {v.field1, v.sign1, v.period})
        if (c) c->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    const int i = indexOf(v.table);
    connect(v.allButton, &QPushButton::clicked, this, [this, i] {
        if (i == 0)
            KTZRPNGetArchiveDataButtonClick();
        else if (i == 1)
            KTZRPNGetEventsDataButtonClick();
        else
            KTZRPNGetSwitchArchiveDataButtonClick();
    });
    connect(v.intervalButton, &QPushButton::clicked, this, [this, i] {
        if (i == 0)
            KTZRPNChooseRecsByDateButtonClick();
        else if (i == 1)
            KTZRPNChooseEventsRecsByDateButtonClick();
        else
            KTZRPNSwitchChooseRecsByDateButtonClick();
    });
    connect(v.conditionButton, &QPushButton::clicked, this, [this, i, &v] {
        if (i == 2)
            KTZRPNSwitchChooseRecsByConditionButtonClick();
        else
            ButtonChooseRecsByConditionClick(v.conditionButton);
    });
    // The user's choice only; the program sets the combo without running the change twice.
    connect(v.period, &QComboBox::activated, this, [this, &v] { EventDateChoosingChanged(v.period); });
}

// ---------------------------------------------------------------- shared steps

QString BrowsingController::defaultStatement(Journal table) const
{
    return names().isEmpty() ? QString() : defaultSelectStatement(table, names().name(table));
}

bool BrowsingController::groupBold(Journal table, Group group) const
{
    return view(table).groups[int(group)]->property(kBoldProperty).toBool();
}

void BrowsingController::setBold(View &v, int group)
{
    for (int g = 0; g < 3; ++g) {
        QGroupBox *box = v.groups[g];
        box->setProperty(kBoldProperty, g == group);
        box->style()->unpolish(box);
        box->style()->polish(box);
    }
}

void BrowsingController::detach(View &v)
{
    if (v.table != Journal::Events) emit trendSeriesDetaching(v.table);
    v.model->setDataSet(nullptr);
    v.wheelDelta = 0;
}

void BrowsingController::attach(View &v)
{
    v.model->setDataSet(v.query);
    v.model->setBoldColumn(-1);
    if (v.query->recNo() > 0) v.grid->setCurrentIndex(v.model->index(v.query->recNo() - 1, 0));
}

void BrowsingController::resetQuery(View &v, const QString &statement)
{
    v.query->close();
    v.query->setFiltered(false);
    v.query->setFilter(SqlFilter());
    v.query->clearStatement();
    v.query->setStatement(statement);
}

bool BrowsingController::openAndShow(View &v, bool toFirst)
{
    const int i = indexOf(v.table);
    if (v.query->statement().isEmpty()) return false;  // no device chosen yet
    const int kind =
        v.query->filtered() ? 2 : (v.query->statement().contains(QStringLiteral(":Time0")) ? 1 : 0);
    wb_.setStatus(QString::fromUtf8(kStatus[i][kind][0]));
    if (!v.query->open()) {
        wb_.setStatus(v.query->lastError(), true);
        wb_.showMessage(QStringLiteral("Ошибка"), v.query->lastError(), DialogIcon::Error);
        return false;
    }
    if (toFirst && v.query->recordCount() > 0) v.query->first();
    attach(v);
    wb_.setStatus(QString::fromUtf8(kStatus[i][kind][1]));
    v.countEdit->setText(QString::number(v.query->recordCount()));
    return true;
}

void BrowsingController::selectAll(View &v)
{
    setBold(v, int(Group::All));
    detach(v);
    resetQuery(v, defaultStatement(v.table));
    openAndShow(v, true);
}

void BrowsingController::setPickerDates(View &v, const QDate &start, const QDate &end)
{
    v.start->setDate(start);
    v.end->setDate(end);
}

void BrowsingController::selectByInterval(View &v)
{
    setBold(v, int(Group::Interval));
    detach(v);
    resetQuery(v, names().isEmpty() ? QString() : intervalSelectStatement(v.table, names().name(v.table)));
    const PeriodDates p = GetStartEndData(v.period->currentText(), wb_.clock().now());
    if (p.named) setPickerDates(v, p.start, p.end);
    const IntervalBounds b = intervalBounds(v.start->date(), v.end->date());
    v.query->setParam(QStringLiteral("Time0"), b.time0);
    v.query->setParam(QStringLiteral("Time1"), b.time1);
    openAndShow(v, false);
}

void BrowsingController::selectByCondition(View &v)
{
    setBold(v, int(Group::Condition));
    detach(v);
    resetQuery(v, defaultStatement(v.table));
    ConditionInput in;
    in.caption1 = v.field1->currentText();
    in.sign1 = v.sign1->currentText();
    in.value1 = v.value1->text();
    if (v.join) {
        in.join = v.join->currentText();
        in.caption2 = v.field2->currentText();
        in.sign2 = v.sign2->currentText();
        in.value2 = v.value2->text();
    }
    const ConditionResult r = buildCondition(v.table, in);
    if (!r.ok) {
        // Nothing typed reaches the database: the grid stays detached and the user is told why.
        v.countEdit->clear();
        wb_.showMessage(r.caption, r.error, DialogIcon::Warning);
        return;
    }
    v.query->setFilter(r.filter);
    v.query->setFiltered(true);
    openAndShow(v, true);
}

void BrowsingController::joinChanged(View &v)
{
    if (!v.join) return;
    const bool on = !v.join->currentText().trimmed().isEmpty();
    v.field2->setCurrentIndex(on ? 1 : 0);
    v.sign2->setCurrentIndex(on ? 1 : 0);
    v.value2->setText(on ? kFirstValue : QString());
    for (QWidget *w :
        {static_cast<QWidget *>(v.field2), static_cast<QWidget *>(v.sign2), static_cast<QWidget *>(v.value2)})
        w->setEnabled(on);
}

void BrowsingController::titleClick(View &v, int column)
{
    if (!v.query->isOpen() || column < 0 || column >= v.model->columns().size()) return;
    const QString field = v.model->columns()[column].field;
    // The field compared whole: "...EventCode" is a part of "...EventCodeString".
    const Qt::SortOrder order = v.query->sortField() == field && v.query->sortOrder() == Qt::AscendingOrder
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    v.model->setBoldColumn(-1);
    if (v.query->setSort(field, order)) v.model->setBoldColumn(column);
    if (v.query->recNo() > 0) v.grid->setCurrentIndex(v.model->index(v.query->recNo() - 1, column));
}

void BrowsingController::wheel(Journal table, int angleDelta)
{
    View &v = *viewOf(table);
    const int rows = v.model->rowCount();
    if (rows == 0) return;
    v.wheelDelta += angleDelta;
    int row = v.grid->currentIndex().isValid() ? v.grid->currentIndex().row() : 0;
    const int column = qMax(0, v.grid->currentIndex().column());
    while (v.wheelDelta >= kWheelNotch) {
        v.wheelDelta -= kWheelNotch;
        row = qMax(0, row - 1);
    }
    while (v.wheelDelta <= -kWheelNotch) {
        v.wheelDelta += kWheelNotch;
        row = qMin(rows - 1, row + 1);
    }
    const QModelIndex target = v.model->index(row, column);
    if (target != v.grid->currentIndex()) {
        v.grid->setCurrentIndex(target);
        v.grid->scrollTo(target);
    }
}

void BrowsingController::applyAllTime(View &v)
{
    // The pickers show the dates of the oldest and newest record; the query keeps its
    // statement, filter and parameters and is read again as it was.
    QDate oldest, newest;
    DatabaseConnection *db = wb_.database();
    if (!names().isEmpty() && db && db->isOpen()) {
        const QString col = journalDescription(v.table).recordTimeColumn();
        QSqlQuery q(db->database());
        if (q.exec(db->sql(QStringLiteral("select min(%1), max(%1), count(*) from %2")
                               .arg(col, quoteIdentifier(names().name(v.table))))) &&
            q.next() && q.value(2).toLongLong() > 0) {
            const double first = q.value(0).toDouble(), last = q.value(1).toDouble();
            oldest = first != 0 ? DateTimeDays::toDate(first) : v.start->date();
            newest = last != 0 ? DateTimeDays::toDate(last) : v.end->date();
        }
    }
    const QDate today = wb_.clock().now().date();
    setPickerDates(v, oldest.isValid() ? oldest : today, newest.isValid() ? newest : today);
    if (v.query->isOpen()) {
        v.query->close();
        v.query->open();
    }
}

void BrowsingController::pageEntry(View &v)
{
    detach(v);
    v.countEdit->clear();
    QCoreApplication::processEvents();
    v.period->setCurrentIndex(kPeriodAllTimeIndex);
    EventDateChoosingChanged(v.period);
    v.field1->setCurrentIndex(0);
    v.sign1->setCurrentIndex(0);
    v.value1->setText(kFirstValue);
    if (v.join) {
        const QSignalBlocker block(v.join);
        v.join->setCurrentText(QString());
        joinChanged(v);
    }
    setBold(v, -1);
    selectAll(v);
}

// ---------------------------------------------------------------- handlers

void BrowsingController::KTZRPNGetArchiveDataButtonClick()
{
    selectAll(views_[0]);
}
void BrowsingController::KTZRPNGetEventsDataButtonClick()
{
    selectAll(views_[1]);
}
void BrowsingController::KTZRPNGetSwitchArchiveDataButtonClick()
{
    selectAll(views_[2]);
}
void BrowsingController::KTZRPNChooseRecsByDateButtonClick()
{
    selectByInterval(views_[0]);
}
void BrowsingController::KTZRPNChooseEventsRecsByDateButtonClick()
{
    selectByInterval(views_[1]);
}
void BrowsingController::KTZRPNSwitchChooseRecsByDateButtonClick()
{
    selectByInterval(views_[2]);
}

void BrowsingController::ButtonChooseRecsByConditionClick(QObject *sender)
{
    selectByCondition(sender == views_[1].conditionButton ? views_[1] : views_[0]);
}

void BrowsingController::KTZRPNSwitchChooseRecsByConditionButtonClick()
{
    selectByCondition(views_[2]);
}

void BrowsingController::JoinConditionForFilterChanged()
{
    joinChanged(views_[0]);
}

void BrowsingController::KTZRPNSwitchJoinForFilterChooseChange()
{
    joinChanged(views_[2]);
}

void BrowsingController::EventDateChoosingChanged(QComboBox *sender)
{
    View *v = nullptr;
    for (View &w : views_)
        if (w.period == sender) v = &w;
    if (!v) return;
    const int item = v->period->currentIndex();
    if (item == kPeriodGivenIndex) {
        v->start->setEnabled(true);
        v->end->setEnabled(true);
        return;
    }
    const PeriodDates p = GetStartEndData(v->period->currentText(), wb_.clock().now());
    if (p.named) setPickerDates(*v, p.start, p.end);
    if (item == kPeriodAllTimeIndex) applyAllTime(*v);
    v->start->setEnabled(false);
    v->end->setEnabled(false);
}

void BrowsingController::DBGrid8TitleClick(int column)
{
    titleClick(views_[0], column);
}
void BrowsingController::DBGrid9TitleClick(int column)
{
    titleClick(views_[1], column);
}
void BrowsingController::DBGrid1TitleClick(int column)
{
    titleClick(views_[2], column);
}

void BrowsingController::DBPageChanged(int index)
{
    if (index == 0) pageEntry(views_[0]);
    // The trend sub-page's entry belongs to the trend diagrams.
}

void BrowsingController::PageControl1Change(int index)
{
    if (index == 0) pageEntry(views_[2]);
}

void BrowsingController::mainPageChanged(int index)
{
    if (wb_.engine().isClosing()) return;
    // The active sub-page is entered again: its grid, or (on "Тренды") the trend's own entry.
    switch (static_cast<MainPage>(index)) {
    case MainPage::ArchiveDB:
        DBPageChanged(PageControl7->currentIndex());
        break;
    case MainPage::SwitchDB:
        PageControl1Change(PageControl1->currentIndex());
        break;
    case MainPage::EventsDB:
        pageEntry(views_[1]);
        break;
    default:
        break;
    }
}

void BrowsingController::ADOQuery1CalcFields(
    const DataSet &ds, const DataSet::Row &row, DataSet::Row &calc) const
{
    // While a download stores switchings, nothing is computed.
    if (switchJournalLoading_ && switchJournalLoading_()) return;
    static const QStringList texts = switchCounterTextColumns();
    for (int d = 0; d < texts.size(); ++d) {
        const int f = ds.fieldIndex(texts[d]);
        const QString text = f >= 0 && f < row.size() ? row[f].toString() : QString();
        const std::array<int, kSwitchCounterCount> counters = switchCounters(text);
        for (int k = 0; k < kSwitchCounterCount; ++k) {
            const int slot = d * kSwitchCounterCount + k;
            if (slot < calc.size()) calc[slot] = counters[k];
        }
    }
}

// ---------------------------------------------------------------- from the frame

void BrowsingController::ensureIndex(Journal table)
{
    // A read-only data file keeps its layout: without the index the rows are only sorted.
    DatabaseConnection *db = wb_.database();
    const QString sql = names().isEmpty() ? QString() : browseIndexStatement(table, names().name(table));
    if (!sql.isEmpty() && db && db->isOpen() && db->hasTable(names().name(table))) db->execute(sql);
}

const DeviceTableNames &BrowsingController::names() const
{
    return wb_.journalQueries()->tableNames();
}

void BrowsingController::detachViews()
{
    // The queries were given the current device's tables: the grids let go of them.
    ensureIndex(Journal::Events);
    for (View &v : views_) {
        detach(v);
        v.countEdit->clear();
        setBold(v, -1);
    }
}

void BrowsingController::showAllRecords(Journal table)
{
    if (table == Journal::Oscillograms) return;
    View &v = *viewOf(table);
    if (!v.query->isOpen()) return;
    // The query was reset to all records and opened by someone else (an export): the grid,
    // its count and its group show that selection, newest record first.
    if (v.query->recordCount() > 0) v.query->first();
    setBold(v, int(Group::All));
    attach(v);
    v.countEdit->setText(QString::number(v.query->recordCount()));
}

void BrowsingController::resetPeriodFilters()
{
    for (View &v : views_) {
        v.period->setCurrentIndex(kPeriodAllTimeIndex);
        EventDateChoosingChanged(v.period);
    }
}

void BrowsingController::showMeasurementsDatabase()
{
    View &v = views_[0];
    {
        const QSignalBlocker block(PageControl7);
        PageControl7->setCurrentIndex(0);
    }
    v.field1->setCurrentIndex(0);
    v.sign1->setCurrentIndex(0);
    v.value1->setText(kFirstValue);
    {
        const QSignalBlocker block(v.join);
        v.join->setCurrentText(QString());
    }
    joinChanged(v);
    selectAll(v);
}

void BrowsingController::databaseTableClearing(Journal table)
{
    if (table == Journal::Oscillograms) return;
    View &v = *viewOf(table);
    detach(v);
    v.query->close();
}

void BrowsingController::databaseTableCleared(Journal table, bool cleared)
{
    Q_UNUSED(cleared);
    if (table == Journal::Oscillograms) return;
    // Read again either way: a failed clear leaves the rows, which the grid shows again.
    View &v = *viewOf(table);
    ensureIndex(table);
    resetQuery(v, defaultStatement(table));
    setBold(v, int(Group::All));
    if (v.query->statement().isEmpty() || !v.query->open()) return;
    attach(v);
    v.countEdit->setText(QString::number(v.query->recordCount()));
}

void BrowsingController::databaseReopened()
{
    for (View &v : views_) {
        detach(v);
        v.query->close();
        v.countEdit->clear();
        setBold(v, -1);
    }
}

QWidget *BrowsingController::trendPage(Journal table) const
{
    QTabWidget *tabs = table == Journal::Measurements ? PageControl7
        : table == Journal::Switchings                ? PageControl1
                                                      : nullptr;
    return tabs ? tabs->widget(1) : nullptr;
}
