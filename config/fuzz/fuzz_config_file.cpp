// libFuzzer target: any bytes as a configuration file. The verdict is a line 0..164 or a good
// file; a good file's texts, saved again, pass the check and give the same texts back.
#include "config/config_file.h"

#include "config/config_fields.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition) std::abort();
}

// The file a save of these editor texts writes, read again; the device type and protocol
// version edits are not loaded from a file, so a save takes them from the device.
ConfigFileVerdict savedAgain(EditorTexts texts)
{
    texts.insert(QLatin1String(kDeviceTypeEditName), QStringLiteral("9"));
    texts.insert(QLatin1String(kProgramVersionEditName), QStringLiteral("1.04"));
    return readConfigFile(configFileBytes(configFileLines(texts, QStringLiteral("now"))));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const ConfigFileVerdict verdict = readConfigFile(bytes);
    check(verdict.damagedLine >= -1 && verdict.damagedLine < kConfigFileLineCount);
    if (verdict.damagedLine >= 0) {
        check(verdict.texts.isEmpty());
        return 0;
    }
    const ConfigFileVerdict again = savedAgain(verdict.texts);
    check(again.damagedLine == -1);
    check(again.serialNumber == verdict.serialNumber);
    // Once written by the program, the texts are what the next save writes.
    check(savedAgain(again.texts).texts == again.texts);
    return 0;
}
