#include "config/config_cli.h"

#include "config/config_codec.h"
#include "config/config_compare.h"
#include "config/config_decoders.h"
#include "config/config_json.h"
#include "modbus/command_table.h"
#include "modbus/request_engine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
}

const char *const kUsage = "config takes read or write FILE.json";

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

// Lines "name: value" of a JSON block, drives as "Drive[0].name".
void printBlock(const QJsonObject &block, const QString &prefix)
{
    for (auto it = block.begin(); it != block.end(); ++it) {
        if (it.value().isArray()) {
            const QJsonArray list = it.value().toArray();
            for (int i = 0; i < list.size(); ++i)
                printBlock(list[i].toObject(), prefix + it.key() + QStringLiteral("[%1].").arg(i));
            continue;
        }
        const QJsonValue v = it.value();
        out(prefix + it.key() + QStringLiteral(": ") +
            (v.isString() ? v.toString() : QString::number(v.toDouble(), 'g', 15)));
    }
}

int readAction(ConfigLink &link, bool json)
{
    link.request(CmdReadDeviceConfig);
    link.request(CmdReadFirmwareConfig);
    link.request(CmdReadControlConfig);
    const QJsonObject device = deviceConfigJson(link.state.DeviceConfigFromDevice);
    const QJsonObject control = controlConfigJson(link.state.ControlConfigFromDevice);
    if (json) {
        const QJsonObject all {{QStringLiteral("ok"), true}, {QStringLiteral("device"), device},
            {QStringLiteral("control"), control}};
        out(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented)).trimmed());
    } else {
        printBlock(device, QString());
        printBlock(control, QString());
    }
    return 0;
}

void loadFile(ConfigLink &link, const QString &path, QJsonObject *device, QJsonObject *control,
    bool *hasDevice, bool *hasControl)
{
    const QString file = QStringLiteral("file");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        link.fail(file, QStringLiteral("cannot read %1: %2").arg(path, f.errorString()), 2);
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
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

int writeAction(ConfigLink &link, const QString &path, bool json)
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
        if (!json) out(QStringLiteral("control configuration written and read back equal"));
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
        if (!json) out(QStringLiteral("device configuration written and read back equal"));
    }
    if (json) {
        const QJsonObject done {{QStringLiteral("ok"), true}, {QStringLiteral("written"), written}};
        out(QString::fromUtf8(QJsonDocument(done).toJson(QJsonDocument::Compact)));
    }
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

int runConfigCommand(const QStringList &words, bool json, RequestEngine &engine, int address, int unit,
    const ConfigCliReport &report)
{
    const QString why = configActionWordsError(words);
    if (!why.isEmpty()) return report.fail(QStringLiteral("usage"), why, 2);
    const bool read = words[0] == QLatin1String("read");
    ConfigLink link(engine, address, unit, report);
    try {
        return read ? readAction(link, json) : writeAction(link, words[1], json);
    } catch (const Failed &f) {
        return f.status;
    }
}
