#include "config/config_cli.h"

#include "common/cli_output.h"
#include "config/config_codec.h"
#include "config/config_compare.h"
#include "config/config_decoders.h"
#include "config/config_file.h"
#include "config/config_json.h"
#include "config/number_text.h"
#include "modbus/command_table.h"
#include "modbus/request_engine.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char *const kUsage =
    "config takes read, write FILE.json [--force], save FILE.txt or load FILE.txt [--force] (- for "
    "standard input, or standard output for save)";
// A configuration JSON is a few KB.
constexpr qint64 kMaxConfigJsonBytes = 1024 * 1024;

// A failure already reported through the report; carries the exit status out.
struct Failed {
    int status;
};

class ConfigLink
{
public:
    ConfigLink(RequestEngine &engine, int address, const ConfigCliReport &report)
        : report(report), engine_(engine), address_(address)
    {
        registerConfigDecoders(engine_.decoders(), state);
    }
    void request(int type, const QByteArray &data = QByteArray())
    {
        if (!engine_.sendCommand(type, address_, data))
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
};

int readAction(ConfigLink &link)
{
    link.request(CmdReadDeviceConfig);
    link.request(CmdReadFirmwareConfig);
    link.request(CmdReadControlConfig);
    const QJsonObject device = deviceConfigJson(link.state.DeviceConfigFromDevice);
    const QJsonObject control = controlConfigJson(link.state.ControlConfigFromDevice);
    link.report.readDone(device, control);
    return 0;
}

// The contents of the file a write or load takes ("-": standard input), or why there are none.
QString readInput(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    QString why;
    return readCliInput(path, maxBytes, bytes, &why) ? QString() : why;
}

// The JSON of a write: its blocks, or the reason it is not one.
QString parseWriteFile(const QByteArray &bytes, const QString &path, ConfigCommand *c)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (!doc.isObject()) return QStringLiteral("%1: not a JSON object (%2)").arg(path, parse.errorString());
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        // The "ok" of a saved `config read --json` is no field.
        if (it.key() == QLatin1String("ok") && it.value().isBool()) continue;
        const bool isDevice = it.key() == QLatin1String("device");
        if ((!isDevice && it.key() != QLatin1String("control")) || !it.value().isObject())
            return QStringLiteral("%1: %2: expected \"device\" and/or \"control\" objects")
                .arg(path, it.key());
        (isDevice ? c->device : c->control) = it.value().toObject();
        (isDevice ? c->hasDevice : c->hasControl) = true;
    }
    return c->hasDevice || c->hasControl ? QString() : QStringLiteral("%1: nothing to write").arg(path);
}

// Why a block does not convert, naming the field ("device.RS485Speed: ..."), or empty.
QString encodeError(const QString &block, bool ok, const QString &applyError, const ConfigEncodeResult &built)
{
    if (!ok) return QStringLiteral("%1.%2").arg(block, applyError);
    if (built.ok) return QString();
    // The codec names a drive's field "Drive[n].X", the JSON "Drives[n].X".
    QString field = built.field;
    if (field.startsWith(QLatin1String("Drive["))) field.insert(5, QLatin1Char('s'));
    return QStringLiteral("%1.%2: %3").arg(block, field, built.error);
}

// A block from texts that did not come from the window's editors: its number lists checked
// first, as the editor's combo boxes would have.
ConfigEncodeResult encodeDevice(const EditorTexts &texts)
{
    const ConfigEncodeResult offered = checkOfferedDeviceValues(texts);
    return offered.ok ? encodeDeviceTexts(texts) : offered;
}

ConfigEncodeResult encodeControl(const EditorTexts &texts)
{
    const ConfigEncodeResult offered = checkOfferedControlValues(texts);
    return offered.ok ? encodeControlTexts(texts) : offered;
}

// The blocks a write sends: the JSON's fields over `device` and `control` (the texts of the
// device's own values), converted by the editor's rules. The reason the first bad field is
// bad, or empty; `deviceTexts` gets the device page's texts.
QString buildWriteBlocks(const ConfigCommand &c, EditorTexts device, EditorTexts control,
    ConfigEncodeResult *deviceBlock, ConfigEncodeResult *controlBlock, EditorTexts *deviceTexts = nullptr)
{
    QString error;
    if (c.hasDevice) {
        const bool ok = applyDeviceJson(c.device, &device, &error);
        if (ok) *deviceBlock = encodeDevice(device);
        if (const QString why = encodeError(QStringLiteral("device"), ok, error, *deviceBlock);
            !why.isEmpty())
            return why;
        if (deviceTexts) *deviceTexts = device;
    }
    if (c.hasControl) {
        const bool ok = applyControlJson(c.control, &control, &error);
        if (ok) *controlBlock = encodeControl(control);
        return encodeError(QStringLiteral("control"), ok, error, *controlBlock);
    }
    return QString();
}

// The blocks a load sends, all from the file.
QString buildLoadBlocks(const EditorTexts &texts, ConfigEncodeResult *device, ConfigEncodeResult *control)
{
    *device = encodeDevice(texts);
    if (const QString why = encodeError(QStringLiteral("device"), true, QString(), *device); !why.isEmpty())
        return why;
    *control = encodeControl(texts);
    return encodeError(QStringLiteral("control"), true, QString(), *control);
}

// The device's serial number against the one the texts would write.
void checkSerialNumber(ConfigLink &link, const EditorTexts &texts, bool force)
{
    const qint64 device = quint32(link.state.DeviceConfigFromDevice.DeviceSerialNumber);
    qint64 wanted = device;
    parseEditorInteger(texts.value(QStringLiteral("KTZRPNSerialNumberEdit")), &wanted);
    if (wanted == device || force) return;
    link.fail(QString::fromLatin1(CliError::kMismatch),
        QStringLiteral("the file is for serial number %1, the device has %2; nothing was sent (--force "
                       "writes it)")
            .arg(wanted)
            .arg(device),
        2);
}

// Writes the blocks built and reads each back; the blocks done so far go into every later
// failure.
int writeBlocks(ConfigLink &link, const ConfigEncodeResult *device, const ConfigEncodeResult *control)
{
    ConfigState &s = link.state;
    QJsonArray written;
    const auto done = [&](const char *block) {
        written << QString::fromLatin1(block);
        if (link.report.failureFields) link.report.failureFields({{QStringLiteral("written"), written}});
        link.report.blockWritten(QString::fromLatin1(block));
    };
    if (link.report.failureFields) link.report.failureFields({{QStringLiteral("written"), written}});
    // The control block first: a new address or link setting in the device block may leave
    // the device unreachable for anything after it.
    if (control) {
        decodeBuiltControlConfig(control->data, s.ControlConfigSent);
        link.request(CmdWriteControlConfig, control->data);
        link.request(CmdReadControlConfig);
        const int code = controlConfigMismatch(s.ControlConfigSent, s.ControlConfigFromDevice);
        if (code != kNoConfigMismatch)
            link.fail(QString::fromLatin1(CliError::kMismatch),
                QStringLiteral("control configuration not accepted: ") + controlMismatchMessage(code), 1);
        done("control");
    }
    if (device) {
        decodeBuiltDeviceConfig(device->data, s.DeviceConfigSent);
        link.request(CmdWriteDeviceConfig, device->data);
        link.request(CmdReadDeviceConfig);
        const int code = deviceConfigMismatch(s.DeviceConfigSent, s.DeviceConfigFromDevice);
        if (code != kNoConfigMismatch)
            link.fail(QString::fromLatin1(CliError::kMismatch),
                QStringLiteral("device configuration not accepted: ") + deviceMismatchMessage(code), 1);
        done("device");
    }
    link.report.writeDone(written);
    return 0;
}

int writeAction(ConfigLink &link, const ConfigCommand &c)
{
    ConfigState &s = link.state;
    // Fields left out keep the device's values.
    if (c.hasDevice) link.request(CmdReadDeviceConfig);
    if (c.hasControl) link.request(CmdReadControlConfig);
    ConfigEncodeResult device, control;
    EditorTexts texts;
    if (const QString why = buildWriteBlocks(c, deviceConfigTexts(s.DeviceConfigFromDevice),
            controlConfigTexts(s.ControlConfigFromDevice), &device, &control, &texts);
        !why.isEmpty())
        link.fail(QString::fromLatin1(CliError::kValue), why, 2);
    if (c.hasDevice) checkSerialNumber(link, texts, c.force);
    return writeBlocks(link, c.hasDevice ? &device : nullptr, c.hasControl ? &control : nullptr);
}

int loadAction(ConfigLink &link, const ConfigCommand &c)
{
    ConfigEncodeResult device, control;
    if (const QString why = buildLoadBlocks(c.fileTexts, &device, &control); !why.isEmpty())
        link.fail(QString::fromLatin1(CliError::kValue), why, 2);
    link.request(CmdReadDeviceConfig);
    checkSerialNumber(link, c.fileTexts, c.force);
    return writeBlocks(link, &device, &control);
}

// The configuration as a saved file holds it: identity texts, both blocks, the firmware name.
EditorTexts readTexts(ConfigLink &link)
{
    ConfigState &s = link.state;
    EditorTexts texts;
    int status = 0;
    if (link.report.identity && !link.report.identity(&texts, &status)) throw Failed {status};
    link.request(CmdReadDeviceConfig);
    link.request(CmdReadFirmwareConfig);
    link.request(CmdReadControlConfig);
    texts.insert(deviceConfigTexts(s.DeviceConfigFromDevice));
    texts.insert(controlConfigTexts(s.ControlConfigFromDevice));
    const QString name = s.DeviceConfigFromDevice.DeviceProgramVersionName;
    texts.insert(QLatin1String(kProgramVersionNameEditName), name.isEmpty() ? QStringLiteral("***") : name);
    return texts;
}

int saveAction(ConfigLink &link, const ConfigCommand &c)
{
    if (c.path == QLatin1String("-")) {
        // Standard output carries the file itself, nothing else.
        const EditorTexts texts = readTexts(link);
        const QStringList lines =
            configFileLines(texts, configFileDateTimeText(QDateTime::currentDateTime()));
        QString error;
        if (!link.report.toStandardOutput(configFileBytes(lines), &error))
            link.fail(QString::fromLatin1(CliError::kFile),
                QStringLiteral("cannot write standard output: ") + error, 1);
        return 0;
    }
    // Written whole or not at all: an existing file stays as it was on any failure. A target
    // it may not write is refused before the device is asked.
    AtomicFile file(c.path, c.protectedFiles);
    const auto failed = [&] { link.fail(QString::fromLatin1(CliError::kFile), file.failure().text(), 2); };
    if (!file.open()) failed();
    const EditorTexts texts = readTexts(link);
    const QStringList lines = configFileLines(texts, configFileDateTimeText(QDateTime::currentDateTime()));
    const QByteArray bytes = configFileBytes(lines);
    if (file.write(bytes) != bytes.size() || !file.commit()) failed();
    const QString path = QFileInfo(c.path).absoluteFilePath();
    link.report.saved(path);
    return 0;
}

}  // namespace

QString configActionWordsError(const QStringList &words)
{
    QStringList w = words;
    const bool force = w.removeAll(QStringLiteral("--force")) > 0;
    const QString verb = w.value(0);
    if (verb == QLatin1String("read"))
        return w.size() == 1 && !force ? QString() : QString::fromLatin1(kUsage);
    const bool withFile =
        verb == QLatin1String("write") || verb == QLatin1String("save") || verb == QLatin1String("load");
    const bool forceAllowed = verb != QLatin1String("save");
    return withFile && w.size() == 2 && (forceAllowed || !force) ? QString() : QString::fromLatin1(kUsage);
}

int prepareConfigCommand(const QStringList &words, ConfigCommand *c, const ConfigCliReport &report)
{
    const QString why = configActionWordsError(words);
    if (!why.isEmpty()) return report.fail(QString::fromLatin1(CliError::kUsage), why, 2);
    QStringList w = words;
    c->force = w.removeAll(QStringLiteral("--force")) > 0;
    const QString verb = w[0];
    c->path = w.value(1);
    const QString file = QString::fromLatin1(CliError::kFile);
    if (verb == QLatin1String("read")) {
        c->verb = ConfigCommand::Verb::Read;
    } else if (verb == QLatin1String("save")) {
        c->verb = ConfigCommand::Verb::Save;
    } else if (verb == QLatin1String("write")) {
        c->verb = ConfigCommand::Verb::Write;
        QByteArray bytes;
        if (const QString why = readInput(c->path, kMaxConfigJsonBytes, &bytes); !why.isEmpty())
            return report.fail(file, why, 2);
        if (const QString bad = parseWriteFile(bytes, c->path, c); !bad.isEmpty())
            return report.fail(file, bad, 2);
        // The values given are checked before any link is opened, over the defaults: a field
        // left out takes the device's value later, checked again then.
        ConfigEncodeResult device, control;
        if (const QString why = buildWriteBlocks(*c, deviceConfigTexts(defaultDeviceConfig()),
                controlConfigTexts(defaultControlConfig()), &device, &control);
            !why.isEmpty())
            return report.fail(QString::fromLatin1(CliError::kValue), why, 2);
    } else {
        c->verb = ConfigCommand::Verb::Load;
        QByteArray bytes;
        if (const QString why = readInput(c->path, kMaxConfigFileBytes, &bytes); !why.isEmpty())
            return report.fail(file, why, 2);
        const ConfigFileVerdict verdict = readConfigFile(bytes);
        if (verdict.damagedLine >= 0)
            return report.fail(file,
                QStringLiteral("%1: damaged configuration file, first damaged line %2 (counting from 0)")
                    .arg(c->path)
                    .arg(verdict.damagedLine),
                2);
        c->fileTexts = verdict.texts;
        // Every value of the file is converted before any link is opened.
        ConfigEncodeResult device, control;
        if (const QString why = buildLoadBlocks(c->fileTexts, &device, &control); !why.isEmpty())
            return report.fail(QString::fromLatin1(CliError::kValue), why, 2);
    }
    return 0;
}

int runConfigCommand(
    const ConfigCommand &command, RequestEngine &engine, int address, const ConfigCliReport &report)
{
    ConfigLink link(engine, address, report);
    try {
        switch (command.verb) {
        case ConfigCommand::Verb::Read:
            return readAction(link);
        case ConfigCommand::Verb::Write:
            return writeAction(link, command);
        case ConfigCommand::Verb::Save:
            return saveAction(link, command);
        case ConfigCommand::Verb::Load:
            return loadAction(link, command);
        }
    } catch (const Failed &f) {
        return f.status;
    }
    return 2;
}

int readConfigurationTexts(
    RequestEngine &engine, int address, const ConfigCliReport &report, EditorTexts *texts)
{
    ConfigLink link(engine, address, report);
    try {
        *texts = readTexts(link);
        return 0;
    } catch (const Failed &f) {
        return f.status;
    }
}
