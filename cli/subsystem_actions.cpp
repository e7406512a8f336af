// download, watch and survey: the actions of the journal, live-data and device folders on this
// program's link, options and output.
#include "cli/cli_actions.h"
#include "cli/cli_session.h"
#include "cli/serial_link_open.h"
#include "devices/survey_action.h"
#include "journals/download_action.h"
#include "livedata/watch_action.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

namespace {
int usage(const CliOutput &out, const QString &why)
{
    return out.fail(QStringLiteral("usage"), why, 2);
}
}  // namespace

int runJournalDownloadAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    DownloadActionOptions d;
    const QStringList dataDir =
        o.dataDirGiven ? QStringList {QStringLiteral("--data-dir"), o.dataDir} : QStringList();
    if (const QString why = parseDownloadAction(words + dataDir, o.dataDir, d); !why.isEmpty())
        return usage(out, why);
    d.json = o.json;
    d.database = o.database;
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    return runDownloadAction(d, session.engine(), o.address, stdout, stderr, isatty(fileno(stdout)),
        [&out](const QString &kind, const QString &message, int status) {
            return out.fail(kind, message, status);
        });
}

int runWatchAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    WatchOptions w;
    if (const QString why = parseWatchArguments(words, &w); !why.isEmpty()) return usage(out, why);
    w.json = w.json || o.json;
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    WatchLink link;
    link.engine = &session.engine();
    link.address = o.address;
    link.host = o.host;
    link.port = o.port;
    link.connectTimeoutMs = o.timeout;
    return runWatch(link, w, stdout, stderr);
}

int runSurveyCliAction(const CliOptions &o, const QStringList &words, const CliOutput &)
{
    QStringList args {QCoreApplication::applicationFilePath(), QStringLiteral("survey")};
    args += words;
    if (!o.serialPath.isEmpty())
        args << QStringLiteral("--serial") << o.serialPath << QStringLiteral("--baud")
             << QString::number(o.baud);
    if (o.timeoutGiven) args << QStringLiteral("--timeout") << QString::number(o.timeout);
    if (o.json) args << QStringLiteral("--json");
    return runSurveyAction(args, [](const QString &path, int baud, RequestEngine &engine, QString *error) {
        return openCliSerialLink(path, baud, 'N', engine, error);
    });
}
