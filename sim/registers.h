#pragma once
// Holding-register map of the tap-changer controller as the workstation reads it.

#include <cstdint>

namespace sim {

namespace reg {
// identity
constexpr int TypeCode = 0;
constexpr int SerialHigh = 1;
constexpr int SerialLow = 2;
constexpr int ProtocolVersion = 3;
// clock: year, month, day, hour, minute, second
constexpr int Clock = 10;
constexpr int ClockCount = 6;
// signalization words 16..29
constexpr int Signalization = 16;
constexpr int SignalizationCount = 14;
constexpr int StatusWord = 16;
constexpr int AlarmWord = 26;
constexpr int DriveAlarms = 27;
// measurements journal
constexpr int ArchiveCount = 300;
constexpr int ArchiveRecord = 301;
constexpr int ArchiveRecordSize = 19;
// events journal
constexpr int EventCount = 700;
constexpr int EventRecord = 701;
constexpr int EventRecordSize = 11;
// configuration
constexpr int DeviceConfig = 800;
constexpr int DeviceConfigSize = 26;
constexpr int ControlConfig = 826;
constexpr int ControlConfigSize = 100;
constexpr int DriveConfig = 829;  // + 30 * drive
constexpr int DriveConfigSize = 30;
constexpr int Coefficients = 919;
constexpr int CurrentCoeff = 925;
constexpr int FirmwareName = 940;
constexpr int FirmwareNameSize = 36;
// service command register
constexpr int Service = 1000;
// oscillograms
constexpr int OscCount = 1100;
constexpr int OscWanted = 1101;
constexpr int OscInfo = 1103;
constexpr int OscInfoSize = 9;
constexpr int OscSamples = 1112;
constexpr int OscSampleCount = 2000;
// main window: header 4000..4007, drives at 4008 + 110 * d
constexpr int MainWindow = 4000;
constexpr int MainDrive = 4008;
constexpr int MainDriveSize = 110;
constexpr int MainWindowEnd = 4008 + 3 * 110;  // one past the last
// switch journal
constexpr int SwitchCount = 5000;
constexpr int SwitchRecord = 5001;
constexpr int SwitchRecordSize = 344;  // 5001..5344
constexpr int SwitchDrive = 23;        // offset of drive 1 inside the record
constexpr int SwitchDriveSize = 107;

constexpr int MapSize = 6000;  // registers 0..5999 exist; others answer "illegal address"
}  // namespace reg

namespace service {
constexpr int ClearEvents = 256;
constexpr int ClearMeasurements = 257;
constexpr int ClearSwitches = 258;
constexpr int ClearAll = 259;
constexpr int DefaultConfig = 260;
constexpr int Calibrate500 = 261;
constexpr int Calibrate2000 = 262;
constexpr int ClearOscillograms = 263;
}  // namespace service

// A signed temperature travels as value + 32768.
inline uint16_t temp(int celsius)
{
    return static_cast<uint16_t>(celsius + 32768);
}

}  // namespace sim
