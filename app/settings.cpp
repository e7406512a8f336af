/*
 * Maps the settings file to and from the AppSettings and ComPortSettings records, and works out
 * where that file lives. The readers start from a default-constructed record and keep its value
 * for any key that is out of range or unusable. The writers store each record as given, except
 * that the two interface types are held to 0..2. The file name follows the program's own file
 * name, and its directory comes from the workstation's data-directory rule.
 */
#include "app/settings.h"

#include "app/com_port_choice.h"
#include "common/ini_file.h"
#include "service/access_code_keys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// Section names shared by the readers and writers, so each key is read back from the section it
// was written to.
const QString kProtocol = QStringLiteral("Protocol Parameters");
const QString kRepeat = QStringLiteral("ContinuousRepeat Parameters");
const QString kDevice = QStringLiteral("Device Parameters");
const QString kObject = QStringLiteral("Object Parameters");
const QString kEthernet = QStringLiteral("Ethernet Parameters");
const QString kComPort = QStringLiteral("ComPort Parameters");

int ranged(const IniFile &ini, const QString &section, const QString &key, int def, int lo, int hi)
{
    const int v = ini.readInteger(section, key, def);
    // An out-of-range value gives the default, not the nearest bound. For example, with lo 1, hi
    // 10 and def 3, a stored 15 reads as 3.
    return v < lo || v > hi ? def : v;
}

// Only the file-name part of a stored log path is used: the log stays in the data directory.
QString logFileNameOf(const QString &stored, const QString &def)
{
    QString name = stored.trimmed();
    // Backslashes become slashes first, so a Windows-style path also loses its directory:
    // "C:\logs\x.txt" gives "x.txt".
    name.replace('\\', '/');
    name = QFileInfo(name).fileName();
    // A stored path ending in a slash has an empty file name and falls back to the default, as do
    // "." and "..".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return def;
    return name;
}
}  // namespace

AppSettings readAppSettings(const IniFile &ini)
{
    using namespace SettingsRange;
    // This default-constructed record supplies every fallback value below.
    const AppSettings d;
    AppSettings s;
    s.isWriteProtocolChecked = ini.readBool(kProtocol, "isWriteProtocolChecked", d.isWriteProtocolChecked);
    s.isShowProtocolOnScreenChecked =
        ini.readBool(kProtocol, "isShowProtocolOnScreenChecked", d.isShowProtocolOnScreenChecked);
    s.ProtocolFileName =
        logFileNameOf(ini.readString(kProtocol, "ProtocolFileName", d.ProtocolFileName), d.ProtocolFileName);
    s.isMainWindowContinuousRepeatChecked =
        ini.readBool(kRepeat, "isMainWindowContinuousRepeatChecked", d.isMainWindowContinuousRepeatChecked);
    s.MainWindowContinuousRepeatPeriodValue = ranged(ini, kRepeat, "MainWindowContinuousRepeatPeriodValue",
        d.MainWindowContinuousRepeatPeriodValue, kMinPeriod, kMaxPeriod);
    s.isAlarmWindowDisplayed = ini.readBool(kRepeat, "isAlarmWindowDisplayed", d.isAlarmWindowDisplayed);
    s.RespondWaitingTimeout =
        ranged(ini, kDevice, "RespondWaitingTimeout", d.RespondWaitingTimeout, kMinTimeoutMs, kMaxTimeoutMs);
    s.DevicesRequestLength =
        ranged(ini, kDevice, "DevicesRequestLength", d.DevicesRequestLength, kMinTimeoutMs, kMaxTimeoutMs);
    s.NumberOfTryouts = ranged(ini, kDevice, "NumberOfTryouts", d.NumberOfTryouts, kMinTryouts, kMaxTryouts);
    // The settings dialog refuses an empty station name, and the tree root needs one.
    s.DatabaseUrl = ini.readString(QStringLiteral("Database"), QStringLiteral("Url"), QString()).trimmed();
    s.StationName = ini.readString(kObject, "StationName", d.StationName);
    // A name made only of spaces also falls back to the default.
    if (s.StationName.trimmed().isEmpty()) s.StationName = d.StationName;
    // An absent or out-of-range value gives 0.
    s.InterfaceType = ranged(ini, kObject, "InterfaceType", 0, 0, 2);
    s.DeviceRequestInterfaceType = ranged(ini, kObject, "DeviceRequestInterfaceType", 0, 0, 2);
    s.NumbersOfIPAddresses = ini.readString(kEthernet, "NumbersOfIPAddresses", d.NumbersOfIPAddresses);
    s.MaskByte0 = ranged(ini, kEthernet, "MaskByte0", d.MaskByte0, 0, kMaxMaskByte);
    s.MaskByte1 = ranged(ini, kEthernet, "MaskByte1", d.MaskByte1, 0, kMaxMaskByte);
    s.MaskByte2 = ranged(ini, kEthernet, "MaskByte2", d.MaskByte2, 0, kMaxMaskByte);
    s.Port = ranged(ini, kEthernet, "Port", d.Port, 0, kMaxPort);
    // The access codes are read with blanks trimmed. writeAppSettings writes neither them nor the
    // database URL.
    s.ServiceAccessCode = ini.readString(kAccessCodesSection, kServiceCodeKey, QString()).trimmed();
    s.ConfigFileAccessCode = ini.readString(kAccessCodesSection, kConfigFileCodeKey, QString()).trimmed();
    // Passes the file's load error, if any, on to the caller.
    s.SettingsRefusedReason = ini.loadError();
    return s;
}

ComPortSettings readComPortSettings(const IniFile &ini)
{
    const ComPortSettings d;
    ComPortSettings c;
    c.ComNumber = ini.readInteger(kComPort, "ComNumber", d.ComNumber);
    c.Baud = ini.readInteger(kComPort, "Baud", d.Baud);
    // A stored -1 reads as 0. Bits and StopBits are taken as stored, and
    // applyComPortSettingsToCommPort ignores values outside the ones it accepts.
    if (c.Baud == -1) c.Baud = 0;
    c.Parity = ini.readInteger(kComPort, "Parity", d.Parity);
    // Any parity outside 0..2 reads as 2, which parityOf in the controller turns into no parity.
    if (c.Parity < 0 || c.Parity > 2) c.Parity = 2;
    c.Bits = ini.readInteger(kComPort, "Bits", d.Bits);
    c.StopBits = ini.readInteger(kComPort, "StopBits", d.StopBits);
    c.PortPath = ini.readString(kComPort, "PortPath", QString()).trimmed();
    // The extra port paths are stored as one string and split into a list here; the writer joins
    // them back.
    c.ExtraPorts = splitPortPaths(ini.readString(kComPort, "ExtraPorts", QString()));
    return c;
}

void writeAppSettings(IniFile &ini, const AppSettings &s)
{
    // Values are written as held; only the readers apply ranges.
    ini.writeBool(kProtocol, "isWriteProtocolChecked", s.isWriteProtocolChecked);
    ini.writeBool(kProtocol, "isShowProtocolOnScreenChecked", s.isShowProtocolOnScreenChecked);
    ini.writeString(kProtocol, "ProtocolFileName", s.ProtocolFileName);
    ini.writeBool(kRepeat, "isMainWindowContinuousRepeatChecked", s.isMainWindowContinuousRepeatChecked);
    ini.writeInteger(
        kRepeat, "MainWindowContinuousRepeatPeriodValue", s.MainWindowContinuousRepeatPeriodValue);
    ini.writeBool(kRepeat, "isAlarmWindowDisplayed", s.isAlarmWindowDisplayed);
    ini.writeInteger(kDevice, "RespondWaitingTimeout", s.RespondWaitingTimeout);
    ini.writeInteger(kDevice, "DevicesRequestLength", s.DevicesRequestLength);
    ini.writeInteger(kDevice, "NumberOfTryouts", s.NumberOfTryouts);
    ini.writeString(kObject, "StationName", s.StationName);
    // Mirrors the reader: an out-of-range type is written as 0.
    ini.writeInteger(
        kObject, "InterfaceType", s.InterfaceType >= 0 && s.InterfaceType <= 2 ? s.InterfaceType : 0);
    ini.writeInteger(kObject, "DeviceRequestInterfaceType",
        s.DeviceRequestInterfaceType >= 0 && s.DeviceRequestInterfaceType <= 2 ? s.DeviceRequestInterfaceType
                                                                               : 0);
    ini.writeString(kEthernet, "NumbersOfIPAddresses", s.NumbersOfIPAddresses);
    ini.writeInteger(kEthernet, "MaskByte0", s.MaskByte0);
    ini.writeInteger(kEthernet, "MaskByte1", s.MaskByte1);
    ini.writeInteger(kEthernet, "MaskByte2", s.MaskByte2);
    ini.writeInteger(kEthernet, "Port", s.Port);
}

void writeComPortSettings(IniFile &ini, const ComPortSettings &c)
{
    ini.writeInteger(kComPort, "ComNumber", c.ComNumber);
    // No range check here; a bad value is corrected when it is read back.
    ini.writeInteger(kComPort, "Baud", c.Baud);
    ini.writeInteger(kComPort, "Parity", c.Parity);
    ini.writeInteger(kComPort, "Bits", c.Bits);
    ini.writeInteger(kComPort, "StopBits", c.StopBits);
    ini.writeString(kComPort, "PortPath", c.PortPath);
    ini.writeString(kComPort, "ExtraPorts", joinPortPaths(c.ExtraPorts));
}

QString settingsFileNameFor(const QString &programFileName)
{
    QString name = programFileName;
    // The first case-sensitive ".exe" is cut out wherever it occurs. For example, "prog.exe" gives
    // "prog.ini", "prog" gives "prog.ini", and "PROG.EXE" gives "PROG.EXE.ini".
    const int at = name.indexOf(QLatin1String(".exe"), 0, Qt::CaseSensitive);
    if (at >= 0) name.remove(at, 4);
    return name + QLatin1String(".ini");
}

QString ExeDirectory()
{
    return dataDirectory(workstationDataRule(), true);
}

DataDirectoryRule workstationDataRule()
{
    // Built from the executable's own file name, so renaming the program changes the settings file
    // name that is looked for.
    return {"ORB_KTZRPN_HOME",
        settingsFileNameFor(QFileInfo(QCoreApplication::applicationFilePath()).fileName()),
        QStringLiteral("ORB_KTZRPN")};
}

QString settingsFilePath()
{
    // For example, a program named "prog" gives "<data directory>/prog.ini".
    return ExeDirectory() + '/' +
        settingsFileNameFor(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

QString ipAddressPrefixOf(const AppSettings &s)
{
    // The three mask bytes, each followed by a dot; for example, 10, 0 and 5 give "10.0.5.".
    return QStringLiteral("%1.%2.%3.").arg(s.MaskByte0).arg(s.MaskByte1).arg(s.MaskByte2);
}
