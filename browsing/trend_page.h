#pragma once
// The sub-page "Тренды" of a journal's database page: one stored quantity of the current
// device against time (or record number) for a chosen period, drawn from the journal's
// query, with the chart navigation, a readout of the point under the pointer and saving as
// PNG or SVG. The measurements and switchings trends are two instances; the control names
// differ by "Switch" and the chart's name.
#include "charts/chart_navigation.h"
#include "schema/journal_schema.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class ChartReadout;
class DataSet;
class DatabaseConnection;
class LineChart;
class QCheckBox;
class QComboBox;
class QDateEdit;

class TrendPage : public QWidget
{
    Q_OBJECT
public:
    struct Services {
        std::function<DataSet *()> query;                // the journal's data set (null without a device)
        std::function<DatabaseConnection *()> database;  // the connection it reads (null when closed)
        std::function<QString()> tableName;              // the current device's table of the journal
        std::function<QDateTime()> now;
        std::function<void(const QString &caption, const QString &text)> error;
        // A device selection or a data-file save is running: a period change sets the pickers
        // but leaves the trend as it is (unset: never).
        std::function<bool()> batchActive;
    };

    TrendPage(Journal journal, Services services, QWidget *parent = nullptr);
    ~TrendPage() override;

    Journal journal() const { return journal_; }
    LineChart *chart() const { return chart_; }
    ChartNavigation &navigation() { return *nav_; }

    // KTZRPNDiagramsChooseComboBoxChange: draws the trend of the chosen quantity and period.
    void draw();
    // The sub-page became active: the period goes back to "За все время" and the trend is drawn.
    void enter();
    // The series let go of the query (it is about to be closed or reopened elsewhere).
    void detach();
    // EventDateChoosingChanged for this trend's period combo.
    void periodChanged();
    // The period combo back to "За все время", applied as a period change (a device selection).
    void resetPeriod();
    // ResetArchiveTrendButtons / ResetSwitchTrendButtons.
    void resetButtons() { nav_->reset(); }

    int recordCount() const { return records_; }

private:
    QString name(const char *measurementsName) const;
    void build();
    void clearPoints();
    void pickerChanged();
    void showValuesClicked();
    void showPointsClicked();
    void dateTimeModeClicked();
    void dateTimeValuesClicked();
    void applyBottomLabels();

    Journal journal_;
    Services services_;
    bool switchings_;
    LineChart *chart_ = nullptr;
    ChartNavigation *nav_ = nullptr;
    ChartReadout *readout_ = nullptr;
    QComboBox *quantity_ = nullptr;
    QComboBox *period_ = nullptr;
    QDateEdit *start_ = nullptr;
    QDateEdit *end_ = nullptr;
    QCheckBox *showValues_ = nullptr;
    QCheckBox *showPoints_ = nullptr;
    QCheckBox *dateTimeValues_ = nullptr;
    QCheckBox *dateTimeMode_ = nullptr;
    int records_ = 0;
    // The drawn points' X (ascending) and record times, for labels in record-number mode.
    QVector<double> xs_;
    QVector<double> times_;
    bool drawing_ = false;
};
