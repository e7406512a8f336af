// download: the action of the journal folder on this program's link, options and output.
#include "cli/cli_actions.h"
#include "cli/cli_session.h"
#include "journals/download_action.h"

int runJournalDownloadAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    DownloadActionOptions d;
    // The journal's name comes first: without it the folder is no word to report.
    const QStringList dataDir = o.dataDirGiven && !words.isEmpty()
        ? QStringList {QStringLiteral("--data-dir"), o.dataDir}
        : QStringList();
    if (const QString why = parseDownloadAction(words + dataDir, o.dataDir, d); !why.isEmpty())
        return out.usage(why);
    d.database = o.database;
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    return runDownloadAction(d, session.engine(), o.linkAddress(), out);
}
