/*
 * Holds the command line's actions as one table, built once, which the help pages, the bash
 * completion and the argument parser all read, so a row added here reaches all three.
 * findCliAction looks a row up by name, and ownOptionsOf turns a row's space-separated options
 * text into entries with a name, a valued flag and a completion hint. A row's usage is the
 * action's words, a tab, then its text; each further line starts with a tab, and the help page
 * drops that tab and anything before it.
 */
#include "cli/cli_actions.h"

const std::vector<CliAction> &cliActions()
{
    // A function-local static, built on the first call; every later call returns the same vector,
    // so the pointers findCliAction hands out stay valid for the rest of the program. A row reads:
    // name, usage, run function, needsLink, own options, first-word completion. The row order is
    // the order of the help listing and of the completed action names. A first usage line that
    // ends in a tab, as in db, export or config, gives no text there, so the action's text begins
    // with the next line.
    static const std::vector<CliAction> actions = {
        {"cmd",
            "TYPE [V1 ...] | --list\tone command of the command table, by number (400) or identifier\n"
            "\t(any case); write commands take their register values; --list: the table\n"
            "\t(identifier, number, first register, registers)",
            runCmdAction, false, "--list", "COMMAND"},
        {"read", "START COUNT\tregister-group read, function 3 (COUNT 1..125)", runReadAction, true, "", ""},
        {"write", "START V1 [V2 ...]\tregister-group write, function 16 (1..123 values)", runWriteAction,
            true, "", ""},
        {"import-event-codes", "FILE|-\tfill the event texts (ktzvkeventcodes) of the working database",
            runImportEventCodesAction, false, "", "FILE"},
        {"db",
            "copy --from URL --to URL [--progress] | prune --journal KIND --before DATE\t\n"
            "\tcopy: every table of one working database into another (sqlite:PATH\n"
            "\tor postgresql://...), each record once: it can be run again; prune:\n"
            "\tthe stored records of KIND older than DATE deleted in batches\n"
            "\t(--batch N, 5000), counted per table (--serial-number S: one device);\n"
            "\ton a server a table whose controller a collector reads is left alone",
            runDbAction, false,
            "--from= --to= --progress --journal=measurements|events|switches|oscillograms --before= "
            "--serial-number= --batch=",
            "copy prune"},
        {"export",
            "KIND FILE|- [--from DATE] [--to DATE] [--format csv|txt|jsonl] [--serial-number S]\t\n"
            "\tone stored journal (measurements, events or switches) of the working\n"
            "\tdatabase in --data-dir, newest first: CSV when FILE holds \".csv\",\n"
            "\ttext otherwise, or JSON lines; - writes to standard output (CSV\n"
            "\tunless --format); DATE YYYY-MM-DD[THH:MM:SS.mmm]; --serial-number S\n"
            "\tthe device, needed when the database holds several devices",
            runExportAction, false,
            "--from= --to= --format=csv|txt|jsonl --serial-number=", "measurements events switches"},
        {"datafile",
            "save FILE.arp [--serial-number S] | check FILE.arp\t\n"
            "\tsave: the data file of one device (S, or the only one) from the\n"
            "\tworking database in --data-dir, made under a temporary name and\n"
            "\tmoved over FILE; with --tcp or --serial the device's configuration,\n"
            "\tjournals and oscillograms are read into the database first (a\n"
            "\tfailure names its step and writes no file), without them the\n"
            "\tdatabase must hold the device's configuration; check: the checks the\n"
            "\tworkstation runs before it loads a file (exit status 2: not a data file).\n"
            "\tA data file is a database: not - (standard input or output)",
            runDataFileAction, false, "--serial-number=", "save check"},
        {"config",
            "read | write FILE.json|- | save FILE.txt|- | load FILE.txt|- [--force]\t\n"
            "\tthe device and control configuration (read: also the firmware name);\n"
            "\twrite checks each block by reading it back, a field left out keeps\n"
            "\tthe device's value; save and load the configuration file (save -:\n"
            "\tto standard output, not with --json); values are checked as the\n"
            "\twindow's editor checks them (address 1..247, a speed of its list)\n"
            "\tbefore anything is sent; a file of another serial number is written\n"
            "\tonly with --force",
            runConfigAction, true, "--force", "read write save load"},
        {"download",
            "KIND [--progress] [--batch N]\tone journal (measurements, events or switches) into the\n"
            "\tworking database in --data-dir; --progress shows the reading and\n"
            "\tthe storing, --batch N rows per transaction",
            runJournalDownloadAction, true, "--progress --batch=", "measurements events switches"},
        {"oscillograms",
            "list | download N | copy | export N|all DIR [--format comtrade|csv]\t\n"
            "\tthe device's oscillograms (newest first); one downloaded into the\n"
            "\tworking database; all not yet stored copied there; stored ones (by\n"
            "\ttheir number in the database) written to DIR (--station NAME;\n"
            "\t--serial-number S the device, else the one the link answers on, else\n"
            "\tthe only one of the database)",
            runOscillogramsAction, false,
            "--format=comtrade|csv --station= --serial-number=", "list download copy export"},
        {"watch",
            "[--interval S] [--count N] [--mqtt URL [--station NAME]]\t\n"
            "\tlive values and alarms, one line (with --json one object) per\n"
            "\tpoll, until Ctrl-C or N polls; --mqtt mqtt[s]://[USER@]HOST:PORT[/PREFIX]\n"
            "\talso publishes each poll (password: KTZRPN_MQTT_PASSWORD or\n"
            "\tKTZRPN_MQTT_PASSWORD_FILE; KTZRPN_MQTT_CA_FILE for mqtts)",
            runWatchAction, true, "--interval= --count= --mqtt= --station=", ""},
        {"clock",
            "get|sync|set D T\tthe device clock: read it, set it to this computer's time, or set it\n"
            "\tto D T (DD.MM.YYYY H:MM[:SS]; second 0 unless given)",
            runClockAction, true, "", "get sync set"},
        {"survey",
            "(--serial PATH | --tcp-prefix A.B.C. [--port N] [--skip LIST])\t\n"
            "\tthe controllers on the serial line (addresses 1..247) or at\n"
            "\tA.B.C.1..254 (port 512 unless given, LIST of last bytes to skip);\n"
            "\t--timeout the wait for each reply; none answering is an empty list",
            runSurveyCliAction, false, "--tcp-prefix= --port= --skip=", ""},
        {"collect",
            "--fleet FILE|- (--once | --interval S) [--jobs N] [--metrics FILE] [--collector NAME] | "
            "--status\t\n"
            "\tevery controller of the fleet file: new journal records into the\n"
            "\tworking database, alarms, clock drift (set when the file asks); one\n"
            "\tline per controller and a summary; --jobs N links at once; the\n"
            "\tfleet file's \"mqtt\" publishes to a broker; --metrics FILE: a\n"
            "\tPrometheus text file after each cycle. Exit status with --once: 0\n"
            "\tall collected, 1 some failed, 2 bad arguments or fleet file. On a\n"
            "\tserver several collectors share the fleet, each controller read by\n"
            "\tone of them per cycle (--collector: the name the others see);\n"
            "\t--status: who read each controller last, when, how",
            runCollectAction, false,
            "--fleet=FILE --once --interval= --jobs= --metrics=FILE --collector= --status", ""},
        {"hash-code",
            "[KIND]\tthe settings line of a hashed access code read from standard input;\n"
            "\tKIND service (default) or config-file",
            runHashCodeAction, false, "", "service config-file"},
    };
    // Returned by reference, so callers walk the one static vector in place.
    return actions;
}

const CliAction *findCliAction(const QString &name)
{
    // A linear scan in table order, compared without case, so "Read" or "READ" finds the read row;
    // the first match wins and the result points into the static table.
    for (const CliAction &a : cliActions())
        if (name.compare(QLatin1String(a.name), Qt::CaseInsensitive) == 0) return &a;
    // An unknown or empty name gives nullptr; parseCliArguments then treats any own option given
    // as belonging to no action.
    return nullptr;
}

QList<CliOwnOption> ownOptionsOf(const CliAction &a)
{
    QList<CliOwnOption> list;
    // Split on single spaces with empty pieces dropped, so doubled spaces do no harm and an empty
    // options text yields an empty list.
    for (const QString &w : QString::fromLatin1(a.options).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The first "=" separates the option from its completion hint; a word with none is a plain
        // flag.
        const qsizetype eq = w.indexOf(QLatin1Char('='));
        // mid(2) drops the leading "--". Worked: "--format=csv|txt|jsonl" has eq 8, so the name is
        // mid(2, 6) = "format", valued, hint "csv|txt|jsonl"; "--from=" gives "from", valued,
        // empty hint; "--progress" has eq -1, so mid(2, -1) keeps the rest: "progress", not
        // valued, no hint.
        list.append({w.mid(2, eq < 0 ? -1 : eq - 2), eq >= 0, eq < 0 ? QString() : w.mid(eq + 1)});
    }
    // The options come back in the order the row lists them, the order in which help prints them
    // and parseCliArguments appends them to the action's words.
    return list;
}
