#pragma once
// SIGINT and SIGTERM for a command-line run that may wait where no event is served (a call of
// the database client blocked in the kernel). The first signal calls `onStop` on the thread
// that made this object, from its event loop, as a stop button would. Should the run still go
// on `kBreakAfterMs` later, `onStalled` is called from a thread of its own (it cuts what the
// run waits on); `kExitAfterMs` after the signal `onExit` is called there and the process ends
// with `exitStatus`. The handlers reset after the first signal: a second one ends the process
// at once. The previous handlers come back when the object goes.
#include <QObject>

#include <functional>
#include <memory>
#include <thread>

class SignalStop
{
public:
    static constexpr int kBreakAfterMs = 2000;
    static constexpr int kExitAfterMs = 4000;

    SignalStop(std::function<void()> onStop, std::function<void()> onStalled, std::function<void()> onExit,
        int exitStatus);
    ~SignalStop();
    SignalStop(const SignalStop &) = delete;
    SignalStop &operator=(const SignalStop &) = delete;

private:
    void watch();

    std::function<void()> onStop_, onStalled_, onExit_;
    int exitStatus_;
    std::unique_ptr<QObject> context_;  // onStop_ runs in its thread
    std::thread watcher_;
};
