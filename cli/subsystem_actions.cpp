// download, watch and survey: the actions of the journal, live-data and device folders on this
// program's link, options and output.
#include "cli/cli_actions.h"
#include "cli/cli_session.h"
#include "cli/serial_link_open.h"
#include "devices/survey_action.h"
#include "journals/download_action.h"
#include "livedata/watch_action.h"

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

int runWatchAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    WatchOptions w;
    if (const QString why = parseWatchArguments(words, &w); !why.isEmpty()) return out.usage(why);
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    WatchLink link;
    link.engine = &session.engine();
    link.address = o.linkAddress();
    link.host = o.host;
    link.port = o.port;
    link.connectTimeoutMs = o.timeout;
    return runWatch(link, w, out);
}

int runSurveyCliAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    SurveyActionOptions s;
    if (const QString why = parseSurveyWords(words, s); !why.isEmpty()) return out.usage(why);
    if (!o.host.isEmpty())
        return out.usage(QStringLiteral("survey takes --serial or --tcp-prefix, not --tcp"));
    s.serialPath = o.serialPath;
    s.baud = o.baud;
    if (o.timeoutGiven) s.timeoutMs = o.timeout;
    return runSurveyAction(
        s,
        [&o](const QString &path, int baud, RequestEngine &engine, QString *error) {
            return openCliSerialLink(path, baud, o.parity, engine, error);
        },
        out);
}
