#pragma once
// The shared state of the main window: settings, mode, device table and the flags the
// subsystems share. The link and request flags live in the request engine (RequestEngine);
// the device's records and configuration copies are the main window's (Workbench hands them
// out), so the frame knows no subsystem's records.
#include "frame/app_settings.h"

#include <QString>
#include <QVector>

#include <cstdint>

// One device found by the survey.
struct DeviceEntry {
    int Address = 0;      // Modbus address on the serial line
    QString IPAddress;    // dotted text for an Ethernet device, empty otherwise
    QString DeviceTitle;  // text of the tree node
    int32_t SerialNumber = 0;
    int DeviceType = 0;      // 9 = КТЗ-РПН
    QString ProgramVersion;  // e.g. "1.04"
};

constexpr int kDeviceTableSize = 512;  // entry 0 is never used

struct MainFormState {
    // Live settings, named after their keys. After changing the engine's or the log's
    // share (time-outs, tries, log flags) call TForm1::applySettings().
    AppSettings settings;

    QString ExeDirectory;  // data directory, no trailing separator
    QString settingsFilePath;
    QString ProtocolFilePath;  // ExeDirectory + "/" + ProtocolFileName (or a path chosen in the dialog)
    QString IPAddressPrefix;   // "172.16.31." with the defaults

    // Exactly one is true; derived from InterfaceType.
    bool UseEthernet = true;
    bool UseRS485 = false;
    bool UseDatabase = false;
    int ProgramMode = 1;  // 1 devices, 2 data file, 3 show the start window again

    QVector<DeviceEntry> DeviceTable = QVector<DeviceEntry>(kDeviceTableSize);
    int DeviceCount = -1;         // -1 until the first survey
    int SelectedDeviceIndex = 0;  // 0 = none
    int CurrentDeviceAddress = -1;
    QString CurrentIPAddress;
    bool SurveyPending = false;
    QString DeviceDataFilePath;  // the loaded device data file

    bool QuietMode = false;  // automatic work: no status texts, no questions
    // The alarm message came this session: it stays silent until the user enables it again in
    // the program settings. Not written to the settings file, which keeps the user's choice.
    bool alarmMessageShown = false;
    bool SuppressSuccessMessages = false;

    // The COM-port settings applied at start (until the serial component holds them).
    ComPortSettings comPort;

    const DeviceEntry *selectedDevice() const
    {
        return SelectedDeviceIndex > 0 && SelectedDeviceIndex < DeviceTable.size()
            ? &DeviceTable[SelectedDeviceIndex]
            : nullptr;
    }
};

// Interface flags from the stored InterfaceType (outside 0..2 counts as 0).
inline void setInterfaceFlags(MainFormState &s, int interfaceType)
{
    s.UseEthernet = interfaceType != 1 && interfaceType != 2;
    s.UseRS485 = interfaceType == 1;
    s.UseDatabase = interfaceType == 2;
}
inline int interfaceTypeOf(const MainFormState &s)
{
    return s.UseEthernet ? 0 : s.UseRS485 ? 1 : s.UseDatabase ? 2 : 0;
}
