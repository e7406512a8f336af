#pragma once
// The workstation's settings file: every key with its default and range rule, the file
// path rule, and the data directory.
#include <QString>
#include <QStringList>

class IniFile;

// Every section but "ComPort Parameters": the values the main window keeps as members.
struct AppSettings {
    bool isWriteProtocolChecked = false;
    bool isShowProtocolOnScreenChecked = false;
    QString ProtocolFileName = QStringLiteral("logfile.txt");
    bool isMainWindowContinuousRepeatChecked = true;
    int MainWindowContinuousRepeatPeriodValue = 60;  // seconds
    bool isAlarmWindowDisplayed = false;
    int RespondWaitingTimeout = 2000;  // ms
    int DevicesRequestLength = 200;    // ms
    int NumberOfTryouts = 3;
    QString StationName = QStringLiteral("Подстанция 1");
    int InterfaceType = 0;               // 0 Ethernet, 1 RS-485, 2 database
    int DeviceRequestInterfaceType = 0;  // same coding; preset of the start window
    QString NumbersOfIPAddresses = QStringLiteral("1-38");
    int MaskByte0 = 172;
    int MaskByte1 = 16;
    int MaskByte2 = 31;
    int Port = 512;
};

// "ComPort Parameters": applied to the serial port and the COM-port dialog, not kept.
struct ComPortSettings {
    int ComNumber = 1;
    int Baud = 115200;
    int Parity = 2;  // 0 odd, 1 even, 2 none
    int Bits = 8;
    int StopBits = 1;  // 1, 15 (1.5) or 2
    // Ports are device paths on this system: the one chosen (ComNumber keeps the number of
    // a /dev/ttyS port), and extra paths offered beside the system's serial devices.
    QString PortPath;
    QStringList ExtraPorts;
};

namespace SettingsRange {
// Held to the ranges the settings dialogs accept.
constexpr int MinTimeoutMs = 100, MaxTimeoutMs = 60000;
constexpr int MinTryouts = 1, MaxTryouts = 10;
constexpr int MinPeriod = 1, MaxPeriod = 300;
constexpr int MaxMaskByte = 255;
constexpr int MaxPort = 65535;
}  // namespace SettingsRange

// Reads every section but "ComPort Parameters". Values outside what the settings dialogs
// accept take the default; the log file name keeps only its file-name part.
AppSettings ReadAppSettings(const IniFile &ini);
ComPortSettings ReadComPortSettings(const IniFile &ini);
// Puts every key of both groups into `ini` (other keys of the file stay).
void WriteAppSettings(IniFile &ini, const AppSettings &s);
void WriteComPortSettings(IniFile &ini, const ComPortSettings &c);

// The settings file name of a program file: its first ".exe" (case-sensitive) removed,
// then ".ini" appended.
QString SettingsFileNameFor(const QString &programFileName);
// The data directory: $ORB_KTZRPN_HOME when set and not empty, else the program's directory;
// no trailing separator.
QString ExeDirectory();
// ExeDirectory() + "/" + SettingsFileNameFor(the running program's file name).
QString SettingsFilePath();
// The derived "IPAddressPrefix": the three mask bytes each followed by a point.
QString IPAddressPrefixOf(const AppSettings &s);
