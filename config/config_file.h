#pragma once
// The configuration text file: 165 lines of "text = value" in Windows-1251, each ended by
// CR LF. One table of lines gives what saving writes from the editors' texts, what loading
// checks line by line and which editor each value goes back into.
#include "config/config_codec.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

constexpr int kConfigFileLineCount = 165;
// A saved file is about 12 KB; anything far larger is not one.
constexpr qint64 kMaxConfigFileBytes = 1024 * 1024;
constexpr int kConfigFileSerialLine = 7;

// The 165 lines from the editors' texts (both pages, the device type, protocol version and
// firmware name edits) and the date-time text of line 0. An integer or real editor whose
// text does not convert gives "***".
QStringList configFileLines(const EditorTexts &texts, const QString &dateTimeText);
// What follows "Время и дата: ": "07.03.2016 9:05:41".
QString configFileDateTimeText(const QDateTime &now);

// The file's bytes: Windows-1251, CR LF after every line including the last.
QByteArray configFileBytes(const QStringList &lines);
// The lines of a file's bytes (CR LF, LF or CR ends a line; nothing after the last end).
QStringList configFileLinesOf(const QByteArray &bytes);

// -1 when lines 0..164 all pass their check, otherwise the index of the first that fails
// (a missing line fails). Lines after 164 are not looked at.
int firstDamagedConfigLine(const QStringList &lines);

// The editor texts of a file that passed the check: edits get the value text, combo boxes
// the item text, check boxes "да"/"нет". Real values have their decimal separator
// normalised to the locale's.
EditorTexts configFileEditorTexts(const QStringList &lines);

// The serial number written in a file that passed the check.
qint64 configFileSerialNumber(const QStringList &lines);

// "КТЗ-РПН12255420 - конфигурация от 7-3-2016, 9-5-41.txt"
QString proposedConfigFileName(qint64 serialNumber, const QDateTime &now);

// Verdict of a file's bytes: the editor texts, or the first damaged line.
struct ConfigFileVerdict {
    int damagedLine = -1;  // -1: the file is good
    EditorTexts texts;
    qint64 serialNumber = 0;
};
ConfigFileVerdict readConfigFile(const QByteArray &bytes);
