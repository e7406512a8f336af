#include "cli/cli_actions.h"

const std::vector<CliAction> &cliActions()
{
    static const std::vector<CliAction> actions = {
        {"cmd",
            "TYPE [V1 ...] | --list\tone command of the command table, by number (400) or identifier\n"
            "\t(any case); write commands take their register values; --list: the table\n"
            "\t(identifier, number, first register, registers)",
            runCmdAction, false, "--list"},
        {"read", "START COUNT\tregister-group read, function 3 (COUNT 1..125)", runReadAction, true, ""},
        {"write", "START V1 [V2 ...]\tregister-group write, function 16 (1..123 values)", runWriteAction,
            true, ""},
        {"import-event-codes", "FILE|-\tfill the event texts (ktzvkeventcodes) of the working database",
            runImportEventCodesAction, false, ""},
        {"config",
            "read | write FILE.json|- | save FILE.txt | load FILE.txt|- [--force]\tthe device and\n"
            "\tcontrol configuration (read: also the firmware name); write checks each block by\n"
            "\treading it back, a field left out keeps the device's value; save and load the\n"
            "\tconfiguration file; a file of another serial number is written only with --force",
            runConfigAction, true, "--force"},
        {"download",
            "KIND [--progress] [--batch N]\tone journal (measurements, events or switches) into the\n"
            "\tworking database in --data-dir; --progress shows the reading and\n"
            "\tthe storing, --batch N rows per transaction",
            runJournalDownloadAction, true, "--progress --batch="},
        {"watch",
            "[--interval S] [--count N]\tlive values and alarms, one line (with --json one object) per\n"
            "\tpoll, until Ctrl-C or N polls",
            runWatchAction, true, "--interval= --count="},
        {"clock",
            "get|sync|set D T\tthe device clock: read it, set it to this computer's time, or set it\n"
            "\tto D T (DD.MM.YYYY H:MM[:SS]; second 0 unless given)",
            runClockAction, true, ""},
        {"survey",
            "(--serial PATH | --tcp-prefix A.B.C. [--port N] [--skip LIST])\tthe controllers on the serial\n"
            "\tline (addresses 1..247) or at A.B.C.1..254 (port 512 unless given, LIST of last bytes\n"
            "\tto skip); --timeout the wait for each reply. Exit status 1 when none was found",
            runSurveyCliAction, false, "--tcp-prefix= --port= --skip="},
        {"hash-code",
            "[KIND]\tthe settings line of a hashed access code read from standard input;\n"
            "\tKIND service (default) or config-file",
            runHashCodeAction, false, ""},
    };
    return actions;
}

const CliAction *findCliAction(const QString &name)
{
    for (const CliAction &a : cliActions())
        if (name.compare(QLatin1String(a.name), Qt::CaseInsensitive) == 0) return &a;
    return nullptr;
}
