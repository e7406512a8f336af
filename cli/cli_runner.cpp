/*
 * Turns the argument list into one exit status. It parses the options and answers --completion,
 * --help and --version first, but only when parsing succeeded. Otherwise it reports the parse
 * error, resolves the action by its first word, fills in the data folder and database, and runs
 * the action with the remaining words.
 */
#include "cli/cli_runner.h"

#include "cli/cli_actions.h"
#include "cli/cli_completion.h"
#include "cli/cli_help.h"

#include <cstdio>

#ifndef KTZRPN_CLI_VERSION
#define KTZRPN_CLI_VERSION "0"
#endif

int runCliCommandLine(const QStringList &arguments)
{
    CliOptions o;
    const QString why = parseCliArguments(arguments, o);
    const CliOutput out(o.json, o.verbosity);
    // Completion, help and version are checked in that order, so "--help --version" prints the
    // help.
    if (why.isEmpty() && o.completion) {
        std::fputs(bashCompletion().toUtf8().constData(), stdout);
        return 0;
    }
    if (why.isEmpty() && o.help) {
        // ACTION --help: that action's own page.
        const CliAction *action = o.action.isEmpty() ? nullptr : findCliAction(o.action.first());
        // "ACTION --help" with an unknown action is a usage error, not the general page.
        if (!o.action.isEmpty() && !action)
            return out.usage(QStringLiteral("unknown action ") + o.action.first());
        std::fputs((action ? cliActionHelp(*action) : cliUsage()).toUtf8().constData(), stdout);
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
    // The data folder and database are resolved only after the action is known, so help and usage
    // errors never look them up.
    if (o.dataDir.isEmpty()) o.dataDir = cliDataDirectory();
    if (!o.databaseGiven) o.database = settingsDatabaseUrl(o.dataDir);
    // An action marked needsLink requires --tcp or --serial; when both are given, CliSession::open
    // uses the serial line.
    if (action->needsLink && o.host.isEmpty() && o.serialPath.isEmpty())
        return out.usage(QStringLiteral("give one of --tcp and --serial"));
    // The action receives its words without its own name.
    return action->run(o, o.action.mid(1), out);
}
