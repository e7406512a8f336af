// config: read, write, save and load the configuration on this program's link. The file a
// write or load takes is read and checked before the link is opened.
#include "cli/cli_actions.h"
#include "cli/cli_session.h"
#include "config/config_cli.h"
#include "config/config_fields.h"
#include "devices/device_identity.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"

int runConfigAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    CliSession session(o);
    ConfigCliReport report;
    report.fail = [&out](const QString &kind, const QString &message, int status) {
        return out.fail(kind, message, status);
    };
    report.requestFailed = [&session, &out](const QString &what) {
        out.note(QStringLiteral("ktzrpn-cli: ") + what);
        return session.failure(out);
    };
    report.failureFields = [&out](const QJsonObject &fields) { out.addFailureFields(fields); };
    report.identity = [&session, &o, &report](EditorTexts *texts, int *status) {
        RequestEngine &engine = session.engine();
        if (!engine.sendCommand(CmdReadDeviceIdentity, o.address, QByteArray(), o.unit)) {
            *status = report.requestFailed(GetCommandInfoFromCommandType(CmdReadDeviceIdentity));
            return false;
        }
        const DeviceIdentity id =
            decodeDeviceIdentity(engine.replyBuffer(), engine.useTcp() ? kTcpDataOffset : kRtuDataOffset);
        texts->insert(QLatin1String(kDeviceTypeEditName), QString::number(id.typeCode));
        texts->insert(QLatin1String(kProgramVersionEditName), id.versionText);
        return true;
    };
    ConfigCommand command;
    if (const int status = prepareConfigCommand(words, &command, report)) return status;
    if (const int status = session.open(out)) return status;
    return runConfigCommand(command, out, session.engine(), o.address, o.unit, report);
}
