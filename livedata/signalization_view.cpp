/*
 * Turns the raw signalization and self-diagnosis words plus the configuration into a flat list of
 * BoxState, one per check box name, and decides the main page's indicator labels. Each warning or
 * alarm row yields one state per drive through addRow. There, disabled decides greying from the
 * configuration and the sensor-fault bits, and conditionHolds gates the flag. The tables
 * kWarningRows, kWarningBits, kWarningBBits and kWarningRules are read by the same row index and
 * must stay aligned.
 */
#include "livedata/signalization_view.h"

namespace {
bool bit(int32_t word, int n)
{
    // Tests bit n counting from the least significant; for example, word 1024 with n = 10 gives
    // true.
    return (word >> n) & 1;
}
}  // namespace

// Bits of DriveWarningsA in the order of the rows; the last two rows come from DriveWarningsB.
const SignalRow kWarningRows[16] = {
    {"OilTemperatureUpWarning", "Превышение допустимой температуры масла в баке", "Label19", nullptr, false},
    {"ModeNotDefinedWarning", "Режим управления не определен", "Label20", nullptr, false},
    {"DoorOpenedWarning", "Несанкционированное открытие двери шкафа привода", "Label21", nullptr, false},
    {"SelfGoingWarning", "Самоход привода", "Label22", nullptr, false},
    {"AddCommandTimeUpWarning", "Превышение времени переключения при прибавлении", "Label23", nullptr, false},
    {"SubCommandTimeUpWarning", "Превышение времени переключения при убавлении", "Label24", nullptr, false},
    {"DriveCurrentUpWarning", "Превышение тока двигателя при переключении", "Label25", nullptr, false},
    {"ValMomentUpWarning", "Превышение момента на валу при переключении", "Label26", nullptr, false},
    {"AddCommandOtp1DeniedWarning", "Отказ в прибавлении на отпайке 1", "Label27", nullptr, false},
    {"SubCommandOtpNDeniedWarning", "Отказ в убавлении на отпайке N", "Label28", nullptr, false},
    {"MechResourceUpWarning", "Превышение механического износа", "Label29", nullptr, false},
    {"ShkafTemperatureUpWarning", "Температура в шкафу привода выше допустимой", "Label32", nullptr, false},
    {"ShkafTemperatureDownWarning", "Температура в шкафу привода ниже допустимой", "Label33", nullptr, false},
    {"DriveSwitcherOfflineWarning", "Защитный выключатель двигателя отключен", "Label34", nullptr, false},
    {"HeatingSupplyOfflineWarning", "Питание цепей обогрева шкафа отключено", "Label35", nullptr, false},
    {"CommandTimeUpWarning", "Превышение времени переключения", "Label39", nullptr, false},
};
const SignalRow kAlarmRows[4] = {
    {"OilTemperatureDownError", "Температура масла ниже допустимой", "Label36", "Label1", true},
    {"AddCommandNotCompletedError", "Переключение при прибавлении не завершено", "Label37", nullptr, true},
    {"SubCommandNotCompletedError", "Переключение при убавлении не завершено", "Label38", nullptr, true},
    {"CommandNotCompletedError", "Переключение не завершено", "Label40", nullptr, true},
};
const char *const PhaseBoxCaptions[3] = {"Фаза А", "Фаза В", "Фаза С"};

namespace {
// DriveWarningsA bit of each warning row (-1: DriveWarningsB).
constexpr int kWarningBits[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, -1, -1};
// Only rows 14 and 15 use this table, taking bits 0 and 1 of DriveWarningsB. Rows 11..13 of the
// table above read bits 13..15, so bits 11 and 12 of DriveWarningsA show in no row.
constexpr int kWarningBBits[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1};

enum class Rule { Present, Oil, Mode, Door, AddSub, Current, Moment, Shkaf, Protect, Heat };
// One rule per row of kWarningRows, in the same order; for example, row 13
// (DriveSwitcherOfflineWarning) uses Protect and row 14 (HeatingSupplyOfflineWarning) uses Heat.
constexpr Rule kWarningRules[16] = {Rule::Oil, Rule::Mode, Rule::Door, Rule::AddSub, Rule::AddSub,
    Rule::AddSub, Rule::Current, Rule::Moment, Rule::Present, Rule::Present, Rule::Present, Rule::Shkaf,
    Rule::Shkaf, Rule::Protect, Rule::Heat, Rule::Present};
constexpr Rule kAlarmRules[4] = {Rule::Oil, Rule::AddSub, Rule::AddSub, Rule::Present};

// Whether the condition of a row holds for a drive (the bit may set the box then).
bool conditionHolds(Rule r, const DriveConfig &c)
{
    switch (r) {
    case Rule::Present:
        return true;
    case Rule::Oil:
        return c.OilTemperatureSensorType != 0;
    case Rule::Mode:
        return c.IsModeSignalUsed != 0;
    case Rule::Door:
        return c.IsDoorOffSignalUsed != 0;
    case Rule::AddSub:
        return c.IsAddSubSignalUsed != 0;
    case Rule::Current:
        return c.CurrentSensorType != 0;
    case Rule::Moment:
        return c.MomentSensorType != 0;
    case Rule::Shkaf:
        return c.IsShkafTemperatureSensorUsed != 0;
    case Rule::Protect:
        return c.IsProtectDriveSignalUsed != 0;
    case Rule::Heat:
        return c.IsHeatSupplySignalUsed != 0;
    }
    return false;
}

// Whether the box is shown disabled: an absent drive, the condition not holding, or the
// sensor behind the value reporting a fault.
bool disabled(Rule r, const DriveConfig &c, int d, bool present, int32_t sd1, int32_t sd2)
{
    if (!present) return true;
    // Beyond conditionHolds, Oil and Shkaf rows also grey on the drive's fault bit in
    // SelfDiagnosis1 (10+d and 7+d). Current and Moment rows grey on bit 3+d of SelfDiagnosis2
    // only when the sensor type is 1. For drive 1, an oil fault is bit 11.
    switch (r) {
    case Rule::Oil:
        return c.OilTemperatureSensorType == 0 || bit(sd1, 10 + d);
    case Rule::Shkaf:
        return c.IsShkafTemperatureSensorUsed == 0 || bit(sd1, 7 + d);
    case Rule::Current:
        return c.CurrentSensorType == 0 || (c.CurrentSensorType == 1 && bit(sd2, 3 + d));
    case Rule::Moment:
        return c.MomentSensorType == 0 || (c.MomentSensorType == 1 && bit(sd2, 3 + d));
    default:
        return !conditionHolds(r, c);
    }
}

void addRow(QVector<BoxState> &out, const SignalRow &row, Rule rule, const int32_t words[kDriveCount],
    int bitNo, const SignalizationData &w, const ControlConfig &config)
{
    for (int d = 0; d < kDriveCount; ++d) {
        const DriveConfig &c = config.Drive[d];
        // A drive at or beyond DrivesNumber is still listed, but its boxes are disabled and
        // unchecked; with DrivesNumber 2, drive 2's boxes are all grey.
        const bool present = config.DrivesNumber > d;
        BoxState b;
        // Example: row OilTemperatureUpWarning with d = 0 gives OilTemperatureUpWarning0CheckBox,
        // the same name TForm13 gives the widget.
        b.name = QStringLiteral("%1%2CheckBox").arg(QLatin1String(row.name)).arg(d);
        b.caption = QString::fromUtf8(row.caption);
        b.drive = d;
        b.alarm = row.alarm;
        b.rowLabel = QLatin1String(row.label);
        if (row.label2) b.rowLabel2 = QLatin1String(row.label2);
        b.enabled = !disabled(rule, c, d, present, w.SelfDiagnosis1, w.SelfDiagnosis2);
        // A box is checked only when it is enabled, its bit is set and the rule holds, so a set
        // oil bit with a faulty oil sensor leaves the box grey and unchecked.
        const bool flag = bit(words[d], bitNo) && present && conditionHolds(rule, c);
        b.checked = b.enabled && flag;
        if (b.checked) b.colour = row.alarm ? BoxColour::Red : BoxColour::Yellow;
        out.push_back(b);
    }
}
}  // namespace

QStringList tickedConditions(const QVector<BoxState> &boxes, bool alarms)
{
    QStringList out;
    for (const BoxState &b : boxes) {
        // Phase boxes have alarm false and drive -1, so they join the warning list with no drive
        // prefix. A checked warning on drive index 1 reads "Привод 2: " followed by its caption.
        if (!b.checked || b.alarm != alarms) continue;
        out << (b.drive >= 0 ? QStringLiteral("Привод %1: ").arg(b.drive + 1) : QString()) + b.caption;
    }
    return out;
}

QVector<BoxState> signalizationBoxes(const SignalizationData &w, const ControlConfig &config)
{
    QVector<BoxState> out;
    for (int p = 0; p < kPhaseCount; ++p) {
        BoxState b;
        b.name = QStringLiteral("CommResourceSwitchingOn%1CheckBox").arg(p);
        b.caption =
            QStringLiteral("Превышение коммутационного ресурса, ") + QString::fromUtf8(PhaseBoxCaptions[p]);
        // Phases 1 and 2 are enabled unless PhaseNumber is 1, but can be checked only when
        // PhaseNumber is 3. With PhaseNumber 2 they show enabled and always unchecked, while phase
        // 0 follows its bit in every case.
        b.enabled = p == 0 || config.PhaseNumber != 1;
        const bool flag = bit(w.PhaseWarnings, p) && (p == 0 || config.PhaseNumber == 3);
        b.checked = b.enabled && flag;
        if (b.checked) b.colour = BoxColour::Yellow;
        out.push_back(b);
    }
    for (int r = 0; r < 16; ++r) {
        const bool fromB = kWarningBits[r] < 0;
        addRow(out, kWarningRows[r], kWarningRules[r], fromB ? w.DriveWarningsB : w.DriveWarningsA,
            fromB ? kWarningBBits[r] : kWarningBits[r], w, config);
    }
    // Alarm row r reads bit r of DriveAlarms, so bits 0..3 map to the four alarm rows in order.
    for (int r = 0; r < 4; ++r) addRow(out, kAlarmRows[r], kAlarmRules[r], w.DriveAlarms, r, w, config);
    return out;
}

const SelfDiagnosisBox kSelfDiagnosisUnitBoxes[7] = {
    {"FlashErrorCheckBox", "Неисправность внутренней FLASH-памяти"},
    {"SramErrorCheckBox", "Неисправность внутренней SRAM-памяти"},
    {"ADCErrorCheckBox", "Неисправность АЦП"},
    {"EthernetErrorCheckBox", "Неисправность Ethernet"},
    {"FramDataReadErrorCheckBox",
        "Ошибка считывания FRAM (энергонезависимых данных). Приняты данные по умолчанию"},
    {"BlockTemperatureSensorErrorCheckBox", "Неисправность датчика температуры в шкафу блока КТЗ-РПН"},
    {"AirTemperatureSensorErrorCheckBox", "Неисправность датчика температуры окружающей среды"},
};
const SelfDiagnosisBox kSelfDiagnosisDriveBoxes[4] = {
    {"ShkafTemperature%1SensorErrorCheckBox", "Датчик температуры в шкафу"},
    {"OilTemperature%1SensorErrorCheckBox", "Датчик температуры масла в баке"},
    {"OtpNumber%1SensorErrorCheckBox", "Датчик номера отпайки"},
    {"Current%1SensorErrorCheckBox", "Датчик тока двигателя/момента на валу"},
};

// SelfDiagnosis1 holds the seven controller faults in bits 0..6, then per drive the Shkaf sensor
// at bit 7+d and the oil sensor at 10+d. SelfDiagnosis2 holds the OtpNumber sensor at bit d and
// the current sensor at 3+d. For drive 2 that is bits 9 and 12 of the first word and bits 2 and 5
// of the second.
QVector<BoxState> selfDiagnosisBoxes(int32_t sd1, int32_t sd2, const ControlConfig &config)
{
    QVector<BoxState> out;
    auto add = [&out](const QString &name, const QString &caption, int drive, bool enabled, bool set) {
        BoxState b;
        b.name = name;
        b.caption = caption;
        b.drive = drive;
        b.enabled = enabled;
        // Every self-diagnosis state is an alarm and is red when checked; a disabled box stays
        // unchecked even if its bit is set.
        b.checked = enabled && set;
        b.alarm = true;
        if (b.checked) b.colour = BoxColour::Red;
        out.push_back(b);
    };
    for (int i = 0; i < 7; ++i) {
        // Boxes 0..4 are always enabled; box 5 depends on IsBlockTemperatureSensorUsed and box 6
        // on IsAirTemperatureSensorUsed.
        const bool enabled = i < 5 ||
            (i == 5 ? config.IsBlockTemperatureSensorUsed != 0 : config.IsAirTemperatureSensorUsed != 0);
        add(QLatin1String(kSelfDiagnosisUnitBoxes[i].name),
            QString::fromUtf8(kSelfDiagnosisUnitBoxes[i].caption), -1, enabled, bit(sd1, i));
    }
    for (int d = 0; d < kDriveCount; ++d) {
        const DriveConfig &c = config.Drive[d];
        const bool present = config.DrivesNumber > d;
        // The OtpNumber box needs only the drive to exist. The current box is enabled when either
        // a current or a moment sensor is configured.
        const bool enabled[4] = {present && c.IsShkafTemperatureSensorUsed != 0,
            present && c.OilTemperatureSensorType != 0, present,
            present && (c.CurrentSensorType != 0 || c.MomentSensorType != 0)};
        const bool set[4] = {bit(sd1, 7 + d), bit(sd1, 10 + d), bit(sd2, d), bit(sd2, 3 + d)};
        for (int k = 0; k < 4; ++k)
            add(QString::fromLatin1(kSelfDiagnosisDriveBoxes[k].name).arg(d),
                QString::fromUtf8(kSelfDiagnosisDriveBoxes[k].caption), d, enabled[k], set[k]);
    }
    return out;
}

IndicatorLabels indicatorLabelsFor(const SignalizationData &w)
{
    IndicatorLabels l;
    // Any nonzero word counts, whatever its bits and whatever the configuration, so a warning bit
    // that no row shows still sets warningRaised.
    bool warning = w.PhaseWarnings != 0;
    bool alarm = w.AlarmWord != 0;
    for (int d = 0; d < kDriveCount; ++d) {
        warning = warning || w.DriveWarningsA[d] != 0 || w.DriveWarningsB[d] != 0;
        alarm = alarm || w.DriveAlarms[d] != 0;
    }
    l.warningRaised = warning;
    // With an alarm, warningShown is false and alarmLeft moves to kWarningLabelLeft (280), so the
    // alarm label sits where the warning would. Without an alarm it stays at kAlarmLabelLeft
    // (432).
    l.warningShown = warning && !alarm;
    l.alarmShown = alarm;
    l.alarmLeft = alarm ? kWarningLabelLeft : kAlarmLabelLeft;
    return l;
}
