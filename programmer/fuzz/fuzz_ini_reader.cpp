// libFuzzer target: any bytes as parameters.ini, read the way the programmer reads it.
#include "common/cp1251.h"
#include "common/ini_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniFile ini;
    ini.parse(fromCp1251(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))));
    const QString sec = QStringLiteral("ConfigParameters");
    int sum = ini.readString(sec, QStringLiteral("PaketDataLength"), QString()).toInt(nullptr, 10);
    sum += ini.readString(sec, QStringLiteral("DeviceName"), QStringLiteral("DeviceName")).size();
    // A value read is never the raw line: no line break survives in it.
    const QString name = ini.readString(sec, QStringLiteral("DeviceName1"), QString());
    if (name.contains(QLatin1Char('\n'))) std::abort();
    return sum & 0;
}
