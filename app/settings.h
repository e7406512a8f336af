#pragma once
// The workstation's settings file: every key with its default and range rule, the file
// path rule, and the data directory.
#include "frame/app_settings.h"

#include <QString>
#include <QStringList>

class IniFile;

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
