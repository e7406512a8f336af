#pragma once
// The actions of ktzrpn-cli, one row each. To add an action: write its function (it gets the
// parsed options, the action's words after its name and the output) and add a row to the
// table in cli_actions.cpp. The action prints its results and failures through `out` only
// (cli_output.h): that keeps the JSON contract and -q/-v the same for every action.
#include "cli/cli_options.h"
#include "common/atomic_file.h"
#include "common/cli_output.h"

#include <QStringList>

class DatabaseConnection;

#include <vector>

struct CliAction {
    const char *name;
    const char *usage;  // words after the name, then a tab and what it does
    int (*run)(const CliOptions &o, const QStringList &words, const CliOutput &out);
    bool needsLink;  // --tcp or --serial must be given
    // The action's own options, space-separated, "--name=" when it takes a value; the action
    // gets them among its words ("--name value") after the others. What follows "=" is what
    // the shell completes for the value: FILE, DIR or choices "a|b|c".
    const char *options;
    // What the shell completes for the first word: choices "a b c", FILE, or COMMAND (the
    // identifiers of the command table); empty: nothing.
    const char *firstWords;
};

const std::vector<CliAction> &cliActions();
const CliAction *findCliAction(const QString &name);

// One of an action's own options: its name without "--", whether it takes a value and what the
// shell completes for it.
struct CliOwnOption {
    QString name;
    bool valued;
    QString values;
};
QList<CliOwnOption> ownOptionsOf(const CliAction &a);

// The actions of this folder.
int runCmdAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
int runReadAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
int runWriteAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
int runImportEventCodesAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
// db_copy_action.cpp
int runDbAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
int runDbPruneAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
// export_action.cpp
int runExportAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
// The working database in --data-dir (or the program's folder), never made when absent; 0, or
// the failure reported and its status.
int openExistingWorkingDatabase(const CliOptions &o, DatabaseConnection &db, const CliOutput &out);
// The database at `url` (empty: the file in `dir`) to read from: an SQLite file that is not
// there is refused, never made (a mistyped path must not read as an empty database).
int openExistingDatabase(
    const QString &dir, const QString &url, DatabaseConnection &db, const CliOutput &out);
// The files no output of an action may write over: the working database of --data-dir and the
// SQLite file of --database, opened or not.
ProtectedFiles workingDatabaseFiles(const CliOptions &o);
int runConfigAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
int runJournalDownloadAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
int runOscillogramsAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
int runWatchAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
int runSurveyCliAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
// datafile_action.cpp
int runDataFileAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
// collect_action.cpp
int runCollectAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
// service_actions.cpp
int runClockAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
int runHashCodeAction(const CliOptions &o, const QStringList &words, const CliOutput &out);
