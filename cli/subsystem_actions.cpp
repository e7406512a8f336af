// config, download, watch and survey: the actions of the configuration, journal and live-data
// folders on this program's link, options and output.
#include "cli/cli_actions.h"
#include "cli/cli_session.h"
#include "cli/serial_link_open.h"
#include "config/config_cli.h"
#include "devices/survey_action.h"
#include "journals/download_action.h"
#include "livedata/watch_action.h"

#include <QCoreApplication>

#include <cstdio>

int runConfigAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    if (const QString why = configActionWordsError(words); !why.isEmpty()) return out.usage(why);
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    ConfigCliReport report;
    report.fail = [&out](const QString &kind, const QString &message, int status) {
        return out.fail(kind, message, status);
    };
    report.requestFailed = [&session, &out](const QString &what) {
        out.note(QStringLiteral("ktzrpn-cli: ") + what);
        return session.failure(out);
    };
    return runConfigCommand(words, out, session.engine(), o.address, o.unit, report);
}

int runJournalDownloadAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    DownloadActionOptions d;
    // The journal's name comes first: without it the folder is no word to report.
    const QStringList dataDir = o.dataDir.isEmpty() || words.isEmpty()
        ? QStringList()
        : QStringList {QStringLiteral("--data-dir"), o.dataDir};
    if (const QString why = parseDownloadAction(words + dataDir, QCoreApplication::applicationDirPath(), d);
        !why.isEmpty())
        return out.usage(why);
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    return runDownloadAction(d, session.engine(), o.address, out);
}

int runWatchAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    WatchOptions w;
    if (const QString why = parseWatchArguments(words, &w); !why.isEmpty()) return out.usage(why);
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    WatchLink link;
    link.engine = &session.engine();
    link.address = o.address;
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
