/*
 * Turns SIGINT and SIGTERM into bytes on a pipe that a watcher thread reads, so the handler itself
 * only writes one byte. The handler writes 'S' and the destructor writes 'E' to end the watcher.
 * The pipe and the saved handlers are file-level state, so only one object at a time sets them up.
 * One made while the pipe is still open starts no watcher, and its destructor does nothing.
 */
#include "common/signal_stop.h"

#include <csignal>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};
struct sigaction previousInt, previousTerm;

constexpr char kSignalled = 'S';
constexpr char kEnded = 'E';

void onSignal(int)
{
    const char c = kSignalled;
    // Only async-signal-safe work here.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &c, 1);
}

// The next byte of the pipe; 0 when none came within timeoutMs (-1: wait for ever).
char nextByte(int timeoutMs)
{
    pollfd p {pipeFds[0], POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n == 0) return 0;
        if (n < 0) continue;  // EINTR: the signal itself
        char c = 0;
        if (::read(pipeFds[0], &c, 1) == 1) return c;
    }
}

}  // namespace

SignalStop::SignalStop(std::function<void()> onStop, std::function<void()> onStalled,
    std::function<void()> onExit, int exitStatus)
    : onStop_(std::move(onStop)),
      onStalled_(std::move(onStalled)),
      onExit_(std::move(onExit)),
      exitStatus_(exitStatus),
      context_(std::make_unique<QObject>())
{
    if (pipeFds[0] >= 0 || ::pipe(pipeFds) != 0) return;
    watcher_ = std::thread([this] { watch(); });
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &previousInt);
    ::sigaction(SIGTERM, &sa, &previousTerm);
}

SignalStop::~SignalStop()
{
    if (!watcher_.joinable()) return;
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    const char c = kEnded;
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &c, 1);
    watcher_.join();
    for (int &fd : pipeFds) {
        ::close(fd);
        fd = -1;
    }
}

void SignalStop::watch()
{
    if (nextByte(-1) != kSignalled) return;
    QMetaObject::invokeMethod(context_.get(), onStop_, Qt::QueuedConnection);
    // Each byte other than 'E' starts a full new wait, so only silence for a whole period moves on
    // to the next step.
    for (char c = 0; (c = nextByte(kBreakAfterMs)) != 0;)
        if (c == kEnded) return;
    if (onStalled_) onStalled_();
    for (char c = 0; (c = nextByte(kExitAfterMs - kBreakAfterMs)) != 0;)
        if (c == kEnded) return;
    if (onExit_) onExit_();
    // _exit skips destructors and atexit handlers, so buffered output is flushed by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exitStatus_);
}
