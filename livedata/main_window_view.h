#pragma once
// What the page "Главное окно" shows for the records of the last read: every edit's text,
// which labels are grey, the drive tabs and the tap-count grids. The page and ktzrpn-cli
// watch both show it, so the display rules live here once.
#include "config/config_records.h"
#include "devicedata/records.h"

#include <QString>
#include <QStringList>
#include <QVector>

extern const char *const SensorFaultText;  // "***"

struct ShownField {
    QString edit;         // objectName of the edit ("KTZRPNOilTemperature0Edit")
    QString key;          // the same without prefix, drive digit and suffix ("OilTemperature")
    int drive = -1;       // 0..2, or -1 for the values above the drive tabs
    bool present = true;  // configured; otherwise an empty text and grey labels
    bool fault = false;   // sensor fault: "***"
    double value = 0;     // the value as shown, rounded to its decimals
    QString text;
    QStringList labels;  // labels black when present, grey when not
};

// Columns of the grid: the row titles and one column per tap.
struct TapGrid {
    int columns = 2;
    QVector<uint32_t> counts;  // switchings onto tap 1..N
};

struct MainWindowView {
    int filledDrives = 1;  // drives 0..filledDrives-1 are shown
    bool drive2TabVisible = true;
    bool drive3TabVisible = true;
    QVector<ShownField> fields;  // only the fields this read changes
    TapGrid grids[kDriveCount];  // of the filled drives
};

// The display of a main-window read. A drive's tap count above 50 is lowered to 50 in
// `config`, as the grid can hold no more.
MainWindowView buildMainWindowView(
    const MainWindowData &data, const SignalizationData &signalization, ControlConfig &config);

// The edits that "Очистить главное окно" empties, drive by drive (the header edits too).
QStringList clearedMainWindowEdits();
