// ktzrpn-cli: the request engine without windows, for engineers' scripts.
#include "devices/survey_action.h"
#include "modbus/cli_runner.h"

#include <QCoreApplication>

#ifdef KTZRPN_CLI_DECODERS
#include "config/config_cli.h"
#include "database/database_connection.h"
#include "database/event_codes.h"
#include "devicedata/record_json.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {
// ktzrpn-cli import-event-codes FILE [--data-dir DIR]: fills ktzvkeventcodes of the working
// database in DIR (default $ORB_KTZRPN_HOME, else this program's directory).
int importEventCodes(const QStringList &args)
{
    QString file, dir = qEnvironmentVariable("ORB_KTZRPN_HOME");
    // Arguments start after the program name and the verb. A --data-dir with no value after it is
    // taken as the file name. A second file name clears the file and ends the loop, which leads to
    // the usage error.
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--data-dir") && i + 1 < args.size())
            dir = args[++i];
        else if (file.isEmpty())
            file = args[i];
        else
            file.clear(), i = static_cast<int>(args.size());
    }
    if (file.isEmpty()) {
        std::fputs("usage: ktzrpn-cli import-event-codes FILE [--data-dir DIR]\n", stderr);
        return 2;
    }
    // Still empty only when neither --data-dir nor ORB_KTZRPN_HOME gave a directory.
    if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath();
    DatabaseConnection db;
    const auto opened = db.openWorking(dir);
    if (!opened.ok) {
        std::fprintf(stderr, "ktzrpn-cli: %s\n", opened.error.toLocal8Bit().constData());
        return 1;
    }
    const auto result = importEventCodesCsv(db, file);
    if (!result.ok) {
        std::fprintf(stderr, "ktzrpn-cli: %s%s\n",
            result.line > 0 ? qPrintable(QStringLiteral("line %1: ").arg(result.line)) : "",
            result.error.toLocal8Bit().constData());
        return 1;
    }
    // The count goes to stdout; errors go to stderr with exit code 1, and usage errors with exit
    // code 2.
    std::printf("%d event codes imported into %s\n", result.imported,
        qPrintable(QDir(dir).filePath(QStringLiteral("ORB_KTZRPN_DATABASE.db"))));
    return 0;
}
}  // namespace
#endif
#ifdef KTZRPN_CLI_SERIAL
#include "serial/cli_serial.h"
#endif

#include <QCoreApplication>
#include <QJsonObject>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ktzrpn-cli"));
#ifdef KTZRPN_CLI_DECODERS
    // The hooks are filled before any action runs, so RunCli can decode replies to JSON and run
    // the config action in this build.
    cliHooks().decodeJson = [](int type, const QByteArray &reply, int offset) {
        return DecodedReplyJson(type, reply, offset);
    };
    cliHooks().config = RunConfigAction;
    const QStringList args = QCoreApplication::arguments();
    // import-event-codes is handled before the serial hook is set and before RunCli, and it needs
    // no device link.
    if (args.size() > 1 && args[1] == QLatin1String("import-event-codes")) return importEventCodes(args);
#endif
#ifdef KTZRPN_CLI_SERIAL
    cliHooks().openSerial = OpenCliSerialLink;
#endif
    const QStringList all = QCoreApplication::arguments();
    // survey has its own runner; every other first word goes to RunCli, which checks the options
    // and the action.
    if (all.size() > 1 && all[1] == QLatin1String("survey")) return runSurveyAction(all);
    return RunCli(all);
}
