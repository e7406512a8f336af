/*
 * Writes a stored oscillogram out for other programs. oscillogramFileBase joins the serial, the
 * date-time to the millisecond and the curve name into one file name. oscillogramCsv builds the
 * CSV text in memory. exportOscillogram either writes that text in one whole-file write or fills a
 * ComtradeRecord for saveComtrade, and returns the paths written.
 */
#include "oscillograms/oscillogram_export.h"

#include "common/datetime_days.h"
#include "oscillograms/comtrade.h"

namespace {

// An unknown kind and drive give an empty curve name; "X" stands in for it, so the file name, the
// CSV header and the COMTRADE channel always have a curve.
QString curveOf(const StoredOscillogram &osc)
{
    const QString name = curveName(osc.kind, osc.drive);
    return name.isEmpty() ? QStringLiteral("X") : name;
}

}  // namespace

QString oscillogramFileBase(const QString &serial, const StoredOscillogram &osc)
{
    return serial + QLatin1Char('_') +
        DateTimeDays::format(osc.dateTime, QStringLiteral("yyyyMMdd_hhmmss_zzz")) + QLatin1Char('_') +
        curveOf(osc);
}

QByteArray oscillogramCsv(const StoredOscillogram &osc)
{
    QByteArray csv = "t," + curveOf(osc).toUtf8() + "\r\n";
    for (int i = 0; i < osc.samples.size(); ++i) {
        // Row i's time is i sample steps, with three decimals; the value is rounded by
        // roundedSample, then printed with up to 15 significant digits.
        csv += QByteArray::number(i * kOscillogramSampleStep, 'f', 3) + ',' +
            QByteArray::number(roundedSample(osc.samples[i]), 'g', 15) + "\r\n";
    }
    return csv;
}

QStringList exportOscillogram(const StoredOscillogram &osc, OscillogramFileFormat format, const QString &base,
    const QString &stationName, const QString &serial, const ProtectedFiles &protectedFiles,
    FileWriteFailure *failure)
{
    if (format == OscillogramFileFormat::Csv) {
        const QString path = base + QStringLiteral(".csv");
        const FileWriteFailure f = writeWholeFile(path, oscillogramCsv(osc), protectedFiles);
        // The caller's failure is filled on success too, with kind None.
        if (failure) *failure = f;
        if (f.kind == FileWriteFailure::None) return {path};
        return {};
    }
    ComtradeRecord r;
    r.stationName = stationName;
    r.deviceId = serial;
    r.channelName = curveOf(osc);
    r.unit = curveUnit(osc.kind);
    r.start = osc.dateTime;
    r.samples = osc.samples;
    // saveComtrade fills `failure` itself; on failure no path is returned.
    if (!saveComtrade(base, r, protectedFiles, failure)) return {};
    return {base + QStringLiteral(".cfg"), base + QStringLiteral(".dat")};
}
