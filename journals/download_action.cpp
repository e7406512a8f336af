/*
 * Runs the command-line journal download. parseDownloadAction fills the options. runDownloadAction
 * reads the device's identity for its serial number and table, then downloads through
 * JournalDownload via downloadJournalInto, which ties Ctrl-C to the engine's break and picks
 * CliProgress or a silent JournalProgress. The counts are printed as the result, or as a failure
 * whose kind and words downloadStop derives, with readingStop supplying the reading's own failure.
 */
#include "journals/download_action.h"

#include "common/cli_output.h"

#include "common/byte_order.h"
#include "common/signal_stop.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "database/server_watch.h"
#include "devicedata/decoders.h"
#include "devicedata/records.h"
#include "journals/journal_download.h"
#include "journals/journal_progress.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/request_engine.h"

#include <QDir>
#include <QJsonObject>

namespace {

// Flushes after every line so that progress reaches a pipe or log file while the download is still
// running.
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
    CliProgress(std::FILE *out, bool terminal) : out_(out), terminal_(terminal) { }
    ~CliProgress() override { endBar(); }

    void setBar(int done, int total) override
    {
        // run calls setBar(0, 0) before the count is known; returning here keeps the percentage
        // below from dividing by zero.
        if (total <= 0) return;
        if (storing_) return;  // the storing batches report themselves
        show(QStringLiteral("read"), done, total);
    }
    void stored(int processed, int total) override { show(QStringLiteral("stored"), processed, total); }
    void storingStarted() override
    {
        // The reading's bar is closed with a newline, so the storing reports start on a line of
        // their own.
        endBar();
        storing_ = true;
        lastPercent_ = -1;
    }
    void storingFinished() override
    {
        endBar();
        storing_ = false;
    }

private:
    void show(const QString &what, int done, int total)
    {
        // done is widened to 64 bits before multiplying by 100 so large counts cannot overflow;
        // for example 37 of 250 gives 14 percent.
        const int percent = int(qint64(done) * 100 / total);
        if (!terminal_) {
            // Without a terminal, a read line is printed only when the percent changes or on the
            // last record. With 250 records, 3 and 4 both give 1 percent, so only 3 prints. Stored
            // lines always print.
            if (what == QLatin1String("read") && percent == lastPercent_ && done != total) return;
            lastPercent_ = percent;
            say(out_, QStringLiteral("%1 %2 of %3").arg(what).arg(done).arg(total));
            return;
        }
        // The bar is 40 characters wide: at 50 percent, filled is 20, giving 20 '#' and 20 '.'.
        const int width = 40, filled = percent * width / 100;
        const QString bar = QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('.'));
        // The leading carriage return redraws the same terminal line each time; endBar later moves
        // past it.
        std::fprintf(
            out_, "\r%-6s [%s] %3d%% %d/%d", qPrintable(what), qPrintable(bar), percent, done, total);
        std::fflush(out_);
        barShown_ = true;
    }
    void endBar()
    {
        // Only a drawn bar needs its closing newline, so calling this when nothing was drawn adds
        // no blank line.
        if (!barShown_) return;
        std::fputc('\n', out_);
        std::fflush(out_);
        barShown_ = false;
    }

    std::FILE *out_;
    bool terminal_;
    bool storing_ = false;
    bool barShown_ = false;
    int lastPercent_ = -1;
};

// How the reading stopped, in the device's own terms where it gave them.
DownloadStop readingStop(const JournalDownloadResult &res)
{
    const QString stored = QStringLiteral("; the records read are stored");
    // Another master on the line is reported ahead of any request failure.
    if (res.otherMaster) return {CliError::kOtherMaster, QLatin1String(kOtherMasterWords) + stored};
    switch (res.stopFailure) {
    case RequestFailure::Exception: {
        QString text = exceptionCodeText(res.exceptionCode).trimmed();
        // Where no text is known for the code, the number alone is given.
        if (text.isEmpty()) text = QStringLiteral("Код ошибки = %1.").arg(res.exceptionCode);
        return {CliError::kException,
            QStringLiteral("the device stopped the download with exception code %1: %2")
                    .arg(res.exceptionCode)
                    .arg(text) +
                stored};
    }
    case RequestFailure::Rejected:
        return {CliError::kRejected,
            QStringLiteral("the device's reply was rejected: ") + res.rejectReason + stored};
    case RequestFailure::NotConnected:
    case RequestFailure::Closed:
        return {CliError::kClosed, QStringLiteral("the connection was closed") + stored};
    case RequestFailure::Interrupted:
        return {CliError::kInterrupted, QStringLiteral("interrupted") + stored};
    // Every other failure kind is reported as the device no longer answering.
    default:
        return {CliError::kNoReply, QStringLiteral("the device stopped answering") + stored};
    }
}

}  // namespace

QString parseDownloadAction(const QStringList &words, const QString &defaultDir, DownloadActionOptions &o)
{
    if (words.isEmpty()) return QStringLiteral("download takes measurements, events or switches");
    const auto kind = journalFromName(words.first());
    if (!kind) return QStringLiteral("unknown journal ") + words.first();
    o.kind = *kind;
    // Cleared so that only this call's --data-dir, the environment variable or the default decides
    // the directory.
    o.dataDir.clear();
    for (int i = 1; i < words.size(); ++i) {
        const QString &w = words[i];
        if (w == QLatin1String("--progress")) {
            o.progress = true;
        } else if (w == QLatin1String("--data-dir")) {
            if (i + 1 >= words.size() || words[i + 1].isEmpty())
                return QStringLiteral("--data-dir needs a directory");
            o.dataDir = words[++i];
        } else if (w == QLatin1String("--batch")) {
            bool ok = false;
            // A missing value leaves ok false, so --batch as the last word fails the range check
            // instead of reading past the list.
            const int n = i + 1 < words.size() ? words[i + 1].toInt(&ok) : 0;
            if (!ok || n < 1 || n > 100000) return QStringLiteral("--batch is 1..100000");
            o.batchSize = n;
            ++i;
        } else {
            return QStringLiteral("download: unexpected ") + w;
        }
    }
    if (o.dataDir.isEmpty()) o.dataDir = qEnvironmentVariable("ORB_KTZRPN_HOME");
    if (o.dataDir.isEmpty()) o.dataDir = defaultDir;
    // Whichever source wins must name an existing directory, and this is checked before any device
    // or database work.
    if (!QDir(o.dataDir).exists()) return QStringLiteral("no directory ") + o.dataDir;
    return QString();
}

DownloadStop downloadStop(const JournalDownloadResult &res)
{
    // The kind starts as kIncomplete and each later condition overrides it: a database failure
    // wins over a cancelled store, which wins over the reading's stop. The words of every
    // condition are kept, joined by semicolons.
    DownloadStop stop {CliError::kIncomplete, QString()};
    QStringList why;
    // res.started is false only when the operation could not take the link, so nothing was read.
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
    if (res.store.cancelled) {
        stop.kind = CliError::kInterrupted;
        why << QStringLiteral("storing interrupted");
    }
    if (!res.store.ok()) {
        stop.kind = CliError::kDatabase;
        why << QStringLiteral("database: ") + res.store.error;
    }
    stop.message = why.join(QStringLiteral("; "));
    return stop;
}

JournalDownloadResult downloadJournalInto(const DownloadActionOptions &o, RequestEngine &engine,
    DeviceDataState &data, int address, DatabaseConnection &db, const QString &table, const CliOutput &out)
{
    registerDeviceDataDecoders(engine.decoders(), data, {});
    JournalDownloadSetup setup;
    setup.kind = o.kind;
    setup.address = address;
    setup.db = &db;
    setup.tableName = table;
    setup.quiet = true;  // no window and no status bar; the log file still gets every line
    setup.batchActive = true;
    if (o.batchSize > 0) setup.batchSize = o.batchSize;

    // The first Ctrl-C (or SIGTERM) cancels the download as the progress window's button does:
    // the reading stops, what was read is stored. A server that does not answer then is cut
    // off; a run that still has not ended is ended. A second signal ends the program at once.
    SignalStop cancel([&engine] { engine.requestBreak(); }, ServerWatch::breakAll,
        [&out] {
            // This is how a run that still has not ended after the cancel is ended: the failure is
            // reported as kInterrupted with exit status 1.
            out.fail(CliError::kInterrupted,
                QStringLiteral(
                    "interrupted; the database did not finish in time, its last batch is not stored"),
                1);
        },
        1);
    // Progress goes to standard error: a bar on a terminal, lines with --progress elsewhere.
    CliProgress bar(out.errStream(), out.progressOnTerminal());
    // Both progress objects live here and the reference handed to JournalDownload picks one; the
    // bar's destructor closes any bar left open.
    JournalProgress quiet;
    // Quiet output silences progress entirely. Otherwise a terminal always gets the bar, and a
    // pipe gets lines only with --progress.
    const bool showProgress = !out.quiet() && (o.progress || out.progressOnTerminal());
    JournalDownload download(engine, data, showProgress ? static_cast<JournalProgress &>(bar) : quiet);
    return download.run(setup);
}

int runDownloadAction(
    const DownloadActionOptions &o, RequestEngine &engine, int address, const CliOutput &out)
{
    DeviceDataState data;
    // The identity comes first because its serial number selects the device's tables.
    if (!engine.sendCommand(CmdReadDeviceIdentity, address))
        return out.fail(CliError::kNoReply, QStringLiteral("no identity from the device"), 1);
    // The reply's data starts at a different offset for TCP and RTU frames; the serial number is
    // the big-endian 32-bit value two bytes into it.
    const auto *r = reinterpret_cast<const uint8_t *>(engine.replyBuffer().constData()) +
        (engine.useTcp() ? kTcpDataOffset : kRtuDataOffset);
    const quint32 serial = GetDWordBE(r + 2);

    DatabaseConnection db;
    const auto opened = db.openWorking(o.dataDir, o.database);
    if (!opened.ok) return out.fail(CliError::kDatabase, opened.error, 1);
    // Creates the device's tables when they are missing; a failure ends the action before any
    // journal request.
    const EnsureTablesResult tables = ensureDeviceTables(db, serial);
    if (!tables.ok) return out.fail(CliError::kDatabase, tables.error, 1);

    const QString table = tables.names.name(o.kind);
    const JournalDownloadResult res = downloadJournalInto(o, engine, data, address, db, table, out);
    const QJsonObject counts {{QStringLiteral("journal"), journalName(o.kind)},
        {QStringLiteral("device"), double(serial)}, {QStringLiteral("on_device"), res.deviceCount},
        {QStringLiteral("read"), res.read}, {QStringLiteral("flash_errors"), res.flashErrors},
        {QStringLiteral("stored"), res.store.stored}, {QStringLiteral("already"), res.store.duplicates},
        {QStringLiteral("table"), table}};
    const QString summary = QStringLiteral(
        "%1 of device %2: %3 on the device, %4 read, %5 FLASH errors, %6 stored, %7 already in %8")
                                .arg(journalName(o.kind))
                                .arg(serial)
                                .arg(res.deviceCount)
                                .arg(res.read)
                                .arg(res.flashErrors)
                                .arg(res.store.stored)
                                .arg(res.store.duplicates)
                                .arg(table);
    // Only a complete download prints the counts as the result. Any other outcome still shows the
    // summary line before the failure.
    if (res.complete()) {
        out.result(counts, summary);
        return 0;
    }
    if (!out.json()) out.line(summary);
    const DownloadStop stop = downloadStop(res);
    QJsonObject fields = counts;
    // The exception code is added only when the device itself stopped the reading with one.
    if (res.stopFailure == RequestFailure::Exception)
        fields.insert(QStringLiteral("exception_code"), res.exceptionCode);
    return out.fail(stop.kind, stop.message, 1, fields);
}
