/*
 * Builds the trend sub-page of one journal and redraws it from the database whenever the quantity,
 * period, dates or X mode change. The constructor lays out the chart, navigation, readout, combos,
 * date pickers and check boxes and wires their signals. draw reads the points through the Services
 * callbacks, fills the single series, sets the axes and stores the full view. periodChanged turns
 * the period combo into picker dates under signal blockers, then draws once. applyBottomLabels
 * must run after xs_ and times_ are updated, because the record-number ticker copies them.
 */
#include "browsing/trend_page.h"

#include "browsing/periods.h"
#include "browsing/trend_items.h"
#include "browsing/trend_points.h"
#include "charts/chart_readout.h"
#include "charts/chart_saving.h"
#include "charts/line_chart.h"
#include "common/datetime_days.h"
#include "common/dialogs.h"
#include "database/data_set.h"
#include "schema/journal_tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *kNothingToShow = "Нет точек для отображения!";
const QString kMeasurementLabels = QStringLiteral("dd.MM.yyyy hh:mm:ss");
const QString kSwitchingLabels = QStringLiteral("h:mm");  // as the switchings chart has always shown them
constexpr double kDateLabelAngle = 90;

// Record-number X values labelled with the record times of the drawn points.
class RecordTimeTicker : public QCPAxisTicker
{
public:
    // Keeps its own copies of the points it labels, so each draw needs a new ticker; x must be
    // ascending and the same size as times.
    RecordTimeTicker(const QVector<double> &x, const QVector<double> &times, const QString &pattern)
        : x_(x), times_(times), pattern_(pattern)
    { }

protected:
    // Labels a tick with the time of the nearest drawn point. With x {1, 4, 9}, a tick at 6 first
    // finds 9, but 6 - 4 < 9 - 6 moves it to index 1. A tick past the last point takes the last
    // one, and a tick exactly midway takes the upper one.
    QString getTickLabel(double tick, const QLocale &, QChar, int) override
    {
        if (x_.isEmpty()) return QString();
        const auto it = std::lower_bound(x_.begin(), x_.end(), tick);
        int i = int(it - x_.begin());
        if (i == x_.size() || (i > 0 && tick - x_[i - 1] < x_[i] - tick)) --i;
        return DateTimeDays::format(times_[i], pattern_);
    }

private:
    QVector<double> x_;
    QVector<double> times_;
    QString pattern_;
};

QCheckBox *checkBox(const QString &name, const char *caption, bool checked)
{
    auto *box = new QCheckBox(QString::fromUtf8(caption));
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

QDateEdit *picker(const QString &name)
{
    auto *edit = new QDateEdit;
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return edit;
}

}  // namespace

// switchings_ is fixed here and decides every object name and the time label pattern.
TrendPage::TrendPage(Journal journal, Services services, QWidget *parent)
    : QWidget(parent),
      journal_(journal),
      services_(std::move(services)),
      switchings_(journal == Journal::Switchings)
{
    build();
}

TrendPage::~TrendPage() = default;

// The measurements names; the switchings twins have "Switch" after "KTZRPN".
QString TrendPage::name(const char *measurementsName) const
{
    // Index 6 falls just after the six-letter prefix, so KTZRPNDiagramsChooseComboBox becomes
    // KTZRPNSwitchDiagramsChooseComboBox.
    QString n = QString::fromLatin1(measurementsName);
    if (switchings_) n.insert(6, QStringLiteral("Switch"));
    return n;
}

void TrendPage::build()
{
    setObjectName(switchings_ ? QStringLiteral("SwitchTrendPage") : QStringLiteral("ArchiveTrendPage"));
    chart_ = new LineChart(this);
    chart_->setObjectName(switchings_ ? QStringLiteral("DBChart1") : QStringLiteral("DBChart4"));
    chart_->addSeries(QString(), Qt::red);
    // draw sets the left range from trendLeftRange instead.
    chart_->setAxisAutomatic(ChartAxis::Left, false);
    // The three callbacks report whether any record is drawn, redraw the trend, and show
    // kNothingToShow as an error.
    nav_ = new ChartNavigation(chart_, switchings_ ? QStringLiteral("SwitchTrend") : QStringLiteral("Trend"),
        kTrendZoomLimit,
        {[this] { return records_ > 0; }, [this] { draw(); },
            [this] { services_.error(QStringLiteral("Ошибка"), QString::fromUtf8(kNothingToShow)); }});
    // On the time scale X is itself a record time. On the record-number scale the time appears
    // only when X hits a drawn point exactly, so X 17 with no record 17 drawn shows just its
    // number.
    readout_ = new ChartReadout(chart_, [this](double x) {
        if (dateTimeMode_->isChecked()) return DateTimeDays::format(x, kMeasurementLabels);
        const auto it = std::lower_bound(xs_.begin(), xs_.end(), x);
        const QString time = it != xs_.end() && *it == x
            ? DateTimeDays::format(times_[int(it - xs_.begin())], kMeasurementLabels)
            : QString();
        return QStringLiteral("№ %1  %2").arg(qint64(x)).arg(time);
    });
    addChartSaveMenu(chart_, dialogs());

    quantity_ = new QComboBox;
    quantity_->setObjectName(name("KTZRPNDiagramsChooseComboBox"));
    for (const TrendItem &item : trendItems(journal_)) quantity_->addItem(item.text);
    quantity_->setMaxVisibleItems(20);
    period_ = new QComboBox;
    period_->setObjectName(name("KTZRPNDiagramRecordsChoosingComboBox"));
    period_->addItems(periodItems());
    // The pickers stay editable until enter resets the period to all time.
    period_->setCurrentIndex(kPeriodGivenIndex);
    start_ = picker(name("KTZRPNDateTimePickerStartDiag"));
    end_ = picker(name("KTZRPNDateTimePickerEndDiag"));
    const QDate today = services_.now().date();
    start_->setDate(today);
    end_->setDate(today);

    showValues_ = checkBox(name("KTZRPNCheckShowValuesCheckBox"), "Значения точек", false);
    showPoints_ = checkBox(name("KTZRPNCheckShowPointsCheckBox"), "Точки", false);
    dateTimeValues_ = checkBox(name("KTZRPNCheckDateTimeValuesCheckBox"), "Дата и время замера", true);
    // Date labels are forced while the time scale is on; dateTimeModeClicked enables this box only
    // for record numbers.
    dateTimeValues_->setEnabled(false);
    dateTimeMode_ = checkBox(name("KTZRPNCheckDateTimeModeCheckBox"), "В масштабе времени", true);

    auto *top = new QHBoxLayout;
    top->addWidget(quantity_, 2);
    top->addWidget(period_, 1);
    top->addWidget(start_);
    top->addWidget(end_);
    auto *tools = new QHBoxLayout;
    for (QToolButton *b : nav_->buttons()) tools->addWidget(b);
    tools->addSpacing(12);
    for (QCheckBox *box : {showValues_, showPoints_, dateTimeValues_, dateTimeMode_}) tools->addWidget(box);
    tools->addStretch();
    auto *page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addLayout(tools);
    page->addWidget(chart_, 1);

    connect(quantity_, qOverload<int>(&QComboBox::currentIndexChanged), this, &TrendPage::draw);
    connect(period_, qOverload<int>(&QComboBox::currentIndexChanged), this, &TrendPage::periodChanged);
    connect(start_, &QDateEdit::dateChanged, this, &TrendPage::pickerChanged);
    connect(end_, &QDateEdit::dateChanged, this, &TrendPage::pickerChanged);
    connect(showValues_, &QCheckBox::clicked, this, &TrendPage::showValuesClicked);
    connect(showPoints_, &QCheckBox::clicked, this, &TrendPage::showPointsClicked);
    connect(dateTimeMode_, &QCheckBox::clicked, this, &TrendPage::dateTimeModeClicked);
    connect(dateTimeValues_, &QCheckBox::clicked, this, &TrendPage::dateTimeValuesClicked);
    // Runs before any draw, with xs_ and times_ still empty.
    applyBottomLabels();
}

void TrendPage::detach()
{
    clearPoints();
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

void TrendPage::clearPoints()
{
    // Also zeroes records_, so the navigation sees no data until the next draw.
    chart_->series(0).clear();
    xs_.clear();
    times_.clear();
    records_ = 0;
    readout_->hide();
}

void TrendPage::draw()
{
    // A nested call made while drawing returns at once, so one draw finishes before another
    // starts.
    if (drawing_) return;
    drawing_ = true;
    nav_->reset();
    clearPoints();  // the drawing below replots once
    const int index = quantity_->currentIndex();
    const QVector<TrendItem> &items = trendItems(journal_);
    DataSet *q = services_.query();
    DatabaseConnection *db = services_.database();
    const QString table = services_.tableName();
    TrendPoints points;
    // Without a connection, a table or a valid quantity, points stay empty: the chart is cleared
    // and the left axis falls back to [-10, 10].
    if (db && !table.isEmpty() && index >= 0 && index < items.size()) {
        const IntervalBounds bounds = intervalBounds(start_->date(), end_->date());
        if (q) {
            // The journal's query holds the trend's selection, as a grid bound to it would
            // show it; the points are read in one pass of their own.
            q->close();
            // The filter is dropped and the statement replaced, with the record-time bounds as
            // parameters; the query stays closed because readTrendPoints reads on its own.
            q->setFiltered(false);
            q->setFilter(SqlFilter());
            q->clearStatement();
            q->setStatement(trendSelectStatement(journal_, table));
            q->setParam(QStringLiteral("Time0"), bounds.time0);
            q->setParam(QStringLiteral("Time1"), bounds.time1);
        }
        QString error;
        const TrendQuery query {
            journal_, table, items[index], dateTimeMode_->isChecked(), bounds.time0, bounds.time1};
        // A failed read is reported, and the emptied points are still drawn.
        if (!readTrendPoints(*db, query, points, error)) services_.error(QStringLiteral("Ошибка"), error);
    }
    xs_ = points.x;
    times_ = points.time;
    // The point count that the navigation checks before acting.
    records_ = points.count();

    LineSeries series = chart_->series(0);
    // readTrendPoints returns X ascending, as the sorted setter expects.
    series.setSortedPoints(points.x, points.y);
    if (index >= 0 && index < items.size()) {
        series.setTitle(items[index].seriesTitle());
        chart_->setTitle(items[index].text);
    }
    // Only the bottom axis follows the data; the left one gets the widened range.
    chart_->setAxisAutomatic(ChartAxis::Bottom, true);
    const AxisRange left = trendLeftRange(points.y);
    chart_->setAxisRange(ChartAxis::Left, left.min, left.max);
    // Comes after xs_ and times_ are replaced, so a record-number ticker labels the new points.
    applyBottomLabels();
    // After the axes are set, so the stored full view is the one just drawn.
    nav_->storeFullView();
    drawing_ = false;
}

void TrendPage::enter()
{
    clearPoints();  // the period change below draws
    resetPeriod();
}

void TrendPage::resetPeriod()
{
    {
        // Blocked so the index change does not run periodChanged by itself; the explicit call
        // below runs it even when the index was already all time.
        const QSignalBlocker block(period_);
        period_->setCurrentIndex(kPeriodAllTimeIndex);
    }
    periodChanged();
}

void TrendPage::periodChanged()
{
    const int index = period_->currentIndex();
    // A given period only unlocks the pickers; their own changes draw through pickerChanged.
    if (index == kPeriodGivenIndex) {
        start_->setEnabled(true);
        end_->setEnabled(true);
        return;
    }
    QDate startDate, endDate;
    // A named period gets its dates here; all time needs the table's span instead.
    const PeriodDates named = GetStartEndData(period_->currentText(), services_.now());
    if (named.named) {
        startDate = named.start;
        endDate = named.end;
    } else if (index == kPeriodAllTimeIndex) {
        // The oldest and the newest record of the table, or today when it has none.
        startDate = endDate = services_.now().date();
        DatabaseConnection *db = services_.database();
        const QString table = services_.tableName();
        double oldest = 0, newest = 0;
        if (db && !table.isEmpty() && trendTimeSpan(*db, journal_, table, oldest, newest)) {
            // A zero time counts as no record and keeps today's date.
            if (oldest) startDate = DateTimeDays::toDate(oldest);
            if (newest) endDate = DateTimeDays::toDate(newest);
        }
    }
    {
        // Blocked so setting both dates does not draw twice through pickerChanged; the single draw
        // comes at the end.
        const QSignalBlocker blockStart(start_), blockEnd(end_);
        if (startDate.isValid()) start_->setDate(startDate);
        if (endDate.isValid()) end_->setDate(endDate);
    }
    start_->setEnabled(false);
    end_->setEnabled(false);
    // The selection that holds the batch has let go of the trend's data; entering the
    // sub-page or the next change draws it.
    if (services_.batchActive && services_.batchActive()) return;
    draw();
}

void TrendPage::pickerChanged()
{
    // Outside a given period the pickers are disabled and are set only under blockers.
    if (period_->currentIndex() == kPeriodGivenIndex) draw();
}

void TrendPage::showValuesClicked()
{
    for (int i = 0; i < chart_->seriesCount(); ++i)
        chart_->series(i).setMarksVisible(showValues_->isChecked());
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

void TrendPage::showPointsClicked()
{
    for (int i = 0; i < chart_->seriesCount(); ++i)
        chart_->series(i).setPointsVisible(showPoints_->isChecked());
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

void TrendPage::dateTimeModeClicked()
{
    // Changing the scale re-checks the date labels and allows turning them off only on the
    // record-number scale, then redraws because X itself changes.
    dateTimeValues_->setChecked(true);
    dateTimeValues_->setEnabled(!dateTimeMode_->isChecked());
    draw();
}

void TrendPage::dateTimeValuesClicked()
{
    applyBottomLabels();
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

void TrendPage::applyBottomLabels()
{
    // Switchings label times as hours and minutes; measurements pass an empty pattern on the time
    // scale.
    const QString pattern = switchings_ ? kSwitchingLabels : QString();
    if (!dateTimeValues_->isChecked()) {
        chart_->setBottomLabelsDateTime(false);
        chart_->setBottomLabelAngle(0);
        return;
    }
    chart_->setBottomLabelAngle(kDateLabelAngle);
    if (dateTimeMode_->isChecked()) {
        chart_->setBottomLabelsDateTime(true, pattern);
        return;
    }
    // On the record-number scale, a ticker maps each tick to the nearest drawn point's time, using
    // the switchings pattern or kMeasurementLabels.
    chart_->setBottomLabelsDateTime(false);
    chart_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(
        new RecordTimeTicker(xs_, times_, pattern.isEmpty() ? kMeasurementLabels : pattern)));
}
