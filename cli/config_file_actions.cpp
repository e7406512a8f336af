// config: read, write, save and load the configuration on this program's link. The file a
// write or load takes is read and checked before the link is opened.
#include "cli/cli_actions.h"
#include "cli/cli_config_report.h"
#include "cli/cli_session.h"
#include "config/config_cli.h"
#include "config/config_fields.h"
#include "devices/device_identity.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"

ConfigCliReport cliConfigReport(CliSession &session, const CliOptions &o, const CliOutput &out)
{
    ConfigCliReport report;
    report.fail = [&out](const QString &kind, const QString &message, int status) {
        return out.fail(kind, message, status);
    };
    const auto requestFailed = [&session, &out](const QString &what) {
        out.note(QStringLiteral("ktzrpn-cli: ") + what);
        return session.failure(out);
    };
    report.requestFailed = requestFailed;
    report.failureFields = [&out](const QJsonObject &fields) { out.addFailureFields(fields); };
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
    if (const int status = prepareConfigCommand(words, &command, report)) return status;
    command.protectedFiles = workingDatabaseFiles(o);
    if (const int status = session.open(out)) return status;
    return runConfigCommand(command, out, session.engine(), o.linkAddress(), report);
}
