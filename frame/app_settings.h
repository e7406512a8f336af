#pragma once
// The values of the settings file that the main window and its subsystems share. Reading and
// writing the file is the frame's business (app/settings.h).
#include <QString>
#include <QStringList>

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
    // "Access Codes": a hash line each, or empty for the factory code (service/access_codes.h).
    // Read only; the program never writes them back.
    QString ServiceAccessCode;
    QString ConfigFileAccessCode;
    // Why the settings file was refused (too large, unreadable); empty when it was read or
    // is absent. While set, no access code opens anything: the file may hold hashed codes.
    QString SettingsRefusedReason;
    // "[Database] Url": the working database (empty: the SQLite file of the data folder; see
    // database/database_url.h). Read only, never written back; it never holds a password.
    QString DatabaseUrl;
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
constexpr int kMinTimeoutMs = 100, kMaxTimeoutMs = 60000;
constexpr int kMinTryouts = 1, kMaxTryouts = 10;
constexpr int kMinPeriod = 1, kMaxPeriod = 300;
constexpr int kMaxMaskByte = 255;
constexpr int kMaxPort = 65535;
}  // namespace SettingsRange
