#include "config/config_cli.h"

#include "cli/cli_output.h"

#include "config/config_codec.h"
#include "config/config_compare.h"
#include "config/config_decoders.h"
#include "config/config_json.h"
#include "modbus/command_table.h"
#include "modbus/request_engine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char *const kUsage = "config takes read, or write FILE.json (- for standard input)";
// A configuration file is a few kilobytes.
constexpr qint64 kMaxConfigFileSize = 1024 * 1024;

// A failure already reported through the report; carries the exit status out.
struct Failed {
    int status;
};

class ConfigLink
{
public:
    ConfigLink(RequestEngine &engine, int address, int unit, const ConfigCliReport &report)
        : report(report), engine_(engine), address_(address), unit_(unit)
    {
        registerConfigDecoders(engine_.decoders, state);
    }
    void request(int type, const QByteArray &data = QByteArray())
    {
        if (!engine_.sendCommand(type, address_, data, unit_))
            throw Failed {report.requestFailed(GetCommandInfoFromCommandType(type))};
    }
    [[noreturn]] void fail(const QString &kind, const QString &message, int status)
    {
        throw Failed {report.fail(kind, message, status)};
    }
    ConfigState state;
    const ConfigCliReport &report;

private:
    RequestEngine &engine_;
    int address_;
    int unit_;
};

int readAction(ConfigLink &link, const CliOutput &out)
{
    link.request(CmdReadDeviceConfig);
    link.request(CmdReadFirmwareConfig);
    link.request(CmdReadControlConfig);
    const QJsonObject device = deviceConfigJson(link.state.DeviceConfigFromDevice);
    const QJsonObject control = controlConfigJson(link.state.ControlConfigFromDevice);
    out.result({{QStringLiteral("device"), device}, {QStringLiteral("control"), control}},
        CliOutput::fieldLines(device) + QLatin1Char('\n') + CliOutput::fieldLines(control));
    return 0;
}

void loadFile(ConfigLink &link, const QString &path, QJsonObject *device, QJsonObject *control,
    bool *hasDevice, bool *hasControl)
{
    const QString file = QString::fromLatin1(CliError::kFile);
    QByteArray bytes;
    QString error;
    if (!readCliInput(path, kMaxConfigFileSize, &bytes, &error))
        link.fail(file, QStringLiteral("cannot read %1: %2").arg(path, error), 2);
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (!doc.isObject())
        link.fail(file, QStringLiteral("%1: not a JSON object (%2)").arg(path, parse.errorString()), 2);
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        // The "ok" of a saved `config read --json` is no field.
        if (it.key() == QLatin1String("ok") && it.value().isBool()) continue;
        const bool isDevice = it.key() == QLatin1String("device");
        if ((!isDevice && it.key() != QLatin1String("control")) || !it.value().isObject())
            link.fail(file,
                QStringLiteral("%1: %2: expected \"device\" and/or \"control\" objects").arg(path, it.key()),
                2);
        (isDevice ? *device : *control) = it.value().toObject();
        (isDevice ? *hasDevice : *hasControl) = true;
    }
    if (!*hasDevice && !*hasControl) link.fail(file, QStringLiteral("%1: nothing to write").arg(path), 2);
}

// Conversion errors name the field and stop everything before any write.
void encode(ConfigLink &link, const QString &block, bool ok, const QString &applyError,
    const ConfigEncodeResult &built)
{
    const QString value = QStringLiteral("value");
    if (!ok) link.fail(value, QStringLiteral("%1.%2").arg(block, applyError), 2);
    if (!built.ok) {
        // The codec names a drive's field "Drive[n].X", the JSON "Drives[n].X".
        QString field = built.field;
        if (field.startsWith(QLatin1String("Drive["))) field.insert(5, QLatin1Char('s'));
        link.fail(value, QStringLiteral("%1.%2: %3").arg(block, field, built.error), 2);
    }
}

int writeAction(ConfigLink &link, const QString &path, const CliOutput &out)
{
    QJsonObject deviceJson, controlJson;
    bool hasDevice = false, hasControl = false;
    loadFile(link, path, &deviceJson, &controlJson, &hasDevice, &hasControl);
    ConfigState &s = link.state;
    // Fields left out keep the device's values.
    if (hasDevice) link.request(CmdReadDeviceConfig);
    if (hasControl) link.request(CmdReadControlConfig);
    QString error;
    ConfigEncodeResult device, control;
    if (hasDevice) {
        EditorTexts texts = deviceConfigTexts(s.DeviceConfigFromDevice);
        const bool ok = applyDeviceJson(deviceJson, &texts, &error);
        if (ok) device = encodeDeviceTexts(texts);
        encode(link, QStringLiteral("device"), ok, error, device);
    }
    if (hasControl) {
        EditorTexts texts = controlConfigTexts(s.ControlConfigFromDevice);
        const bool ok = applyControlJson(controlJson, &texts, &error);
        if (ok) control = encodeControlTexts(texts);
        encode(link, QStringLiteral("control"), ok, error, control);
    }
    QJsonArray written;
    // The control block first: a new address or link setting in the device block may leave
    // the device unreachable for anything after it.
    if (hasControl) {
        decodeBuiltControlConfig(control.data, s.ControlConfigSent);
        link.request(CmdWriteControlConfig, control.data);
        link.request(CmdReadControlConfig);
        const int code = controlConfigMismatch(s.ControlConfigSent, s.ControlConfigFromDevice);
        if (code != NoConfigMismatch)
            link.fail(QStringLiteral("mismatch"),
                QStringLiteral("control configuration not accepted: ") + controlMismatchMessage(code), 1);
        written << QStringLiteral("control");
        if (!out.json()) out.line(QStringLiteral("control configuration written and read back equal"));
    }
    if (hasDevice) {
        decodeBuiltDeviceConfig(device.data, s.DeviceConfigSent);
        link.request(CmdWriteDeviceConfig, device.data);
        link.request(CmdReadDeviceConfig);
        const int code = deviceConfigMismatch(s.DeviceConfigSent, s.DeviceConfigFromDevice);
        if (code != NoConfigMismatch)
            link.fail(QStringLiteral("mismatch"),
                QStringLiteral("device configuration not accepted: ") + deviceMismatchMessage(code), 1);
        written << QStringLiteral("device");
        if (!out.json()) out.line(QStringLiteral("device configuration written and read back equal"));
    }
    out.result({{QStringLiteral("written"), written}});
    return 0;
}

}  // namespace

QString configActionWordsError(const QStringList &words)
{
    const QString verb = words.value(0);
    const bool read = verb == QLatin1String("read") && words.size() == 1;
    const bool write = verb == QLatin1String("write") && words.size() == 2;
    return read || write ? QString() : QString::fromLatin1(kUsage);
}

int runConfigCommand(const QStringList &words, const CliOutput &out, RequestEngine &engine, int address,
    int unit, const ConfigCliReport &report)
{
    const QString why = configActionWordsError(words);
    if (!why.isEmpty()) return report.fail(QStringLiteral("usage"), why, 2);
    const bool read = words[0] == QLatin1String("read");
    ConfigLink link(engine, address, unit, report);
    try {
        return read ? readAction(link, out) : writeAction(link, words[1], out);
    } catch (const Failed &f) {
        return f.status;
    }
}
