// libFuzzer target: any bytes as the settings file, then the program's own write and re-read.
#include "common/ini_file.h"

#include "common/cp1251.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniFile ini;
    ini.parse(fromCp1251(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))));
    int v = 0;
    ini.readInteger(QStringLiteral("Ethernet Parameters"), QStringLiteral("Port"), 502);
    parseProfileInteger(ini.readString(QStringLiteral("Object Parameters"), QStringLiteral("Baud"), {}), &v);

    // What is written is written once and read back, also after the file is read again.
    const QString text = ini.text();
    IniFile reread;
    reread.parse(text);
    check(reread.text() == text);
    ini.writeInteger(QStringLiteral("Object Parameters"), QStringLiteral("InterfaceType"), 1);
    ini.writeString(QStringLiteral("Fuzz Section"), QStringLiteral("Key"), QStringLiteral("value"));
    check(ini.readInteger(QStringLiteral("Object Parameters"), QStringLiteral("InterfaceType"), -1) == 1);
    IniFile written;
    written.parse(ini.text());
    check(written.readInteger(QStringLiteral("Object Parameters"), QStringLiteral("InterfaceType"), -1) == 1);
    check(written.readString(QStringLiteral("Fuzz Section"), QStringLiteral("Key"), {}) ==
        QLatin1String("value"));
    return 0;
}
