/*
 * Loads the programmer's parameters.ini into a ProgrammerSettings. Each numeric key is read as
 * decimal text and falls back to its default when it is missing, unparsable or below its minimum.
 * Ten device-name keys are then collected in a fixed order.
 */
#include "programmer/programmer_settings.h"

#include "common/data_directory.h"
#include "common/ini_file.h"

#include <QDir>

QStringList ProgrammerSettings::defaultDeviceNames()
{
    QStringList names;
    // Ten entries, one for each of DeviceName and DeviceName1 to DeviceName9, as
    // readProgrammerSettings fills them.
    for (int i = 0; i < 10; ++i) names << QStringLiteral("DeviceName");
    return names;
}

QString burnixHome()
{
    // Only read, so the user's folder is not made for it.
    return dataDirectory({"BURNIX_HOME", QStringLiteral("parameters.ini"), QStringLiteral("Burnix")}, false);
}

ProgrammerSettings readProgrammerSettings(const QString &dir)
{
    ProgrammerSettings s;
    IniFile ini;
    ini.load(QDir(dir).filePath(QStringLiteral("parameters.ini")));
    const QString sec = QStringLiteral("ConfigParameters");

    // The programmer's numbers are decimal only (no "0x"/"$" of the profile reader).
    auto atLeast = [&](const char *key, int def, int min) {
        bool ok = false;
        const int v = ini.readString(sec, QLatin1String(key), QString()).toInt(&ok, 10);
        // A missing key, empty text or hex text gives ok false; that, or a value under min, gives
        // def. For example MaxNumberOfSerialEvents=0 reads as 100.
        return ok && v >= min ? v : def;
    };
    s.DelayBetweenPacketsTime = atLeast("DelayBetweenPacketsTime", 0, 0);
    s.DelayBetweenIncomingPacketsTime = atLeast("DelayBetweenIncomingPacketsTime", 0, 0);
    s.MaxNumberOfSerialEvents = atLeast("MaxNumberOfSerialEvents", 100, 1);
    s.PaketDataLength = atLeast("PaketDataLength", 60, 1);
    // Too large falls back to 60, not to the cap, keeping ReportSize at most 252 + 4 = 256.
    if (s.PaketDataLength > ProgrammerSettings::kMaxPaketDataLength) s.PaketDataLength = 60;
    s.PauseBeforeSecondWriteLength = atLeast("PauseBeforeSecondWriteLength", 2000, 0);

    const QString def = QStringLiteral("DeviceName");
    s.DeviceNames.clear();
    // The first key has no digit; each missing key gives the text DeviceName itself, so the list
    // always has ten entries.
    s.DeviceNames << ini.readString(sec, def, def);
    for (int k = 1; k <= 9; ++k) s.DeviceNames << ini.readString(sec, def + QString::number(k), def);
    return s;
}
