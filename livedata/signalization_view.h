#pragma once
// The state of every check box of the signalization window (TForm13) and the
// self-diagnosis window (TForm12) for the words handed over and the configuration, and
// which of the two indicator labels of the main page a signalization read shows. The
// windows and ktzrpn-cli watch both use it.
#include "config/config_records.h"
#include "devicedata/records.h"

#include <QString>
#include <QStringList>
#include <QVector>

enum class BoxColour { None, Yellow, Red };

struct BoxState {
    QString name;     // objectName of the check box
    QString caption;  // the condition, for texts outside the window
    int drive = -1;   // 0..2, or -1
    bool enabled = true;
    bool checked = false;
    QString rowLabel;  // the row caption label coloured when checked (signalization rows)
    QString rowLabel2;
    BoxColour colour = BoxColour::None;  // of the row label (or of the box itself)
    bool alarm = false;                  // an alarm row rather than a warning
};

// One row of the drives' signalization: a condition, its check boxes per drive.
struct SignalRow {
    const char *name;  // check box name without the drive digit and "CheckBox"
    const char *caption;
    const char *label;   // row caption label
    const char *label2;  // second caption label, or null
    bool alarm;
};
extern const SignalRow kWarningRows[16];
extern const SignalRow kAlarmRows[4];
extern const char *const PhaseBoxCaptions[3];  // "Фаза А" ...

// TForm13: the phase boxes, then the warning rows and the alarm rows, drive by drive.
QVector<BoxState> signalizationBoxes(const SignalizationData &words, const ControlConfig &config);
// The conditions ticked among `boxes`, alarm rows or warning rows, as "Привод 2: ..." texts.
QStringList tickedConditions(const QVector<BoxState> &boxes, bool alarms);

struct SelfDiagnosisBox {
    const char *name;  // with "%1" for the drive digit where per drive
    const char *caption;
};
extern const SelfDiagnosisBox kSelfDiagnosisUnitBoxes[7];
extern const SelfDiagnosisBox kSelfDiagnosisDriveBoxes[4];
// TForm12: the controller's boxes, then the four boxes of each drive.
QVector<BoxState> selfDiagnosisBoxes(
    int32_t selfDiagnosis1, int32_t selfDiagnosis2, const ControlConfig &config);

// The indicator labels after a signalization read.
struct IndicatorLabels {
    bool warningRaised = false;  // some warning word is set
    bool warningShown = false;   // "Внимание" (an alarm takes its place)
    bool alarmShown = false;     // "Авария"
    int alarmLeft = 432;         // the alarm takes the warning's place when it shows
};
IndicatorLabels indicatorLabelsFor(const SignalizationData &words);
constexpr int kIndicatorTop = 80;
constexpr int kAlarmLabelLeft = 432;
constexpr int kWarningLabelLeft = 280;
