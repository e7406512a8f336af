#pragma once
// The three database pages of the main window ("БД измерений", "БД событий", "БД
// переключений"): each shows its journal's table of the current device in a read-only grid
// and selects its rows three ways (all records, a date interval typed or taken from a named
// period, one or two conditions on a column); a title click sorts, the wheel moves one row
// per notch. The grids read their table page by page, so a journal of a million rows opens
// at once.
#include "browsing/browse_journal.h"
#include "database/data_set.h"

#include <QObject>

#include <array>
#include <functional>

class BrowseGridModel;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class Workbench;

class BrowsingController : public QObject
{
    Q_OBJECT
public:
    // switchJournalLoading: while it holds, the switchings query computes no counters.
    BrowsingController(
        Workbench &wb, std::function<bool()> switchJournalLoading = {}, QObject *parent = nullptr);
    ~BrowsingController() override;

    // ---- handlers under their names
    void KTZRPNGetArchiveDataButtonClick();
    void KTZRPNGetEventsDataButtonClick();
    void KTZRPNGetSwitchArchiveDataButtonClick();
    void KTZRPNChooseRecsByDateButtonClick();
    void KTZRPNChooseEventsRecsByDateButtonClick();
    void KTZRPNSwitchChooseRecsByDateButtonClick();
    // The measurements and the events condition button; tells them apart by the sender.
    void ButtonChooseRecsByConditionClick(QObject *sender);
    void KTZRPNSwitchChooseRecsByConditionButtonClick();
    void JoinConditionForFilterChanged();
    void KTZRPNSwitchJoinForFilterChooseChange();
    // Any of the three period combos; acts on the sender.
    void EventDateChoosingChanged(QComboBox *sender);
    void DBGrid8TitleClick(int column);
    void DBGrid9TitleClick(int column);
    void DBGrid1TitleClick(int column);
    void DBPageChanged(int index);
    void PageControl1Change(int index);
    // A page of the main page control chosen: a database page reloads its active sub-page.
    void mainPageChanged(int index);
    void ADOQuery1CalcFields(const DataSet &ds, const DataSet::Row &row, DataSet::Row &calc) const;

    // ---- the share of a device selection, a clear and a reopened database
    // The journal queries got the current device's tables: the grids let go of their data,
    // the counts are emptied, every caption normal.
    void detachViews();
    // The journal's query holds all records, already open: the grid shows them.
    void showAllRecords(Journal table);
    // The period combos to "За все время", each change applied.
    void resetPeriodFilters();
    // Database or file mode: the measurements grid sub-page, its condition reset, all records.
    void showMeasurementsDatabase();
    void databaseTableClearing(Journal table);
    void databaseTableCleared(Journal table, bool cleared);
    // The connection was closed and opened again: nothing read before is valid.
    void databaseReopened();

    // ---- the pages' controls (objectNames are the fixed control names)
    enum class Group { All, Interval, Condition };
    struct View {
        Journal table;
        DataSet *query = nullptr;
        BrowseGridModel *model = nullptr;
        QTableView *grid = nullptr;
        QGroupBox *groups[3] = {};
        QPushButton *allButton = nullptr;
        QLineEdit *countEdit = nullptr;
        QDateEdit *start = nullptr, *end = nullptr;
        QComboBox *period = nullptr;
        QPushButton *intervalButton = nullptr;
        QComboBox *field1 = nullptr, *sign1 = nullptr;
        QLineEdit *value1 = nullptr;
        QComboBox *join = nullptr, *field2 = nullptr, *sign2 = nullptr;  // null on the events page
        QLineEdit *value2 = nullptr;
        QPushButton *conditionButton = nullptr;
        double wheelDelta = 0;  // wheel notches not yet turned into rows
    };
    static constexpr Journal kJournals[] = {Journal::Measurements, Journal::Events, Journal::Switchings};
    const View &view(Journal table) const { return views_[indexOf(table)]; }
    DataSet &query(Journal table) { return *views_[indexOf(table)].query; }
    // The group whose selection is shown (caption bold), or none.
    bool groupBold(Journal table, Group group) const;
    QTabWidget *PageControl7 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    // The "Тренды" sub-pages, for the trend diagrams.
    QWidget *trendPage(Journal table) const;

    // Moves the grid's current row as wheel notches of 120 add up (positive: up).
    void wheel(Journal table, int angleDelta);

signals:
    // The journal's trend series let go of the query before it is closed.
    void trendSeriesDetaching(Journal table);

private:
    static int indexOf(Journal table);
    View *viewOf(Journal table) { return &views_[indexOf(table)]; }
    void buildPage(View &v);
    QWidget *buildTablePage(View &v);
    void buildGroups(View &v, QWidget *parent);
    void setBold(View &v, int group);
    void detach(View &v);
    void attach(View &v);
    void resetQuery(View &v, const QString &statement);
    bool openAndShow(View &v, bool toFirst);
    void selectAll(View &v);
    void selectByInterval(View &v);
    void selectByCondition(View &v);
    void joinChanged(View &v);
    void titleClick(View &v, int column);
    void pageEntry(View &v);
    void applyAllTime(View &v);
    void setPickerDates(View &v, const QDate &start, const QDate &end);
    QString defaultStatement(Journal table) const;
    const DeviceTableNames &names() const;
    void ensureIndex(Journal table);

    Workbench &wb_;
    std::function<bool()> switchJournalLoading_;
    std::array<View, 3> views_;
};
