#pragma once
// One oscillogram as the program keeps it (the date-time block and the 2 000 samples), and
// the texts and rules shared by the device page, the database page, the command line and
// the export: the stamp texts, the list lines, the curve names, the stored samples text and
// the left-axis range.
#include "devicedata/records.h"

#include <QString>
#include <QVector>

constexpr int kOscillogramPackets = 20;
constexpr int kOscillogramSamples = kOscillogramPackets * kOscillogramPacketSamples;
constexpr int kOscillogramFirstDataRegister = 1112;
constexpr double kOscillogramSampleStep = 0.005;  // seconds: 200 samples per second
constexpr int kOscillogramTorqueKind = 2;
// The list line's prefix before the stamp text.
constexpr int kOscillogramLinePrefix = 24;

struct Oscillogram {
    OscillogramInfo info;
    double dateTime = 0;      // day count; 0 when the stamp is not a date and time
    QVector<double> samples;  // kOscillogramSamples values
};

// Date and time with milliseconds as a day count, 0 when the fields do not form one.
double oscillogramDateTime(const OscillogramInfo &info);
// "dd.MM.yyyy hh:mm:ss.zzz" of the device list (every field zero-padded).
QString listStampText(const OscillogramInfo &info);
// The same with the hour not padded: the text of the loaded oscillogram's edit.
QString loadedStampText(const OscillogramInfo &info);
// "dd/MM/yyyy hh:mm:ss.zzz" of a stored oscillogram's day count, "/" the system's date
// separator.
QString storedStampText(double dateTime);

// Four blanks, "Момент " or "Ток ", "привода N:" (N other than 1 and 2 gives 3), three more
// blanks for a current, three blanks, the stamp: the prefix is always 24 characters long.
QString oscillogramListLine(int kind, int drive, const QString &stamp);
// The stamp of a list line (what follows the prefix).
QString stampOfListLine(const QString &line);

// "M_1".."M_3" for a torque oscillogram, "I_1".."I_3" for a current one; empty for another
// drive number (the caller leaves its titles as they were).
QString curveName(int kind, int drive);
// The left axis: "M_2,Н/м", "I_2,A"; empty like curveName.
QString curveAxisTitle(int kind, int drive);
// The unit alone: "Н/м" or "A".
QString curveUnit(int kind);

// A sample rounded to one decimal, halves away from zero.
double roundedSample(double value);
// The stored text: every sample rounded to one decimal, in its shortest form with the
// locale's decimal separator ("12,7" under ru_RU), followed by ";".
QString samplesText(const QVector<double> &samples);
// The 2 000 samples of a stored text: a piece is read with a point or, failing that, with a
// comma; a piece that reads as neither, or a missing one, gives 0.
QVector<double> parseSamplesText(const QString &text);

// The left axis for samples: manual [-2, 2] when the truncated maximum and minimum are both
// 0, manual [min - 10, max + 10] when they are equal otherwise, automatic else.
struct LeftAxisRule {
    bool automatic = true;
    double min = 0, max = 0;
};
LeftAxisRule leftAxisRule(const QVector<double> &samples);
// An automatic range widened by 5 % of itself on both sides.
void widenByMargin(double &min, double &max);
