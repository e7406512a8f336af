// config: read, write, save and load the configuration on this program's link (the work in
// config/config_cli.h), printed here. The file a write or load takes is read and checked before
// the link is opened.
#include "cli/cli_actions.h"
#include "cli/cli_config_report.h"
#include "cli/cli_session.h"
#include "config/config_cli.h"
#include "config/config_fields.h"
#include "devices/device_identity.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"

// Wires each report callback to this program's output and session. Every lambda holds references
// to session, o and out, so the report must not outlive them; runConfigAction keeps all three in
// scope until the command returns.
ConfigCliReport cliConfigReport(CliSession &session, const CliOptions &o, const CliOutput &out)
{
    ConfigCliReport report;
    report.fail = [&out](const QString &kind, const QString &message, int status) {
        return out.fail(kind, message, status);
    };
    // A failed request is first noted with the program's prefix and the request's name, and then
    // the session turns the failure into the exit status that the caller returns.
    const auto requestFailed = [&session, &out](const QString &what) {
        out.note(QStringLiteral("ktzrpn-cli: ") + what);
        return session.failure(out);
    };
    report.requestFailed = requestFailed;
    report.failureFields = [&out](const QJsonObject &fields) { out.addFailureFields(fields); };
    // In text form the device fields and the control fields are printed as two groups joined by a
    // newline. In JSON both go into one object under separate keys.
    report.readDone = [&out](const QJsonObject &device, const QJsonObject &control) {
        out.result({{QStringLiteral("device"), device}, {QStringLiteral("control"), control}},
            CliOutput::fieldLines(device) + QLatin1Char('\n') + CliOutput::fieldLines(control));
    };
    report.blockWritten = [&out](const QString &block) {
        // Only the text form reports each block as it is verified. In JSON the written blocks
        // appear once, in the array that writeDone prints.
        if (!out.json()) out.line(QStringLiteral("%1 configuration written and read back equal").arg(block));
    };
    report.writeDone = [&out](const QJsonArray &written) {
        out.result({{QStringLiteral("written"), written}});
    };
    report.toStandardOutput = [&out](const QByteArray &bytes, QString *error) {
        return out.bytes(bytes, error);
    };
    report.saved = [&out](const QString &path) {
        out.result({{QStringLiteral("file"), path}}, QStringLiteral("configuration saved to ") + path);
    };
    // Reads the identity over the link. On failure *status receives the exit status and false
    // tells the caller to stop; the reply's data start at a different offset for TCP and RTU
    // framing.
    report.identity = [&session, &o, requestFailed](EditorTexts *texts, int *status) {
        RequestEngine &engine = session.engine();
        if (!engine.sendCommand(CmdReadDeviceIdentity, o.linkAddress())) {
            *status = requestFailed(GetCommandInfoFromCommandType(CmdReadDeviceIdentity));
            return false;
        }
        insertIdentityTexts(
            decodeDeviceIdentity(engine.replyBuffer(), engine.useTcp() ? kTcpDataOffset : kRtuDataOffset),
            texts);
        return true;
    };
    return report;
}

void insertIdentityTexts(const DeviceIdentity &id, EditorTexts *texts)
{
    texts->insert(QLatin1String(kDeviceTypeEditName), QString::number(id.typeCode));
    texts->insert(QLatin1String(kProgramVersionEditName), id.versionText);
}

int runConfigAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    CliSession session(o);
    const ConfigCliReport report = cliConfigReport(session, o, out);
    ConfigCommand command;
    // A nonzero status from preparing ends the run before the session is opened, so bad words or a
    // bad file never reach the device.
    if (const int status = prepareConfigCommand(words, &command, report)) return status;
    command.protectedFiles = workingDatabaseFiles(o);
    // One JSON object per line and a file's text cannot share standard output.
    if (command.verb == ConfigCommand::Verb::Save && command.path == QLatin1String("-") && out.json())
        return out.usage(QStringLiteral("config save - writes the file to standard output: not with --json"));
    // The link is opened only after every check above has passed, and the command then runs over
    // this one session's engine.
    if (const int status = session.open(out)) return status;
    return runConfigCommand(command, session.engine(), o.linkAddress(), report);
}
