/*
 * Writes the bash completion script as one text, taking every option, value hint and action name
 * from cliGlobalOptions, the action table and, for command names, the command table. Loops first
 * gather case arms into strings, then the fixed script parts are joined with those arms between
 * them. The generated function completes a value after a valued global option, then finds the
 * action word, completes an action option's value, offers options for a word starting with "-",
 * action names before an action, file names past the action's first word, and otherwise that
 * action's first-word choices.
 */
#include "cli/cli_completion.h"

#include "cli/cli_actions.h"
#include "modbus/command_table.h"

namespace {

// What bash completes for a value: FILE, DIR, choices "a|b|c", or nothing.
QString valueReply(const QString &values)
{
    // Each result is a bash command placed inside a case arm. FILE calls the helper the script
    // itself defines.
    if (values == QLatin1String("FILE")) return QStringLiteral("_ktzrpn_cli_files \"$cur\"");
    if (values == QLatin1String("DIR")) return QStringLiteral("COMPREPLY=($(compgen -d -- \"$cur\"))");
    // An empty hint gives ":", a no-op, so a free value such as a host or a number completes to
    // nothing.
    if (values.isEmpty()) return QStringLiteral(":");
    // Choices reach compgen -W space-separated: "none|even|odd" becomes compgen -W 'none even
    // odd'.
    return QStringLiteral("COMPREPLY=($(compgen -W '%1' -- \"$cur\"))")
        .arg(QString(values).replace(QLatin1Char('|'), QLatin1Char(' ')));
}

QString firstWordsReply(const CliAction &a)
{
    const QString words = QLatin1String(a.firstWords);
    // Choices such as "get sync set" are rejoined with "|" to reuse valueReply; a single word such
    // as FILE passes through unchanged and so completes file names.
    if (words != QLatin1String("COMMAND"))
        return valueReply(words.split(QLatin1Char(' ')).join(QLatin1Char('|')));
    // COMMAND offers --list and every identifier of the command table.
    QStringList ids {QStringLiteral("--list")};
    for (const CommandRow &r : CommandTable) ids << QLatin1String(r.identifier);
    return valueReply(ids.join(QLatin1Char('|')));
}

}  // namespace

QString bashCompletion()
{
    // Joined with "|", these names become a bash case pattern, so the word after any valued option
    // is skipped as its value and never taken for the action.
    QStringList valued;  // every option that takes a value, global or an action's own
    QStringList globalNames;
    QString globalCases;
    for (const CliGlobalOption &g : cliGlobalOptions()) {
        const QString name = QStringLiteral("--") + QLatin1String(g.name);
        globalNames << name;
        if (g.shortName) globalNames << QStringLiteral("-") + QLatin1Char(g.shortName);
        if (!g.valued) continue;
        valued << name;
        // A valued global option's arm on $prev returns at once, before the action is even looked
        // for.
        globalCases += QStringLiteral("        %1)\n            %2\n            return\n            ;;\n")
                           .arg(name, valueReply(QLatin1String(g.values)));
    }
    QStringList actionNames, allOwn;
    QString ownCases, optionCases, firstCases;
    for (const CliAction &a : cliActions()) {
        const QString name = QLatin1String(a.name);
        actionNames << name;
        QStringList own;
        for (const CliOwnOption &opt : ownOptionsOf(a)) {
            const QString option = QStringLiteral("--") + opt.name;
            own << option;
            // Options shared by several actions enter allOwn and valued once each.
            if (!allOwn.contains(option)) allOwn << option;
            if (!opt.valued) continue;
            if (!valued.contains(option)) valued << option;
            // The arm pattern is "action:--option", matched against $action:$prev, so one option
            // name can carry a different hint in each action.
            ownCases += QStringLiteral("        %1:%2)\n            %3\n            return\n            ;;\n")
                            .arg(name, option, valueReply(opt.values));
        }
        // Each action's arm narrows own to just its options.
        optionCases += QStringLiteral("        %1) own='%2' ;;\n").arg(name, own.join(QLatin1Char(' ')));
        // Tests the first character: an empty firstWords writes no arm, and that action's first
        // word gets no suggestions.
        if (*a.firstWords)
            firstCases +=
                QStringLiteral("        %1)\n            %2\n            ;;\n").arg(name, firstWordsReply(a));
    }

    QString s = QStringLiteral(
        "# bash completion for ktzrpn-cli, written by ktzrpn-cli --completion from its tables of\n"
        "# options and actions.\n\n"
        "_ktzrpn_cli_files()\n"
        "{\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    COMPREPLY=($(compgen -f -- \"$1\"))\n"
        "}\n\n"
        "_ktzrpn_cli()\n"
        "{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
        "    COMPREPLY=()\n"
        "    case $prev in\n");
    s += globalCases;
    // The loop starts at word 1, past the command name; every later word that is not an option or
    // an option's value adds to words.
    s += QStringLiteral(
        "    esac\n\n"
        "    # The action: the first word that is neither an option nor an option's value; then\n"
        "    # how many of its words stand before the one completed.\n"
        "    local i action=\"\" words=0\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case ${COMP_WORDS[i]} in\n"
        "            %1)\n"
        "                ((i++))\n"
        "                ;;\n"
        "            -*) ;;\n"
        "            *)\n"
        "                if [[ -z $action ]]; then action=${COMP_WORDS[i]}; else ((words++)); fi\n"
        "                ;;\n"
        "        esac\n"
        "    done\n\n"
        "    case $action:$prev in\n")
             .arg(valued.join(QLatin1Char('|')));
    s += ownCases;
    // own starts as the union of every action's options, so while no action is known all of them
    // are offered.
    s += QStringLiteral("    esac\n\n"
                        "    if [[ $cur == -* ]]; then\n"
                        "        local own='%1'\n"
                        "        case $action in\n")
             .arg(allOwn.join(QLatin1Char(' ')));
    s += optionCases;
    // Global option names are always offered beside the action's own; any word after the action's
    // first completes as a file name.
    s += QStringLiteral("        esac\n"
                        "        COMPREPLY=($(compgen -W '%1 '\"$own\" -- \"$cur\"))\n"
                        "        return\n"
                        "    fi\n"
                        "    if [[ -z $action ]]; then\n"
                        "        COMPREPLY=($(compgen -W '%2' -- \"$cur\"))\n"
                        "        return\n"
                        "    fi\n"
                        "    if ((words > 0)); then\n"
                        "        _ktzrpn_cli_files \"$cur\"\n"
                        "        return\n"
                        "    fi\n"
                        "    case $action in\n")
             .arg(globalNames.join(QLatin1Char(' ')), actionNames.join(QLatin1Char(' ')));
    s += firstCases;
    s += QStringLiteral("    esac\n"
                        "}\n"
                        "complete -F _ktzrpn_cli ktzrpn-cli\n");
    return s;
}
