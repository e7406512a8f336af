#pragma once
// The controls of the page "Главное окно": the upper panel with the phase values and the
// two temperatures, the two indicator labels over it, the three circles, and one tab per
// drive. It shows a MainWindowView and clears itself; the reads are the controller's.
#include "devicedata/records.h"
#include "livedata/main_window_view.h"
#include "livedata/signalization_view.h"

#include <QHash>
#include <QObject>

class ClickableLabel;
class IndicatorCircle;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QWidget;

class MainWindowPage : public QObject
{
    Q_OBJECT
public:
    explicit MainWindowPage(QWidget *page);

    void show(const MainWindowView &view);
    // Empties the edits and the grids, darkens the circles and hides both labels.
    void clear();
    // The two labels as a signalization read leaves them.
    void showIndicators(const IndicatorLabels &labels);
    void hideIndicators();
    // What the labels show now (the page may be on a hidden tab: ask this, not the widgets).
    const IndicatorLabels &indicators() const { return shown_; }

    QLineEdit *edit(const QString &name) const { return edits_.value(name); }
    QLabel *label(const QString &name) const { return labels_.value(name); }

    QWidget *Panel;
    ClickableLabel *KTZRPNProtectionLabel;
    ClickableLabel *KTZRPNSwitchingOnLabel;
    IndicatorCircle *ShapeKTZRPNFailure;
    IndicatorCircle *ShapeKTZRPNWarning;
    IndicatorCircle *ShapeKTZRPNSelfDyagnosis;
    QTabWidget *PageControl20;
    QWidget *TabSheets[kDriveCount];
    QTableWidget *OtpNumbersStringGrid[kDriveCount];

private:
    QLineEdit *addEdit(QWidget *parent, const QString &name);
    QLabel *addLabel(QWidget *parent, const QString &name, const QString &text);
    void buildPanel(QWidget *page);
    QWidget *buildCircles();
    QWidget *buildDrive(int d);
    void setGrid(int d, const TapGrid &g);

    QHash<QString, QLineEdit *> edits_;
    QHash<QString, QLabel *> labels_;
    IndicatorLabels shown_;
};
