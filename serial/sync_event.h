#pragma once
// A wait-for-event object shared by the port's threads: auto-reset (a wait consumes the
// signal) or manual-reset (stays signalled until reset).
//
// One atomic word and a futex, not a mutex and a condition variable: every hand-over between
// the port's threads goes through one of these, and a condition variable costs the woken
// thread one more system call each time (it takes the mutex back marked as contended, so its
// unlock always calls into the kernel). set() calls into the kernel only when a thread sleeps
// on the event.
#include <atomic>
#include <climits>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

class SyncEvent
{
public:
    enum Mode { AutoReset, ManualReset };
    explicit SyncEvent(Mode mode) : manual_(mode == ManualReset) { }
    SyncEvent(const SyncEvent &) = delete;
    SyncEvent &operator=(const SyncEvent &) = delete;

    void set()
    {
        if (state_.exchange(kSignalled, std::memory_order_acq_rel) == kSleeping)
            futex(FUTEX_WAKE_PRIVATE, INT_MAX);
    }
    void reset()
    {
        int signalled = kSignalled;
        state_.compare_exchange_strong(signalled, kClear, std::memory_order_acq_rel);
    }
    void wait()
    {
        for (;;) {
            int s = state_.load(std::memory_order_acquire);
            if (s == kSignalled) {
                if (manual_ || state_.compare_exchange_weak(s, kClear, std::memory_order_acq_rel)) return;
                continue;
            }
            // Say that someone sleeps before sleeping, so that set() knows to wake it; the
            // kernel sleeps only while the word still says so.
            if (s == kClear && !state_.compare_exchange_weak(s, kSleeping, std::memory_order_acq_rel))
                continue;
            futex(FUTEX_WAIT_PRIVATE, kSleeping);
        }
    }

private:
    enum : int { kClear, kSignalled, kSleeping };  // kSleeping: clear, and a thread sleeps on it
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "the futex word is the atomic itself");

    void futex(int op, int value)
    {
        ::syscall(SYS_futex, reinterpret_cast<int *>(&state_), op, value, nullptr, nullptr, 0);
    }

    std::atomic<int> state_ {kClear};
    const bool manual_;
};
