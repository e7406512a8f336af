#include "cli/cli_runner.h"

#include "cli/cli_actions.h"

#include <cstdio>

#ifndef KTZRPN_CLI_VERSION
#define KTZRPN_CLI_VERSION "0"
#endif

QString cliUsage()
{
    QString text = QStringLiteral(
        "usage: ktzrpn-cli [OPTIONS] ACTION [WORDS] [OPTIONS]\n"
        "link (one of them, for the actions that talk to a device):\n"
        "  --tcp HOST[:PORT]      Modbus over TCP (port 512 by default)\n"
        "  --serial PATH          Modbus RTU on a serial device\n"
        "options:\n"
        "  --baud N               serial rate: 110 300 600 1200 2400 4800 9600 14400 19200 38400\n"
        "                         56000 57600 115200 128000 256000 (default 115200)\n"
        "  --parity none|even|odd serial parity (default none)\n"
        "  --address N            serial device address 1..247 (0, broadcast, for writes only)\n"
        "  --unit N               TCP unit identifier 0..255 (default 1), in every request\n"
        "                         (a gateway routes by it)\n"
        "  --timeout MS           reply time-out per try (default 2000)\n"
        "  --tries N              tries per request 1..10 (default 3)\n"
        "  --log FILE             append the exchange log to FILE (Windows-1251, CR LF)\n"
        "  --data-dir DIR         an existing data folder (working database); by default\n"
        "                         $ORB_KTZRPN_HOME, else $XDG_DATA_HOME/ORB_KTZRPN\n"
        "  --database URL         the working database: sqlite:PATH or\n"
        "                         postgresql://USER@HOST:PORT/DBNAME[?libpq options]; by default\n"
        "                         [Database] Url= of the settings file, else the file in the data\n"
        "                         folder; the password from PGPASSWORD, ~/.pgpass or PGPASSFILE\n"
        "  --json                 one compact JSON object per result line, also for failures\n"
        "  -q, --quiet            nothing on standard error but the reason of a failure\n"
        "  -v, --verbose          also the exchange log on standard error\n"
        "  -h, --help   -V, --version\n"
        "a FILE given as - is standard input (standard output where the action writes it)\n"
        "actions:\n");
    for (const CliAction &a : cliActions()) {
        const QStringList lines = QString::fromUtf8(a.usage).split(QLatin1Char('\n'));
        const QStringList first = lines[0].split(QLatin1Char('\t'));
        const QString head = QStringLiteral("  ") + QLatin1String(a.name) + QLatin1Char(' ') + first[0];
        const QString firstText = first.size() > 1 ? first[1] : QString();
        // A long head gets its text on the next lines.
        if (head.size() > 27) {
            text += head + QLatin1Char('\n');
            if (!firstText.isEmpty()) text += QString(28, QLatin1Char(' ')) + firstText + QLatin1Char('\n');
        } else {
            text += head.leftJustified(28) + firstText + QLatin1Char('\n');
        }
        for (int i = 1; i < lines.size(); ++i)
            text += QString(28, QLatin1Char(' ')) + lines[i].mid(lines[i].indexOf(QLatin1Char('\t')) + 1) +
                QLatin1Char('\n');
    }
    text +=
        QStringLiteral("exit status: 0 done, 1 failed (no connection, no reply, exception, rejected reply,\n"
                       "connection closed), 2 bad arguments\n");
    return text;
}

int runCliCommandLine(const QStringList &arguments)
{
    CliOptions o;
    const QString why = parseCliArguments(arguments, o);
    const CliOutput out(o.json, o.verbosity);
    if (why.isEmpty() && o.help) {
        std::fputs(cliUsage().toUtf8().constData(), stdout);
        return 0;
    }
    if (why.isEmpty() && o.version) {
        out.result({{QStringLiteral("version"), QStringLiteral(KTZRPN_CLI_VERSION)}},
            QStringLiteral("ktzrpn-cli " KTZRPN_CLI_VERSION));
        return 0;
    }
    if (!why.isEmpty()) return out.usage(why);
    if (o.action.isEmpty()) return out.usage(QStringLiteral("no action"));
    const CliAction *action = findCliAction(o.action.first());
    if (!action) return out.usage(QStringLiteral("unknown action ") + o.action.first());
    if (o.dataDir.isEmpty()) o.dataDir = cliDataDirectory();
    if (!o.databaseGiven) o.database = settingsDatabaseUrl(o.dataDir);
    if (action->needsLink && o.host.isEmpty() && o.serialPath.isEmpty())
        return out.usage(QStringLiteral("give one of --tcp and --serial"));
    return action->run(o, o.action.mid(1), out);
}
