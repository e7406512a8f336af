#pragma once
// A wait-for-event object shared by the port's threads: auto-reset (a wait consumes the
// signal) or manual-reset (stays signalled until reset).
#include <condition_variable>
#include <mutex>

class SyncEvent
{
public:
    enum Mode { AutoReset, ManualReset };
    explicit SyncEvent(Mode mode) : manual_(mode == ManualReset) { }

    void set()
    {
        {
            std::lock_guard<std::mutex> g(m_);
            signalled_ = true;
        }
        cv_.notify_all();
    }
    void reset()
    {
        std::lock_guard<std::mutex> g(m_);
        signalled_ = false;
    }
    void wait()
    {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return signalled_; });
        if (!manual_) signalled_ = false;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool signalled_ = false;
    const bool manual_;
};
