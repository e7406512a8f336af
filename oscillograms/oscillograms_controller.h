#pragma once
// The pages "Осциллограммы" (the device's list, the download, the table and the chart) and
// "БД осциллограмм" (the bulk copy into the database, the stored list, its table and chart),
// the working controls of the second debugging page, and the export of an oscillogram to
// COMTRADE or CSV from either page.
#include "oscillograms/oscillogram_download.h"

#include <QObject>

#include <functional>
#include <memory>

class ChartNavigation;
class LineChart;
class OscillogramGridModel;
class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class TForm7;
class Workbench;

class OscillogramsController : public QObject
{
    Q_OBJECT
public:
    OscillogramsController(Workbench &wb, TForm7 &progressWindow, QObject *parent = nullptr);
    ~OscillogramsController() override;

    // ---- "Осциллограммы"
    void KTZRPNGetOscillogramsQuantityButtonClick();
    void KTZRPNGetOscillogramsInfoButtonClick();
    void ListBox1Click();
    void KTZRPNGetOscillogramDataButtonClick();
    void KTZRPNShowDiagramButtonClick();
    void KTZRPNOscillogramShowPointsCheckBoxClick();
    void KTZRPNOscillogramShowValuesCheckBoxClick();
    void ResetOscillogramButtons();
    void ClearOscillogramsData();

    // ---- "БД осциллограмм"
    // `ownWindow` false while another operation (the data-file save) shows the request window.
    OscillogramCopyResult KTZRPNGetOscillogramsToDatabaseButtonClick(bool ownWindow = true);
    void KTZRPNShowOscillogramFromDatabaseButtonClick();
    void ListBox2Click();
    void KTZRPNShowPointsOnDatabaseOscillogramCheckBoxClick();
    void KTZRPNShowValuesOnDatabaseOscillogramCheckBoxClick();
    void ResetDBOscillogramButtons();

    // Export of the loaded (device page) or the selected stored oscillogram into a folder the
    // user chooses.
    void exportDeviceOscillogram();
    void exportDatabaseOscillogram();

    // After the device's oscillograms were cleared: the list and the loaded one go.
    void clearDeviceList();

    bool OscillogramsToDatabaseMode = false;
    // The last oscillogram downloaded completely (nothing loaded: empty samples).
    const Oscillogram &loaded() const { return loaded_; }

    // The waits that let a text be read; tests switch them off.
    void setDisplayPauses(bool on) { pauses_ = on; }

private:
    class WindowProgress;
    struct ChartPage {
        LineChart *chart = nullptr;
        OscillogramGridModel *grid = nullptr;
        QTableView *gridView = nullptr;
        ChartNavigation *nav = nullptr;
        QCheckBox *points = nullptr, *values = nullptr;
    };
    void buildDevicePage();
    void buildDatabasePage();
    void buildDebugControls();
    // The table and the chart with its navigation: `hasContent` tells whether something is
    // drawn, `draw` draws it again.
    ChartPage buildChartPage(QWidget *table, QWidget *chartTab, const char *grid, const char *chart,
        const QString &toolPrefix, const char *points, const char *values, const QString &valuesText,
        std::function<bool()> hasContent, std::function<void()> draw);
    void draw(ChartPage &p, int kind, int drive, const QVector<double> &samples);
    void clearChartPage(ChartPage &p);
    void showMarks(ChartPage &p);
    void onPageChanged(int index);
    QString oscillogramsTable() const;
    QString serialText() const;
    int address() const;
    void exportToFiles(const StoredOscillogram &osc);
    void pause(int ms);

    Workbench &wb_;
    TForm7 &form7_;
    bool pauses_ = true;
    Oscillogram loaded_;
    StoredOscillogram shownStored_;

    QPushButton *infoButton_ = nullptr;
    QLineEdit *countEdit_ = nullptr;
    QListWidget *list1_ = nullptr;
    ChartPage device_;
    QLineEdit *wantedEdit_ = nullptr;
    QLineEdit *stampEdit_ = nullptr;

    QPushButton *toDatabaseButton_ = nullptr;
    QLineEdit *dbCountEdit_ = nullptr;
    QPushButton *dbRefreshButton_ = nullptr;
    QListWidget *list2_ = nullptr;
    ChartPage stored_;
};
