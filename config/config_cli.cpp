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
void err(const QString &text)
{
    std::fprintf(stderr, "ktzrpn-cli: %s\n", text.toUtf8().constData());
}

const char *const kUsage = "usage: ktzrpn-cli LINK config read [--json] | config write FILE.json";

class ConfigLink
{
public:
    ConfigLink(RequestEngine &engine, int address, int unit) : engine_(engine), address_(address), unit_(unit)
    {
        RegisterConfigDecoders(engine_.decoders, state);
    }
    bool request(int type, const QByteArray &data = QByteArray())
    {
        if (engine_.SendCommand(type, address_, data, unit_)) return true;
        err(QStringLiteral("%1: %2").arg(GetCommandInfoFromCommandType(type),
            engine_.DeviceAnswering ? QStringLiteral("the reply was rejected")
                                    : QStringLiteral("no reply from the device")));
        return false;
    }
    ConfigState state;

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
    if (!link.request(CmdReadDeviceConfig) || !link.request(CmdReadFirmwareConfig) ||
        !link.request(CmdReadControlConfig))
        return 1;
    const QJsonObject device = DeviceConfigJson(link.state.DeviceConfigFromDevice);
    const QJsonObject control = ControlConfigJson(link.state.ControlConfigFromDevice);
    if (json) {
        const QJsonObject all {{QStringLiteral("device"), device}, {QStringLiteral("control"), control}};
        out(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented)).trimmed());
    } else {
        printBlock(device, QString());
        printBlock(control, QString());
    }
    return 0;
}

bool loadFile(
    const QString &path, QJsonObject *device, QJsonObject *control, bool *hasDevice, bool *hasControl)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (!doc.isObject()) {
        err(QStringLiteral("%1: not a JSON object (%2)").arg(path, parse.errorString()));
        return false;
    }
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const bool isDevice = it.key() == QLatin1String("device");
        if ((!isDevice && it.key() != QLatin1String("control")) || !it.value().isObject()) {
            err(QStringLiteral("%1: %2: expected \"device\" and/or \"control\" objects").arg(path, it.key()));
            return false;
        }
        (isDevice ? *device : *control) = it.value().toObject();
        (isDevice ? *hasDevice : *hasControl) = true;
    }
    if (!*hasDevice && !*hasControl) {
        err(QStringLiteral("%1: nothing to write").arg(path));
        return false;
    }
    return true;
}

// Conversion errors name the field and stop everything before any write.
bool encode(const QString &block, bool ok, const QString &applyError, const ConfigEncodeResult &built)
{
    if (!ok) {
        err(QStringLiteral("%1.%2").arg(block, applyError));
        return false;
    }
    if (!built.ok) {
        err(QStringLiteral("%1.%2: %3").arg(block, built.field, built.error));
        return false;
    }
    return true;
}

int writeAction(ConfigLink &link, const QString &path)
{
    QJsonObject deviceJson, controlJson;
    bool hasDevice = false, hasControl = false;
    if (!loadFile(path, &deviceJson, &controlJson, &hasDevice, &hasControl)) return 2;
    ConfigState &s = link.state;
    // Fields left out keep the device's values.
    if (hasDevice && !link.request(CmdReadDeviceConfig)) return 1;
    if (hasControl && !link.request(CmdReadControlConfig)) return 1;
    QString error;
    ConfigEncodeResult device, control;
    if (hasDevice) {
        EditorTexts texts = DeviceConfigTexts(s.DeviceConfigFromDevice);
        const bool ok = ApplyDeviceJson(deviceJson, &texts, &error);
        if (ok) device = EncodeDeviceConfig(texts);
        if (!encode(QStringLiteral("device"), ok, error, device)) return 2;
    }
    if (hasControl) {
        EditorTexts texts = ControlConfigTexts(s.ControlConfigFromDevice);
        const bool ok = ApplyControlJson(controlJson, &texts, &error);
        if (ok) control = EncodeControlConfig(texts);
        if (!encode(QStringLiteral("control"), ok, error, control)) return 2;
    }
    // The control block first: a new address or link setting in the device block may leave
    // the device unreachable for anything after it.
    if (hasControl) {
        DecodeBuiltControlConfig(control.data, s.ControlConfigSent);
        if (!link.request(CmdWriteControlConfig, control.data) || !link.request(CmdReadControlConfig))
            return 1;
        const int code = ControlConfigMismatch(s.ControlConfigSent, s.ControlConfigFromDevice);
        if (code != NoConfigMismatch) {
            err(QStringLiteral("control configuration not accepted: ") + ControlMismatchMessage(code));
            return 1;
        }
        out(QStringLiteral("control configuration written and read back equal"));
    }
    if (hasDevice) {
        DecodeBuiltDeviceConfig(device.data, s.DeviceConfigSent);
        if (!link.request(CmdWriteDeviceConfig, device.data) || !link.request(CmdReadDeviceConfig)) return 1;
        const int code = DeviceConfigMismatch(s.DeviceConfigSent, s.DeviceConfigFromDevice);
        if (code != NoConfigMismatch) {
            err(QStringLiteral("device configuration not accepted: ") + DeviceMismatchMessage(code));
            return 1;
        }
        out(QStringLiteral("device configuration written and read back equal"));
    }
    return 0;
}

}  // namespace

int RunConfigAction(const QStringList &arguments, bool json, RequestEngine &engine, int address, int unit)
{
    // "--json" may follow the action too.
    QStringList action = arguments;
    json |= action.removeAll(QStringLiteral("--json")) > 0;
    const QString verb = action.value(1);
    const bool read = verb == QLatin1String("read") && action.size() == 2;
    const bool write = verb == QLatin1String("write") && action.size() == 3 && !json;
    if (!read && !write) {
        err(QString::fromLatin1(kUsage));
        return 2;
    }
    ConfigLink link(engine, address, unit);
    return read ? readAction(link, json) : writeAction(link, action[2]);
}
