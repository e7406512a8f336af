/*
 * Turns the main-window records, the self-diagnosis words and the config into a MainWindowView.
 * The view is a list of ShownField entries, each keyed by edit object name and carrying its text,
 * presence, fault flag and the labels to colour, plus tab visibility and one tap grid per drive.
 * The config decides whether a value is present. A set self-diagnosis bit turns a present value
 * into the fault text. `clearedMainWindowEdits` lists the edits that the page empties.
 */
#include "livedata/main_window_view.h"

#include "config/number_text.h"

// Replaces a value whose sensor fault bit is set.
const char *const SensorFaultText = "***";

namespace {
constexpr int kMaxTaps = kTapCount;

// Example: word 0x20 with n 5 gives true.
bool bit(int32_t word, int n)
{
    return (word >> n) & 1;
}

QString label(int number)
{
    return QStringLiteral("Label%1").arg(number);
}

// Appends fields to `view.fields` in call order.
class Builder
{
public:
    explicit Builder(MainWindowView &view) : view_(view) { }

    // A value shown with `decimals` decimals, or "***", or nothing when absent.
    void add(const QString &key, int drive, double value, int decimals, bool present, bool fault,
        QStringList labels = {})
    {
        ShownField f;
        f.key = key;
        f.drive = drive;
        // Key "OilTemperature" with drive 1 gives KTZRPNOilTemperature1Edit. Drive -1 omits the
        // digit, giving for example KTZRPNShkafTemperatureEdit.
        f.edit = QStringLiteral("KTZRPN") + key + (drive >= 0 ? QString::number(drive) : QString()) +
            QStringLiteral("Edit");
        f.present = present;
        // A fault counts only for a present value, so an absent sensor shows empty text, never the
        // fault text.
        f.fault = present && fault;
        // The stored value is 0 when the field is absent or at fault.
        f.value = present && !f.fault ? roundedValue(value, decimals) : 0;
        if (!present)
            f.text.clear();
        else if (f.fault)
            f.text = QLatin1String(SensorFaultText);
        else
            f.text = formatRounded(value, decimals);
        f.labels = std::move(labels);
        view_.fields.push_back(std::move(f));
    }

private:
    MainWindowView &view_;
};

QStringList driveLabels(int drive, std::initializer_list<int> numbers)
{
    QStringList out;
    for (int n : numbers) out << label(1000 * (drive + 1) + n);
    return out;
}
}  // namespace

MainWindowView buildMainWindowView(
    const MainWindowData &data, const SignalizationData &signalization, ControlConfig &config)
{
    MainWindowView view;
    Builder b(view);
    const int32_t sd1 = signalization.SelfDiagnosis1;
    const int32_t sd2 = signalization.SelfDiagnosis2;

    // Any `DrivesNumber` other than 1 or 2, including 0, fills three drives.
    view.filledDrives = config.DrivesNumber == 1 ? 1 : config.DrivesNumber == 2 ? 2 : 3;
    view.drive2TabVisible = view.filledDrives >= 2;
    view.drive3TabVisible = view.filledDrives >= 3;

    // Phases: A always; B and C by the transformer type (another type leaves them as they are).
    b.add(QStringLiteral("PhaseAObmCurrent"), -1, data.ObmCurrent[0], 0, true, false);
    // With PhaseNumber 3, phases B and C are present. With 1, they are added as absent, giving
    // empty text and grey labels. Any other value adds no field at all, so those edits keep their
    // old text.
    const bool threePhase = config.PhaseNumber == 3;
    const bool phaseTypeKnown = config.PhaseNumber == 1 || threePhase;
    if (phaseTypeKnown) {
        b.add(QStringLiteral("PhaseBObmCurrent"), -1, data.ObmCurrent[1], 0, threePhase, false,
            {label(20), label(21)});
        b.add(QStringLiteral("PhaseCObmCurrent"), -1, data.ObmCurrent[2], 0, threePhase, false,
            {label(22), label(23)});
    }
    b.add(QStringLiteral("CommResourcePhaseA"), -1, data.CommResource[0], 2, true, false);
    if (phaseTypeKnown) {
        b.add(QStringLiteral("CommResourcePhaseB"), -1, data.CommResource[1], 2, threePhase, false,
            {label(43)});
        b.add(QStringLiteral("CommResourcePhaseC"), -1, data.CommResource[2], 2, threePhase, false,
            {label(44)});
    }
    // Bits 5 and 6 of the first self-diagnosis word mark the cabinet and air sensors.
    b.add(QStringLiteral("ShkafTemperature"), -1, data.ShkafTemperature, 0,
        config.IsBlockTemperatureSensorUsed != 0, bit(sd1, 5), {label(24)});
    b.add(QStringLiteral("AirTemperature"), -1, data.AirTemperature, 0,
        config.IsAirTemperatureSensorUsed != 0, bit(sd1, 6), {label(11)});

    for (int d = 0; d < view.filledDrives; ++d) {
        const DriveData &v = data.Drives[d];
        const DriveConfig &c = config.Drive[d];
        // The fault bits shift by drive: drive 2 uses bit 12 for oil and bit 9 for the drive
        // cabinet.
        b.add(QStringLiteral("OilTemperature"), d, v.OilTemperature, 0, c.OilTemperatureSensorType != 0,
            bit(sd1, 10 + d), driveLabels(d, {1}));
        b.add(QStringLiteral("DriveTemperature"), d, v.DriveTemperature, 0,
            c.IsShkafTemperatureSensorUsed != 0, bit(sd1, 7 + d), driveLabels(d, {2}));
        // Only a 4..20 mA sensor reports its fault through this bit.
        b.add(QStringLiteral("DriveCurrent"), d, v.DriveCurrent, 1, c.CurrentSensorType != 0,
            bit(sd2, 3 + d) && c.CurrentSensorType == 1, driveLabels(d, {3}));
        b.add(QStringLiteral("ValMoment"), d, v.ValMoment, 1, c.MomentSensorType != 0,
            bit(sd2, 3 + d) && c.MomentSensorType == 1, driveLabels(d, {4}));
        // Bit d of the second word marks the tap number of drive d.
        b.add(QStringLiteral("RpnNumber"), d, v.RpnNumber, 0, true, bit(sd2, d), driveLabels(d, {14}));
        b.add(QStringLiteral("MechResource"), d, v.MechResource, 2, true, false);
        b.add(QStringLiteral("SwFullNumber"), d, v.SwFullNumber, 0, true, false);
        b.add(QStringLiteral("SwitchTime"), d, v.SwitchTime, 1, true, false);
        const bool mode = c.IsModeSignalUsed != 0;
        b.add(QStringLiteral("AutModeDS"), d, v.AutModeDS, 0, mode, false, driveLabels(d, {5}));
        b.add(QStringLiteral("HandLocalModeDS"), d, v.HandLocalModeDS, 0, mode, false, driveLabels(d, {6}));
        b.add(QStringLiteral("HandDistModeDS"), d, v.HandDistModeDS, 0, mode, false, driveLabels(d, {7}));
        b.add(QStringLiteral("DoorOpenedDS"), d, v.DoorOpenedDS, 0, c.IsDoorOffSignalUsed != 0, false,
            driveLabels(d, {11}));
        const bool addSub = c.IsAddSubSignalUsed != 0;
        b.add(QStringLiteral("AddCommandDS"), d, v.AddCommandDS, 0, addSub, false, driveLabels(d, {8}));
        b.add(QStringLiteral("SubCommandDS"), d, v.SubCommandDS, 0, addSub, false, driveLabels(d, {9}));
        b.add(QStringLiteral("ProtectDriveDS"), d, v.ProtectDriveDS, 0, c.IsProtectDriveSignalUsed != 0,
            false, driveLabels(d, {30, 31}));
        b.add(QStringLiteral("HeatSupplyDS"), d, v.HeatSupplyDS, 0, c.IsHeatSupplySignalUsed != 0, false,
            driveLabels(d, {32}));
        b.add(QStringLiteral("HandInsertedDS"), d, v.HandInsertedDS, 0, c.IsHandInsertedSignalUsed != 0,
            false, driveLabels(d, {10}));
        const bool blocked = c.IsBlockedAddSubSignalUsed != 0;
        b.add(QStringLiteral("BlockAddDS"), d, v.BlockAddDS, 0, blocked, false, driveLabels(d, {20, 21}));
        b.add(QStringLiteral("BlockSubDS"), d, v.BlockSubDS, 0, blocked, false, driveLabels(d, {22, 23}));
        b.add(QStringLiteral("SwitchingGoesDS"), d, v.SwitchingGoesDS, 0, true, false);

        // The clamp is written back into the caller's config, so it persists after this call.
        if (config.Drive[d].OtpNumber > kMaxTaps) config.Drive[d].OtpNumber = kMaxTaps;
        const int taps = config.Drive[d].OtpNumber;
        TapGrid &g = view.grids[d];
        // Tap count 5 gives 6 columns. A count below 1 still gives 2 columns and pushes no counts.
        g.columns = taps < 1 ? 2 : taps + 1;
        for (int i = 0; i < taps; ++i) g.counts.push_back(v.SwNumber[i]);
    }
    return view;
}

// Nine panel edits plus twenty edits for each of the `kDriveCount` drives, named as in
// `Builder::add`.
QStringList clearedMainWindowEdits()
{
    QStringList out = {QStringLiteral("KTZRPNDateTimeEdit"), QStringLiteral("KTZRPNShkafTemperatureEdit"),
        QStringLiteral("KTZRPNAirTemperatureEdit"), QStringLiteral("KTZRPNPhaseAObmCurrentEdit"),
        QStringLiteral("KTZRPNPhaseBObmCurrentEdit"), QStringLiteral("KTZRPNPhaseCObmCurrentEdit"),
        QStringLiteral("KTZRPNCommResourcePhaseAEdit"), QStringLiteral("KTZRPNCommResourcePhaseBEdit"),
        QStringLiteral("KTZRPNCommResourcePhaseCEdit")};
    // The last switching's duration and the two signals below are cleared too.
    const char *const driveEdits[] = {"OilTemperature", "DriveTemperature", "RpnNumber", "DriveCurrent",
        "ValMoment", "MechResource", "SwFullNumber", "AutModeDS", "HandLocalModeDS", "HandDistModeDS",
        "DoorOpenedDS", "HandInsertedDS", "BlockAddDS", "BlockSubDS", "AddCommandDS", "SubCommandDS",
        "SwitchingGoesDS", "SwitchTime", "ProtectDriveDS", "HeatSupplyDS"};
    for (int d = 0; d < kDriveCount; ++d)
        for (const char *name : driveEdits)
            out << QStringLiteral("KTZRPN%1%2Edit").arg(QLatin1String(name)).arg(d);
    return out;
}
