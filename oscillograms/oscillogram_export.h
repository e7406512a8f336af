#pragma once
// A stored oscillogram written to files for other programs: COMTRADE (.cfg + .dat) or CSV
// (time in seconds and the sample, one line each). The page's button and ktzrpn-cli share it.
#include "common/atomic_file.h"
#include "oscillograms/oscillogram_store.h"

#include <QString>

enum class OscillogramFileFormat { Comtrade, Csv };

// "<serial>_<yyyyMMdd_hhmmss_zzz>_<curve>": one name per oscillogram of a device.
QString oscillogramFileBase(const QString &serial, const StoredOscillogram &osc);
// The CSV text: "t,<curve>" and 2 000 lines "seconds,value", points, CR LF.
QByteArray oscillogramCsv(const StoredOscillogram &osc);
// Writes the oscillogram to `basePath` + ".cfg"/".dat" or ".csv"; the files written, empty on
// failure. A file replaces an old one only when complete; none of `protectedFiles` is written.
QStringList exportOscillogram(const StoredOscillogram &osc, OscillogramFileFormat format,
    const QString &basePath, const QString &stationName, const QString &serial,
    const ProtectedFiles &protectedFiles, FileWriteFailure *failure = nullptr);
