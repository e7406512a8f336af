/*
 * Holds the table of burnix-cli actions and builds from it everything that depends on the set of
 * actions: lookup by name, the check whether an action accepts an option, the general and
 * per-action help pages, and a bash completion script. Every consumer reads each row's options
 * through ownOptions, so adding a row or an option changes help and completion together. The table
 * is a function-local static, built once on first call and shared by reference, and
 * findBurnixCliAction hands out pointers into it that stay valid for the rest of the run.
 */
#include "programmer/burnix_cli_actions.h"

#include <QStringList>

const QList<BurnixCliAction> &burnixCliActions()
{
    // Rows appear in this order in the help page and in the completion's list of actions. An
    // option ending in "=" takes a value, and a firstWords of "FILE" selects file completion while
    // any other non-empty text is a space-separated list of choices.
    static const QList<BurnixCliAction> actions = {
        {"list", "",
            "the programmers found (by the DeviceName prefixes of parameters.ini), numbered\n"
            "from 0; none found is an empty list",
            "", ""},
        {"flash", "FILE.hex",
            "write the firmware of an Intel HEX file (checked before anything is sent);\n"
            "--progress: a bar on a terminal, lines otherwise",
            "--device= --progress", "FILE"},
        {"settings", "read | write FILE.json|-",
            "read: print the controller's settings pages; write: write the values of\n"
            "FILE.json (the form settings read --json prints) and read them back",
            "--device=", "read write"},
    };
    return actions;
}

// The match is exact and case-sensitive, and an unknown name gives null, so callers must check
// before dereferencing.
const BurnixCliAction *findBurnixCliAction(const QString &name)
{
    for (const BurnixCliAction &a : burnixCliActions())
        if (name == QLatin1String(a.name)) return &a;
    return nullptr;
}

namespace {
// Empty parts are dropped, so an empty options string yields an empty list and doubled spaces do
// no harm.
QStringList ownOptions(const BurnixCliAction &a)
{
    return QString::fromLatin1(a.options).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
}  // namespace

bool burnixActionTakes(const BurnixCliAction &a, const QString &name)
{
    // mid(2) strips the leading dashes and section cuts at "=", so "--device=" compares as
    // "device" and "--progress" as "progress"; the caller passes the bare name.
    for (const QString &o : ownOptions(a))
        if (o.mid(2).section(QLatin1Char('='), 0, 0) == name) return true;
    return false;
}

QString burnixCliUsage()
{
    QString text = QStringLiteral("usage: burnix-cli [OPTIONS] ACTION [WORDS] [OPTIONS]\nactions:\n");
    for (const BurnixCliAction &a : burnixCliActions()) {
        // When an action has no words the line would end in a space, e.g. "  list \n", and the
        // replace turns it into "  list\n".
        text += QStringLiteral("  %1 %2\n")
                    .arg(QLatin1String(a.name), QLatin1String(a.words))
                    .replace(QStringLiteral(" \n"), QStringLiteral("\n"));
        // Each description line is indented to the column where the option texts below start,
        // keeping both blocks aligned.
        for (const QString &line : QString::fromLatin1(a.text).split(QLatin1Char('\n')))
            text += QStringLiteral("                          ") + line + QLatin1Char('\n');
    }
    text += QStringLiteral(
        "options:\n"
        "  --device N              the programmer with number N of list (default: the last one found)\n"
        "  --progress              show the progress of a flash\n"
        "  --json                  one compact JSON object per line on standard output, also for\n"
        "                          failures\n"
        "  -q, --quiet             nothing on standard error but the reason of a failure\n"
        "  -v, --verbose           also the programmer used and each restart on standard error\n"
        "  -h, --help   -V, --version     (ACTION --help: that action's own page)\n"
        "parameters.ini is read from $BURNIX_HOME, else the program's folder when it holds one,\n"
        "else $XDG_DATA_HOME/Burnix (~/.local/share/Burnix).\n"
        "exit status: 0 done, 1 failed (busy, time-out, refused, no programmer to work with), 2 bad\n"
        "arguments or a bad file\n");
    return text;
}

QString burnixCliActionHelp(const BurnixCliAction &a)
{
    // trimmed() removes the trailing space left by an action without words, such as list.
    QString text = QStringLiteral("usage: burnix-cli [OPTIONS] %1 %2")
                       .arg(QLatin1String(a.name), QLatin1String(a.words))
                       .trimmed() +
        QLatin1Char('\n');
    for (const QString &line : QString::fromLatin1(a.text).split(QLatin1Char('\n')))
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
    QStringList own;
    // A value-taking option is shown as "--device N" instead of "--device="; an action with no
    // options, like list, gets no "its options" line.
    for (const QString &o : ownOptions(a))
        own << (o.endsWith(QLatin1Char('=')) ? o.chopped(1) + QStringLiteral(" N") : o);
    if (!own.isEmpty())
        text += QStringLiteral("its options: ") + own.join(QLatin1Char(' ')) + QLatin1Char('\n');
    text += QStringLiteral("the options of every action: burnix-cli --help\n");
    return text;
}

QString burnixBashCompletion()
{
    // allOwn gathers every action's options without their "=", each once, so option completion
    // before any action is typed offers all of them.
    QStringList names, allOwn;
    QString optionCases, firstCases;
    for (const BurnixCliAction &a : burnixCliActions()) {
        names << QLatin1String(a.name);
        QStringList own;
        for (const QString &o : ownOptions(a)) {
            own << o.section(QLatin1Char('='), 0, 0);
            if (!allOwn.contains(own.last())) allOwn << own.last();
        }
        // Each action gets its own case branch, and one without options sets own to an empty
        // string, leaving only the common options.
        optionCases += QStringLiteral("        %1) own='%2' ;;\n")
                           .arg(QLatin1String(a.name), own.join(QLatin1Char(' ')));
        const QString first = QLatin1String(a.firstWords);
        // Without firstWords no branch is written, so the script offers nothing for that action's
        // first word.
        if (first.isEmpty()) continue;
        firstCases += QStringLiteral("        %1)\n            %2\n            ;;\n")
                          .arg(QLatin1String(a.name),
                              first == QLatin1String("FILE")
                                  ? QStringLiteral("compopt -o filenames 2>/dev/null\n"
                                                   "            COMPREPLY=($(compgen -f -- \"$cur\"))")
                                  : QStringLiteral("COMPREPLY=($(compgen -W '%1' -- \"$cur\"))").arg(first));
    }
    // The script walks the words before the cursor, skipping options and the value after --device;
    // the first remaining word is the action and later ones are counted, so once one word follows
    // the action it falls back to completing file names.
    return QStringLiteral(
               "# bash completion for burnix-cli, written by burnix-cli --completion from its table of\n"
               "# actions.\n\n"
               "_burnix_cli()\n"
               "{\n"
               "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
               "    COMPREPLY=()\n"
               "    [[ $prev == --device ]] && return\n"
               "    local i action=\"\" words=0\n"
               "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
               "        case ${COMP_WORDS[i]} in\n"
               "            --device) ((i++)) ;;\n"
               "            -*) ;;\n"
               "            *)\n"
               "                if [[ -z $action ]]; then action=${COMP_WORDS[i]}; else ((words++)); fi\n"
               "                ;;\n"
               "        esac\n"
               "    done\n"
               "    if [[ $cur == -* ]]; then\n"
               "        local own='%1'\n"
               "        case $action in\n")
               .arg(allOwn.join(QLatin1Char(' '))) +
        optionCases +
        QStringLiteral("        esac\n"
                       "        COMPREPLY=($(compgen -W '--json -q --quiet -v --verbose -h --help -V "
                       "--version '\"$own\" -- \"$cur\"))\n"
                       "        return\n"
                       "    fi\n"
                       "    if [[ -z $action ]]; then\n"
                       "        COMPREPLY=($(compgen -W '%1' -- \"$cur\"))\n"
                       "        return\n"
                       "    fi\n"
                       "    if ((words > 0)); then\n"
                       "        compopt -o filenames 2>/dev/null\n"
                       "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                       "        return\n"
                       "    fi\n"
                       "    case $action in\n")
            .arg(names.join(QLatin1Char(' '))) +
        firstCases +
        QStringLiteral("    esac\n"
                       "}\n"
                       "complete -F _burnix_cli burnix-cli\n");
}
