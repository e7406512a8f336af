#pragma once
// Typed values of the controller's data blocks and journal records, as the decoders leave
// them. u16 values and temperatures are int32_t, u32 counters uint32_t, scaled values float.
#include <QString>
#include <QVector>

#include <cstdint>

constexpr int kDriveCount = 3;
constexpr int kPhaseCount = 3;
constexpr int kTapCount = 50;
constexpr int kOscillogramPacketSamples = 100;
constexpr int kMaxOscillogramsNumber = 65;

struct DeviceTimeData {
    int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

struct DriveData {
    int32_t OilTemperature = 0;
    int32_t DriveTemperature = 0;
    int32_t RpnNumber = 0;
    float MechResource = 0;
    uint32_t SwNumber[kTapCount] = {};
    uint32_t SwFullNumber = 0;
    bool AutModeDS = false;
    bool HandLocalModeDS = false;
    bool HandDistModeDS = false;
    bool DoorOpenedDS = false;
    bool AddCommandDS = false;
    bool SubCommandDS = false;
    bool SwitchingGoesDS = false;
    bool HandInsertedDS = false;
    bool BlockAddDS = false;
    bool BlockSubDS = false;
    bool ProtectDriveDS = false;
    bool HeatSupplyDS = false;
    float DriveCurrent = 0;
    float ValMoment = 0;
    float SwitchTime = 0;
};

struct MainWindowData {
    int32_t ShkafTemperature = 0;
    int32_t AirTemperature = 0;
    float ObmCurrent[kPhaseCount] = {};
    float CommResource[kPhaseCount] = {};
    DriveData Drives[kDriveCount];
};

struct SignalizationData {
    int32_t StatusWord = 0;
    int32_t SelfDiagnosis1 = 0;
    int32_t SelfDiagnosis2 = 0;
    int32_t PhaseWarnings = 0;
    int32_t DriveWarningsA[kDriveCount] = {};
    int32_t DriveWarningsB[kDriveCount] = {};
    int32_t AlarmWord = 0;
    int32_t DriveAlarms[kDriveCount] = {};
    // Bits 2, 1, 0 of StatusWord, recomputed at every read.
    bool AlarmActive = false;
    bool WarningActive = false;
    bool SelfDiagnosisFault = false;
};

struct ArchiveRecord {
    int32_t Number = 0;
    int32_t Status = 0;  // 2: the device failed to write the record into its FLASH
    int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    int32_t BlockTemperature = 0;
    int32_t AirTemperature = 0;
    int32_t ObmCurrent[kPhaseCount] = {};
    int32_t OilTemperature[kDriveCount] = {};
    int32_t ShkafTemperature[kDriveCount] = {};
    double DateTime = 0;  // days since 1899-12-30
};

struct EventRecord {
    int32_t Number = 0;
    int32_t Status = 0;
    int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    int32_t Millisecond = 0;
    int32_t Flag = 0;  // 1: the event came, 0: it went
    int32_t Code = 0;
    double DateTime = 0;
    QString CodeText;
};

struct SwitchDriveData {
    int32_t RpnNumber = 0;
    float MechResource = 0;
    uint32_t SwNumber[kTapCount] = {};
    QString SwNumberStr;  // the 50 counts in decimal, each followed by ';'
    uint32_t SwFullNumber = 0;
    float DriveCurrent = 0;
    float ValMoment = 0;
    float SwitchTime = 0;
};

struct SwitchRecord {
    int32_t Number = 0;
    int32_t Status = 0;
    int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    int32_t Millisecond = 0;
    int32_t BlockTemperature = 0;
    int32_t AirTemperature = 0;
    int32_t ObmCurrent[kPhaseCount] = {};
    int32_t OilTemperature[kDriveCount] = {};
    int32_t ShkafTemperature[kDriveCount] = {};
    float CommResource[kPhaseCount] = {};
    SwitchDriveData Drives[kDriveCount];
    double DateTime = 0;
};

struct OscillogramInfo {
    int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    int32_t Millisecond = 0;
    int32_t Kind = 0;  // 2: shaft torque, anything else: motor current
    int32_t DriveNumber = 0;
};

struct OscillogramPacket {
    float Samples[kOscillogramPacketSamples] = {};
};

// Everything the data decoders fill, owned by the main window for the whole run. The
// journal lists grow with the records read instead of holding 100 000 slots each.
struct DeviceDataState {
    MainWindowData MainWindow;
    SignalizationData Signalization;
    DeviceTimeData DeviceTime;

    int32_t ArchiveRecordsNumber = 0;
    int32_t EventRecordsNumber = 0;
    int32_t SwitchRecordsNumber = 0;
    int32_t OscillogramsNumber = 0;

    // The current record of each journal, overwritten by every record read.
    ArchiveRecord CurrentArchiveRecord;
    EventRecord CurrentEventRecord;
    SwitchRecord CurrentSwitchRecord;
    OscillogramInfo CurrentOscillogramInfo;
    OscillogramPacket CurrentOscillogramPacket;

    // Records of the last download of each journal, in reading order.
    QVector<ArchiveRecord> ArchiveRecords;
    QVector<EventRecord> EventRecords;
    QVector<SwitchRecord> SwitchRecords;
};
