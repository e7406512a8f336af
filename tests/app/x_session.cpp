/*
 * Starts a private Xvfb display and an openbox window manager on it, then drives that display
 * through xprop and xdotool to read window stacking and properties and to click. start() must
 * succeed first: it sets display_, and environment() puts that value into DISPLAY for openbox and
 * for every tool that run() launches. stacking, property and click go through run(), and
 * transientFor goes through property, so each of them waits for one short-lived child process. The
 * destructor stops openbox and then Xvfb.
 */
#include "tests/app/x_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace {
// The executables that missingTools() looks up on PATH; start() launches only Xvfb and openbox,
// and run() invokes the other two.
const QStringList kTools = {
    QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("xprop"), QStringLiteral("xdotool")};
constexpr int kStartTimeoutMs = 60000;  // generous: only a display that never comes fails

// Asks the process to end, waits up to 5 s, then kills it and waits up to 5 s more; it returns at
// once for a process that was never started or has already ended, so calling it twice does no
// harm.
void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}
}  // namespace

// The window manager is stopped first, while its display still exists, and the server second.
XSession::~XSession()
{
    stop(wm_);
    stop(xvfb_);
}

// A tool counts as missing when QStandardPaths finds no executable of that name; the result lists
// them in kTools order.
QStringList XSession::missingTools()
{
    QStringList missing;
    for (const QString &t : kTools)
        if (QStandardPaths::findExecutable(t).isEmpty()) missing << t;
    return missing;
}

bool XSession::start()
{
    // A display number of its own, far from the usual ones: a server of another session may
    // hold a number through the abstract socket without a lock file here. Xvfb writes the
    // number to the descriptor given once it takes connections.
    QDeadlineTimer deadline(kStartTimeoutMs);
    // The starting number comes from the pid, so parallel test processes tend to try different
    // ranges; pid 12345 gives 300 + 345 = 645, and numbers 645 to 664 are tried. The loop ends at
    // the first number that works or when the shared deadline expires.
    const int first = 300 + int(QCoreApplication::applicationPid() % 3000);
    for (int number = first; number < first + 20 && display_.isEmpty() && !deadline.hasExpired(); ++number) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) continue;
        xvfb_.setProgram(QStringLiteral("Xvfb"));
        xvfb_.setArguments(
            {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-ac")});
        // The arguments ask for one 1280x1024 24-bit screen, no TCP listener and no access
        // control, and they have Xvfb write its display number to standard output.
        xvfb_.start();
        QByteArray out;
        // Reads in 200 ms steps until a full line arrives; if Xvfb has exited, for instance
        // because the number was taken, the wait breaks off instead of running until the deadline.
        while (!out.contains('\n') && !deadline.hasExpired()) {
            if (!xvfb_.waitForReadyRead(200) && xvfb_.state() == QProcess::NotRunning) break;
            out += xvfb_.readAllStandardOutput();
        }
        // The number is accepted only when Xvfb printed exactly the requested number; empty or
        // different output stops that server, and the next number is tried.
        if (out.trimmed() == QByteArray::number(number))
            display_ = QStringLiteral(":%1").arg(number);
        else
            stop(xvfb_);
    }
    // The error text carries the standard error of the last Xvfb that was attempted.
    if (display_.isEmpty()) {
        error_ =
            QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(xvfb_.readAllStandardError());
        return false;
    }

    // display_ is already set at this point, so openbox inherits DISPLAY for the new server.
    wm_.setProcessEnvironment(environment());
    wm_.setProgram(QStringLiteral("openbox"));
    wm_.setArguments({QStringLiteral("--sm-disable")});
    wm_.start();
    // The window manager is up once it has named its check window on the root.
    while (!deadline.hasExpired()) {
        // Polls every 50 ms against the same deadline used for Xvfb, so 60 s bounds the whole
        // start. The loop gives up early when openbox has exited.
        const auto check = run(
            QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (check && check->contains(QStringLiteral("window id"))) return true;
        if (wm_.state() == QProcess::NotRunning) break;
        QThread::msleep(50);
    }
    // The message says whether openbox ended or is still running, followed by its standard error.
    error_ =
        QStringLiteral("openbox did not start on %1 (%2): ")
            .arg(display_,
                wm_.state() == QProcess::NotRunning ? QStringLiteral("ended") : QStringLiteral("running")) +
        QString::fromLocal8Bit(wm_.readAllStandardError());
    return false;
}

QProcessEnvironment XSession::environment() const
{
    // Not started: the display this process was given.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM is forced to xcb and WAYLAND_DISPLAY removed so Qt children connect to X;
    // XAUTHORITY is dropped because the server runs with -ac.
    if (!display_.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

std::optional<QString> XSession::run(const QString &tool, const QStringList &args) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(tool, args);
    // Gives a tool 10 s. A timeout, crash or non-zero exit yields nullopt after a kill, so callers
    // cannot tell failure from a tool that is still running.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QList<quint64> XSession::stacking() const
{
    QList<quint64> ids;
    const auto out =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    // For output such as "window id # 0x400001, 0x600003", each hex match is parsed in base 16,
    // which gives {0x400001, 0x600003} in xprop's order. If xprop fails, the list is empty.
    if (!out) return ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = hex.globalMatch(*out); it.hasNext();) ids << it.next().captured().toULongLong(nullptr, 16);
    return ids;
}

std::optional<QString> XSession::property(quint64 window, const QString &name) const
{
    // The id is passed as hex with a 0x prefix, and -notype drops the type from the printed name.
    const auto out = run(QStringLiteral("xprop"),
        {QStringLiteral("-id"), QStringLiteral("0x%1").arg(window, 0, 16), QStringLiteral("-notype"), name});
    if (!out || out->contains(QStringLiteral("not found")) || out->contains(QStringLiteral("no such atom")))
        return std::nullopt;
    // Only the text after the first "=" or ":" is kept: with -notype, "WM_NAME = \"a\"" yields
    // "\"a\"". A line with neither character is returned whole, trimmed.
    const int at = out->indexOf(QRegularExpression(QStringLiteral("[=:]")));
    return at < 0 ? out->trimmed() : out->mid(at + 1).trimmed();
}

quint64 XSession::transientFor(quint64 window) const
{
    const auto value = property(window, QStringLiteral("WM_TRANSIENT_FOR"));
    if (!value) return 0;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    const auto m = hex.match(*value);
    // Takes the first hex id in the value, for example "window id # 0x1a00003" gives 0x1a00003; no
    // property or no id gives 0.
    return m.hasMatch() ? m.captured().toULongLong(nullptr, 16) : 0;
}

bool XSession::click(int x, int y) const
{
    // --sync makes xdotool wait until the pointer has reached the point before it clicks; the
    // result is true only when xdotool exits with code 0.
    return run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x), QString::number(y),
            QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}
