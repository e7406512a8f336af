#pragma once
// The controller's configuration as the workstation holds it: the device block (800..825,
// with the firmware name of 940..975) and the control block (826..925).
#include <QString>

#include <cstdint>

constexpr int kConfigDriveCount = 3;
constexpr int kMacAddressBytes = 6;
constexpr int kIpAddressBytes = 4;

struct DeviceConfig {
    int32_t DeviceSerialNumber = 0;
    int32_t UseWinterSummerTime = 0;
    int32_t ModbusDeviceAddress = 0;
    int32_t RS485Speed = 0;
    int32_t RS485Parity = 0;  // 0 "нет", 1 "чет", 2 "нечет"
    int32_t RS485DataBits = 0;
    int32_t RS485StopBits = 0;
    // Byte 0 is the leftmost byte as written (192 of 192.168.0.100).
    int32_t EthernetMACAddressByte[kMacAddressBytes] = {};
    int32_t EthernetIPAddressByte[kIpAddressBytes] = {};
    int32_t EthernetSubnetMaskByte[kIpAddressBytes] = {};
    int32_t EthernetPortNumber = 0;
    int32_t UseDHCP = 0;
    QString DeviceProgramVersionName;
};

struct DriveConfig {
    int32_t WarningOilTemperatureUp = 0;
    int32_t WarningOilTemperatureDown = 0;
    int32_t OtpNumber = 0;
    int32_t MaxSwitchTime = 0;
    int32_t WarningSwitchTimeUp = 0;
    float WarningDriveCurrentUp = 0;
    float WarningValMomentUp = 0;
    int32_t CurrentSensorType = 0;  // 0 "нет", 1 "4..20 мА", 2 "ДТ3Х"
    int32_t MomentSensorType = 0;   // 0 "нет", 1 "4..20 мА"
    int32_t MaxCurrent = 0;
    float K = 0;
    int32_t Nmax = 0;
    int32_t N0 = 0;
    int32_t BlockedCurrent = 0;
    int32_t WarningShkafTemperatureUp = 0;
    int32_t WarningShkafTemperatureDown = 0;
    // The seven bits of the discrete-signal word.
    int32_t IsModeSignalUsed = 0;
    int32_t IsDoorOffSignalUsed = 0;
    int32_t IsAddSubSignalUsed = 0;
    int32_t IsProtectDriveSignalUsed = 0;
    int32_t IsHeatSupplySignalUsed = 0;
    int32_t IsHandInsertedSignalUsed = 0;
    int32_t IsBlockedAddSubSignalUsed = 0;
    int32_t IsShkafTemperatureSensorUsed = 0;
    int32_t OilTemperatureSensorType = 0;  // 0 "нет", 1 "4..20 мА", 2 "Pt100"
    float CurrentSensor4mAValue = 0;
    float CurrentSensor20mAValue = 0;
    float MomentSensor4mAValue = 0;
    float MomentSensor20mAValue = 0;
    int32_t OilTemperatureSensor4mAValue = 0;
    int32_t OilTemperatureSensor20mAValue = 0;
    float OtpSensor4mAValue = 0;
    float OtpSensor20mAValue = 0;
    float DT3HCoeff = 0;
};

struct ControlConfig {
    int32_t DrivesNumber = 0;
    int32_t PhaseNumber = 0;
    int32_t IsBlockTemperatureSensorUsed = 0;
    int32_t IsAirTemperatureSensorUsed = 0;
    DriveConfig Drive[kConfigDriveCount];
    float CoefAPhaseA = 0, CoefAPhaseB = 0, CoefAPhaseC = 0;
    float CoefBPhaseA = 0, CoefBPhaseB = 0, CoefBPhaseC = 0;
    float CurrentCoeff = 0;
};

// The phase coefficients as the service window uses them.
struct PhaseCoefficients {
    float CoefA[3] = {};  // phases A, B, C
    float CoefB[3] = {};
};

// The configuration members of the main window.
struct ConfigState {
    DeviceConfig DeviceConfigFromDevice;
    DeviceConfig DeviceConfigSent;
    ControlConfig ControlConfigFromDevice;
    ControlConfig ControlConfigSent;
    PhaseCoefficients ServiceCoefficients;  // copied after each read of the coefficients
};
