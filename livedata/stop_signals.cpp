/*
 * A self-pipe: the signal handler only writes one byte, and a QSocketNotifier on the read end
 * wakes the event loop, which drains the pipe and calls onStop. The pipe and the saved handlers
 * are file-wide, so one instance holds them at a time.
 */
#include "livedata/stop_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int pipeFds[2] = {-1, -1};
struct sigaction previousInt, previousTerm;

void onSignal(int signal)
{
    const char c = static_cast<char>(signal);
    // Only async-signal-safe work here: the loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &c, 1);
}
}  // namespace

StopOnSignals::StopOnSignals(std::function<void()> onStop) : onStop_(std::move(onStop))
{
    // A pipe that is already open, or one that cannot be made, leaves notifier_ null and installs
    // no handler, so active() is false.
    if (pipeFds[0] >= 0 || ::pipe(pipeFds) != 0) return;
    // Non-blocking, so the handler's write never blocks and the drain loop ends once the pipe is
    // empty.
    for (int fd : pipeFds) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(pipeFds[0], buffer, sizeof buffer) > 0) { }
        stopped_ = true;
        if (onStop_) onStop_();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &previousInt);
    ::sigaction(SIGTERM, &sa, &previousTerm);
}

StopOnSignals::~StopOnSignals()
{
    if (!notifier_) return;
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    delete notifier_;
    notifier_ = nullptr;
    for (int &fd : pipeFds) {
        ::close(fd);
        fd = -1;
    }
}
