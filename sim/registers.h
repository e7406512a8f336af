#pragma once
// Holding-register map of the tap-changer controller as the workstation reads it.

#include <cstdint>

namespace sim {

namespace reg {
// identity
constexpr int kTypeCode = 0;
constexpr int kSerialHigh = 1;
constexpr int kSerialLow = 2;
constexpr int kProtocolVersion = 3;
// clock: year, month, day, hour, minute, second
constexpr int kClock = 10;
constexpr int kClockCount = 6;
// signalization words 16..29
constexpr int kSignalization = 16;
constexpr int kSignalizationCount = 14;
constexpr int kStatusWord = 16;
constexpr int kAlarmWord = 26;
constexpr int kDriveAlarms = 27;
// measurements journal
constexpr int kArchiveCount = 300;
constexpr int kArchiveRecord = 301;
constexpr int kArchiveRecordSize = 19;
// events journal
constexpr int kEventCount = 700;
constexpr int kEventRecord = 701;
constexpr int kEventRecordSize = 11;
// configuration
constexpr int kDeviceConfig = 800;
constexpr int kDeviceConfigSize = 26;
constexpr int kControlConfig = 826;
constexpr int kControlConfigSize = 100;
constexpr int kDriveConfig = 829;  // + 30 * drive
constexpr int kDriveConfigSize = 30;
constexpr int kCoefficients = 919;
constexpr int kCurrentCoeff = 925;
constexpr int kFirmwareName = 940;
constexpr int kFirmwareNameSize = 36;
// service command register
constexpr int kService = 1000;
// oscillograms
constexpr int kOscCount = 1100;
constexpr int kOscWanted = 1101;
constexpr int kOscInfo = 1103;
constexpr int kOscInfoSize = 9;
constexpr int kOscSamples = 1112;
constexpr int kOscSampleCount = 2000;
// main window: header 4000..4007, drives at 4008 + 110 * d
constexpr int kMainWindow = 4000;
constexpr int kMainDrive = 4008;
constexpr int kMainDriveSize = 110;
constexpr int kMainWindowEnd = 4008 + 3 * 110;  // one past the last
// switch journal
constexpr int kSwitchCount = 5000;
constexpr int kSwitchRecord = 5001;
constexpr int kSwitchRecordSize = 344;  // 5001..5344
constexpr int kSwitchDrive = 23;        // offset of drive 1 inside the record
constexpr int kSwitchDriveSize = 107;

constexpr int kMapSize = 6000;  // registers 0..5999 exist; others answer "illegal address"
}  // namespace reg

namespace service {
constexpr int kClearEvents = 256;
constexpr int kClearMeasurements = 257;
constexpr int kClearSwitches = 258;
constexpr int kClearAll = 259;
constexpr int kDefaultConfig = 260;
constexpr int kCalibrate500 = 261;
constexpr int kCalibrate2000 = 262;
constexpr int kClearOscillograms = 263;
}  // namespace service

// A signed temperature travels as value + 32768.
inline uint16_t temp(int celsius)
{
    return static_cast<uint16_t>(celsius + 32768);
}

}  // namespace sim
