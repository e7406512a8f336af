#include "cli/cli_actions.h"

const std::vector<CliAction> &cliActions()
{
    static const std::vector<CliAction> actions = {
        {"cmd",
            "TYPE [V1 ...]\tone command of the command table, by number (400) or identifier\n"
            "\t(any case); write commands take their register values",
            runCmdAction, true},
        {"read", "START COUNT\tregister-group read, function 3 (COUNT 1..125)", runReadAction, true},
        {"write", "START V1 [V2 ...]\tregister-group write, function 16 (1..123 values)", runWriteAction,
            true},
        {"import-event-codes", "FILE\tfill the event texts (ktzvkeventcodes) of the working database",
            runImportEventCodesAction, false},
    };
    return actions;
}

const CliAction *findCliAction(const QString &name)
{
    for (const CliAction &a : cliActions())
        if (name.compare(QLatin1String(a.name), Qt::CaseInsensitive) == 0) return &a;
    return nullptr;
}
