#pragma once
// The workstation's settings file: every key with its default and range rule, the file
// path rule, and the data directory.
#include "common/data_directory.h"
#include "frame/app_settings.h"

#include <QString>
#include <QStringList>

class IniFile;

// Reads every section but "ComPort Parameters". Values outside what the settings dialogs
// accept take the default; the log file name keeps only its file-name part.
AppSettings readAppSettings(const IniFile &ini);
ComPortSettings readComPortSettings(const IniFile &ini);
// Puts every key of both groups into `ini` (other keys of the file stay).
void writeAppSettings(IniFile &ini, const AppSettings &s);
void writeComPortSettings(IniFile &ini, const ComPortSettings &c);

// The settings file name of a program file: its first ".exe" (case-sensitive) removed,
// then ".ini" appended.
QString settingsFileNameFor(const QString &programFileName);
// The data directory, created when missing: $ORB_KTZRPN_HOME when set and not empty, else
// the program's directory when it holds the settings file, else $XDG_DATA_HOME/ORB_KTZRPN;
// no trailing separator.
QString ExeDirectory();
DataDirectoryRule workstationDataRule();
// ExeDirectory() + "/" + settingsFileNameFor(the running program's file name).
QString settingsFilePath();
// The derived "IPAddressPrefix": the three mask bytes each followed by a point.
QString ipAddressPrefixOf(const AppSettings &s);
