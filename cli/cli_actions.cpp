#include "cli/cli_actions.h"

const std::vector<CliAction> &cliActions()
{
    static const std::vector<CliAction> actions = {
        {"cmd",
            "TYPE [V1 ...]\tone command of the command table, by number (400) or identifier\n"
            "\t(any case); write commands take their register values",
            runCmdAction, true, ""},
        {"read", "START COUNT\tregister-group read, function 3 (COUNT 1..125)", runReadAction, true, ""},
        {"write", "START V1 [V2 ...]\tregister-group write, function 16 (1..123 values)", runWriteAction,
            true, ""},
        {"import-event-codes", "FILE\tfill the event texts (ktzvkeventcodes) of the working database",
            runImportEventCodesAction, false, ""},
        {"export",
            "KIND FILE|- [--from DATE] [--to DATE] [--format csv|txt|jsonl] [--serial S]\tone stored\n"
            "\tjournal (measurements, events or switches) of the working database in --data-dir, newest\n"
            "\tfirst: CSV when FILE holds \".csv\", text otherwise, or JSON lines; - writes to standard\n"
            "\toutput (CSV unless --format); DATE YYYY-MM-DD[THH:MM:SS.mmm]; --serial the device's\n"
            "\tserial number, needed when the database holds several devices",
            runExportAction, false, "--from --to --format --serial"},
        {"datafile",
            "save FILE.arp [--device-serial S] | check FILE.arp\tsave: the data file of one device\n"
            "\t(S, or the only one) from the working database in --data-dir, made\n"
            "\tunder a temporary name and moved over FILE; check: the checks the\n"
            "\tworkstation runs before it loads a file (exit status 1: not a data file)",
            runDataFileAction, false, "--device-serial"},
        {"config",
            "read | write FILE.json | save FILE.txt | load FILE.txt [--force]\tthe device and control\n"
            "\tconfiguration (read: also the firmware name); write checks each block by reading it\n"
            "\tback, a field left out keeps the device's value; save and load the configuration\n"
            "\tfile; a file of another serial number is written only with --force",
            runConfigAction, true, "--force"},
        {"download",
            "KIND [--progress] [--batch N]\tone journal (measurements, events or switches) into the\n"
            "\tworking database in --data-dir; --progress shows the reading and\n"
            "\tthe storing, --batch N rows per transaction",
            runJournalDownloadAction, true, "--progress --batch"},
        {"oscillograms",
            "list | download N | copy | export N|all DIR [--format comtrade|csv]\tthe device's\n"
            "\toscillograms (newest first); one downloaded into the working database; all not yet\n"
            "\tstored copied there; stored ones (by their number in the database) written to DIR\n"
            "\t(--station NAME, --device-serial S instead of asking the device)",
            runOscillogramsAction, false, "--format --station --device-serial"},
        {"watch",
            "[--interval S] [--count N]\tlive values and alarms, one line (with --json one object) per\n"
            "\tpoll, until Ctrl-C or N polls",
            runWatchAction, true, "--interval --count"},
        {"clock",
            "get|sync|set D T\tthe device clock: read it, set it to this computer's time, or set it\n"
            "\tto D T (DD.MM.YYYY H:MM[:SS]; second 0 unless given)",
            runClockAction, true, ""},
        {"survey",
            "(--serial PATH | --tcp-prefix A.B.C. [--port N] [--skip LIST])\tthe controllers on the serial\n"
            "\tline (addresses 1..247) or at A.B.C.1..254 (port 512 unless given, LIST of last bytes\n"
            "\tto skip); --timeout the wait for each reply. Exit status 1 when none was found",
            runSurveyCliAction, false, "--tcp-prefix --port --skip"},
        {"collect",
            "--fleet FILE (--once | --interval S) [--jobs N]\tevery controller of the fleet\n"
            "\tfile: new journal records into the working database, alarms,\n"
            "\tclock drift (set when the file asks); one line per controller;\n"
            "\t--jobs N links at once. Exit status with --once: 0 all collected,\n"
            "\t1 some failed, 2 bad arguments or fleet file",
            runCollectAction, false, "--fleet --once --interval --jobs"},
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
