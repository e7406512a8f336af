#pragma once
// COMTRADE (IEEE C37.111-1999), ASCII: the configuration (.cfg) and data (.dat) files of one
// oscillogram with one analog channel, so that the fault-record viewers engineers use open
// our oscillograms. Samples are stored as integers x with value = a * x + b, a = 0.1.
#include "common/atomic_file.h"

#include <QByteArray>
#include <QString>
#include <QVector>

struct ComtradeRecord {
    QString stationName;  // station_name
    QString deviceId;     // rec_dev_id: the controller's serial number
    QString channelName;  // ch_id: the curve name ("I_1", "M_2")
    QString unit;         // uu: "A", "Н/м"
    double start = 0;     // day count of the first sample (and the trigger), milliseconds included
    double sampleRate = 200;
    double lineFrequency = 50;
    QVector<double> samples;
};

constexpr double kComtradeScale = 0.1;   // a of the analog channel
constexpr int kComtradeMissing = 99999;  // the ASCII data value of a missing sample
constexpr int kComtradeMaxName = 64;     // station_name, rec_dev_id, ch_id
constexpr int kComtradeMaxUnit = 32;     // uu

// A text field as the format allows it: printable ASCII (other scripts transliterated to
// Latin letters), no comma (the separator) and no line end, at most `maxLength` characters.
QString comtradeField(const QString &text, int maxLength);

QByteArray comtradeConfiguration(const ComtradeRecord &r);
QByteArray comtradeData(const ComtradeRecord &r);

// Writes base + ".cfg" and base + ".dat"; each file replaces an old one only when complete,
// and none of `protectedFiles`.
bool saveComtrade(const QString &basePath, const ComtradeRecord &r, const ProtectedFiles &protectedFiles = {},
    FileWriteFailure *failure = nullptr);
