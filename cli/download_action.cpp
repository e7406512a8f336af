// download: one journal of the controller into the working database (journals/download_run.h),
// with this program's words, progress and output; the progress and the stop's words also for
// datafile save.
#include "cli/cli_download.h"

#include "cli/cli_actions.h"
#include "cli/cli_session.h"
#include "modbus/request_engine.h"

#include <QDir>
#include <QJsonObject>

namespace {

// Each line is flushed at once, so progress shows up promptly even when the stream is not a
// terminal.
void say(std::FILE *f, const QString &line)
{
    std::fprintf(f, "%s\n", line.toUtf8().constData());
    std::fflush(f);
}

// Progress on the command line: a bar redrawn in place on a terminal, otherwise one line per
// percent read and one per storing batch.
class CliProgress : public JournalProgress
{
public:
    // out receives the bar or the lines. terminal chooses between redrawing one line in place and
    // printing whole lines.
    CliProgress(std::FILE *out, bool terminal) : out_(out), terminal_(terminal) { }
    // Ends a bar still on screen with a newline, so later output starts on a fresh line.
    ~CliProgress() override { endBar(); }

    // Reading progress. A zero or negative total is ignored, which also keeps show from dividing
    // by zero.
    void setBar(int done, int total) override
    {
        if (total <= 0) return;
        if (storing_) return;  // the storing batches report themselves
        show(QStringLiteral("read"), done, total);
    }
    // Storing batches always report, including when reading is not marked as storing.
    void stored(int processed, int total) override { show(QStringLiteral("stored"), processed, total); }
    // Closes the reading bar and resets the percent filter, so storing progress starts on its own
    // line and is not filtered by the last read percent.
    void storingStarted() override
    {
        endBar();
        storing_ = true;
        lastPercent_ = -1;
    }
    // Closes the storing bar so that reading progress, if it resumes, draws a new one.
    void storingFinished() override
    {
        endBar();
        storing_ = false;
    }

private:
    // Shows one progress step. Off a terminal, read lines are dropped while the whole percent is
    // unchanged, except the final one where done equals total; stored lines always print.
    void show(const QString &what, int done, int total)
    {
        // Widened to 64 bits so done*100 cannot overflow; done 3 of total 7 gives 42.
        const int percent = int(qint64(done) * 100 / total);
        if (!terminal_) {
            if (what == QLatin1String("read") && percent == lastPercent_ && done != total) return;
            lastPercent_ = percent;
            say(out_, QStringLiteral("%1 %2 of %3").arg(what).arg(done).arg(total));
            return;
        }
        // A 40-character bar: 42 percent fills 42*40/100 = 16 characters with '#' and 24 with '.'.
        const int width = 40, filled = percent * width / 100;
        const QString bar = QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('.'));
        // The carriage return moves back to the line's start, so each call redraws over the
        // previous bar.
        std::fprintf(
            out_, "\r%-6s [%s] %3d%% %d/%d", qPrintable(what), qPrintable(bar), percent, done, total);
        std::fflush(out_);
        barShown_ = true;
    }
    void endBar()
    {
        if (!barShown_) return;
        std::fputc('\n', out_);
        std::fflush(out_);
        barShown_ = false;
    }

    std::FILE *out_;
    bool terminal_;
    // Set between storingStarted and storingFinished, while reading progress is suppressed.
    bool storing_ = false;
    // Whether a bar line is open without its newline yet, so endBar writes the newline at most
    // once.
    bool barShown_ = false;
    // The last percent printed off a terminal; -1 means none yet.
    int lastPercent_ = -1;
};

// How the reading stopped, in the device's own terms where it gave them.
DownloadStop readingStop(const JournalDownloadResult &res)
{
    // Every message ends by saying that the records read so far are stored.
    const QString stored = QStringLiteral("; the records read are stored");
    if (res.otherMaster) return {CliError::kOtherMaster, QLatin1String(kOtherMasterWords) + stored};
    switch (res.stopFailure) {
    case RequestFailure::Exception: {
        // The device's own words, quoted once, after the code.
        QString words = exceptionCodeText(res.exceptionCode).trimmed();
        // Keeps the words after the first ": ". When there is none, indexOf gives -1 and +1 gives
        // 0, so the whole text is kept; a text like "X: some words." becomes "some words".
        words = words.mid(words.indexOf(QStringLiteral(": ")) + 1).trimmed();
        if (words.endsWith(QLatin1Char('.'))) words.chop(1);
        return {CliError::kException,
            QStringLiteral("the device stopped the download with exception code %1").arg(res.exceptionCode) +
                (words.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(words)) + stored};
    }
    case RequestFailure::Rejected:
        return {CliError::kRejected,
            QStringLiteral("the device's reply was rejected: ") + res.rejectReason + stored};
    case RequestFailure::NotConnected:
    case RequestFailure::Closed:
        return {CliError::kClosed, QStringLiteral("the connection was closed") + stored};
    case RequestFailure::Interrupted:
        return {CliError::kInterrupted, QStringLiteral("interrupted") + stored};
    // Any other failure is reported as the device no longer answering.
    default:
        return {CliError::kNoReply, QStringLiteral("the device stopped answering") + stored};
    }
}

// The words after "download"; the reason they are bad, or empty. An absent --data-dir takes
// $ORB_KTZRPN_HOME, else `defaultDir`.
QString parseDownloadWords(
    const QStringList &words, const QString &defaultDir, DownloadRunOptions &o, bool *progress)
{
    if (words.isEmpty()) return QStringLiteral("download takes measurements, events or switches");
    const auto kind = journalFromName(words.first());
    if (!kind) return QStringLiteral("unknown journal ") + words.first();
    o.kind = *kind;
    // Cleared so that only a --data-dir found in these words counts; the fallbacks are applied
    // after the loop.
    o.dataDir.clear();
    for (int i = 1; i < words.size(); ++i) {
        const QString &w = words[i];
        if (w == QLatin1String("--progress")) {
            *progress = true;
        } else if (w == QLatin1String("--data-dir")) {
            // An empty directory name is refused as well as a missing one.
            if (i + 1 >= words.size() || words[i + 1].isEmpty())
                return QStringLiteral("--data-dir needs a directory");
            o.dataDir = words[++i];
        } else if (w == QLatin1String("--batch")) {
            bool ok = false;
            // Without a following word, ok stays false and the range message is returned.
            const int n = i + 1 < words.size() ? words[i + 1].toInt(&ok) : 0;
            if (!ok || n < 1 || n > 100000) return QStringLiteral("--batch is 1..100000");
            o.batchSize = n;
            ++i;
        } else {
            return QStringLiteral("download: unexpected ") + w;
        }
    }
    // Order of choice: --data-dir from the words, then the environment variable, then defaultDir.
    // The directory must exist, and it is not created here.
    if (o.dataDir.isEmpty()) o.dataDir = qEnvironmentVariable("ORB_KTZRPN_HOME");
    if (o.dataDir.isEmpty()) o.dataDir = defaultDir;
    if (!QDir(o.dataDir).exists()) return QStringLiteral("no directory ") + o.dataDir;
    return QString();
}

}  // namespace

// Progress goes to the error stream, so result output is not mixed with it. It is shown unless
// quiet, when asked or when that stream is a terminal.
CliJournalProgress::CliJournalProgress(const CliOutput &out, bool asked)
    : bar_(std::make_unique<CliProgress>(out.errStream(), out.progressOnTerminal())),
      quiet_(std::make_unique<JournalProgress>()),
      shown_(!out.quiet() && (asked || out.progressOnTerminal()))
{ }

CliJournalProgress::~CliJournalProgress() = default;

JournalProgress &CliJournalProgress::progress()
{
    // When not shown, the progress calls go to a JournalProgress of the base type.
    return shown_ ? static_cast<JournalProgress &>(*bar_) : *quiet_;
}

// The callback keeps a reference to out, so out must outlive any download that may call it.
std::function<void()> abandonedDownload(const CliOutput &out)
{
    return [&out] {
        out.fail(CliError::kInterrupted,
            QStringLiteral("interrupted; the database did not finish in time, its last batch is not stored"),
            1);
    };
}

// Sums up why a download is incomplete. The kind starts as kIncomplete, and each later condition
// overrides it, so a database error outranks an interrupted store and both outrank a reading stop.
DownloadStop downloadStop(const JournalDownloadResult &res)
{
    DownloadStop stop {CliError::kIncomplete, QString()};
    QStringList why;
    if (!res.started) {
        stop.kind = CliError::kBusy;
        why << QStringLiteral("the link is busy");
    } else if (!res.counterRead) {
        stop = readingStop(res);
        why << QStringLiteral("the journal count could not be read: ") + stop.message;
    } else if (res.readingInterrupted) {
        stop = readingStop(res);
        why << stop.message;
    }
    // Checked in addition to the reading state: a closed connection plus a store error gives
    // kDatabase with "the connection was closed; the records read are stored; database: ...".
    if (res.store.cancelled) {
        stop.kind = CliError::kInterrupted;
        why << QStringLiteral("storing interrupted");
    }
    if (!res.store.ok()) {
        stop.kind = CliError::kDatabase;
        why << QStringLiteral("database: ") + res.store.error;
    }
    // All the reasons found, in order, joined into one message.
    stop.message = why.join(QStringLiteral("; "));
    return stop;
}

int runJournalDownloadAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    DownloadRunOptions d;
    bool progress = false;
    // The journal's name comes first: without it the folder is no word to report.
    const QStringList dataDir = o.dataDirGiven && !words.isEmpty()
        ? QStringList {QStringLiteral("--data-dir"), o.dataDir}
        : QStringList();
    // The global --data-dir is appended after the journal's own words, so it is parsed last and
    // replaces one given among them.
    if (const QString why = parseDownloadWords(words + dataDir, o.dataDir, d, &progress); !why.isEmpty())
        return out.usage(why);
    d.database = o.database;
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    CliJournalProgress bar(out, progress);
    const DownloadRun run =
        runJournalDownload(d, session.engine(), o.linkAddress(), bar.progress(), abandonedDownload(out));
    // Failures before any journal reading end the run without counts.
    if (run.setup == DownloadRun::Setup::NoIdentity)
        return out.fail(CliError::kNoReply, QStringLiteral("no identity from the device"), 1);
    if (run.setup == DownloadRun::Setup::Database) return out.fail(CliError::kDatabase, run.error, 1);

    const JournalDownloadResult &res = run.result;
    const QJsonObject counts {{QStringLiteral("journal"), journalName(d.kind)},
        {QStringLiteral("serial_number"), double(run.serial)}, {QStringLiteral("on_device"), res.deviceCount},
        {QStringLiteral("read"), res.read}, {QStringLiteral("flash_errors"), res.flashErrors},
        {QStringLiteral("stored"), res.store.stored}, {QStringLiteral("already"), res.store.duplicates},
        {QStringLiteral("table"), run.table}};
    const QString summary = QStringLiteral(
        "%1 of device %2: %3 on the device, %4 read, %5 FLASH errors, %6 stored, %7 already in %8")
                                .arg(journalName(d.kind))
                                .arg(run.serial)
                                .arg(res.deviceCount)
                                .arg(res.read)
                                .arg(res.flashErrors)
                                .arg(res.store.stored)
                                .arg(res.store.duplicates)
                                .arg(run.table);
    // A complete run prints the summary. Otherwise the same counts and text go out as a failed
    // summary with the stop's kind and reason, plus the exception code when the device sent one.
    if (res.complete()) return out.summary(counts, summary);
    const DownloadStop stop = downloadStop(res);
    QJsonObject fields = counts;
    if (res.stopFailure == RequestFailure::Exception)
        fields.insert(QStringLiteral("exception_code"), res.exceptionCode);
    return out.failedSummary(stop.kind, stop.message, fields, summary);
}
