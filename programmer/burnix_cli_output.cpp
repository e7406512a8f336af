/*
 * Keeps the printing state of one burnix-cli run: whether a progress bar line is still open, the
 * last percent shown, and whether several lines are being streamed. result and fail first close an
 * open bar with a newline so their own line does not land on the bar's terminal row.
 */
#include "programmer/burnix_cli_output.h"

#include <QJsonDocument>

#include <cstdio>

namespace {
constexpr int kBarWidth = 40;
}

BurnixCliOutput::BurnixCliOutput(bool json, bool progress, bool terminal, Verbosity verbosity)
    : json_(json), progress_(progress), terminal_(terminal), verbosity_(verbosity)
{ }

void BurnixCliOutput::note(const QString &text) const
{
    if (verbosity_ == Verbosity::Quiet) return;
    std::fprintf(stderr, "burnix-cli: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

void BurnixCliOutput::detail(const QString &text) const
{
    if (verbosity_ == Verbosity::Verbose) note(text);
}

void BurnixCliOutput::print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void BurnixCliOutput::endBar()
{
    if (!barOpen_) return;
    barOpen_ = false;
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void BurnixCliOutput::result(QJsonObject obj, const QString &plain)
{
    endBar();
    if (json_) {
        obj.insert(QStringLiteral("ok"), true);
        print(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
    } else if (!plain.isEmpty()) {
        print(plain);
    }
}

// The JSON line goes to standard output, while the message always goes to standard error, even
// with -q; only the hint passes through note and so is dropped when quiet.
int BurnixCliOutput::fail(const QString &kind, const QString &message, int status, const QString &hint)
{
    endBar();
    if (json_) {
        QJsonObject obj {{"ok", false}, {"error", kind}, {"message", message}};
        if (!hint.isEmpty()) obj.insert(QStringLiteral("hint"), hint);
        if (streaming_) obj.insert(QStringLiteral("summary"), true);
        print(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
    }
    std::fprintf(stderr, "burnix-cli: %s%s\n", message.toUtf8().constData(),
        kind == QLatin1String("usage") ? " (see --help)" : "");
    if (!hint.isEmpty()) note(QStringLiteral("hint: ") + hint);
    std::fflush(stderr);
    return status;
}

void BurnixCliOutput::progress(int percent)
{
    // A percent equal to the last one shown is ignored, and starting from -1 lets the first call,
    // even with 0, print.
    if (!progress_ || percent == lastPercent_) return;
    lastPercent_ = percent;
    if (json_) {
        print(QString::fromUtf8(
            QJsonDocument(QJsonObject {{"ok", true}, {"progress", percent}}).toJson(QJsonDocument::Compact)));
    } else if (terminal_) {
        // Integer scaling: 50 gives 20 of the 40 marks and 99 gives 39; the leading carriage
        // return redraws the bar in place on the same row.
        const int filled = percent * kBarWidth / 100;
        const QString bar = QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('.'));
        std::fprintf(stdout, "\r[%s] %3d%%", bar.toLatin1().constData(), percent);
        std::fflush(stdout);
        barOpen_ = true;
    } else {
        print(QStringLiteral("progress %1%").arg(percent));
    }
}
