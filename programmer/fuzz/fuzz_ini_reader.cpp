// libFuzzer target: any bytes as parameters.ini.
#include "programmer/ini_reader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniReader ini;
    ini.loadText(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    const QString sec = QStringLiteral("ConfigParameters");
    int sum = ini.readInteger(sec, QStringLiteral("PaketDataLength"), 60);
    sum += ini.readString(sec, QStringLiteral("DeviceName"), QStringLiteral("DeviceName")).size();
    // A value read is never the raw line: no line break survives in it.
    const QString name = ini.readString(sec, QStringLiteral("DeviceName1"), QString());
    if (name.contains(QLatin1Char('\n'))) std::abort();
    return sum & 0;
}
