// The wait-for-event object the port's threads hand over with: what a wait consumes, what
// stays signalled, and that no wake-up is lost between threads (a lost one hangs the test).
#include "serial/sync_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs wait() on a thread; done() says whether it has returned.
class Waiter
{
public:
    explicit Waiter(SyncEvent &event)
        : thread_([this, &event] {
              event.wait();
              done_ = true;
          })
    { }
    ~Waiter() { thread_.join(); }
    bool done() const { return done_; }
    // Gives the thread time to return; false when it still waits.
    bool returnsSoon() const
    {
        for (int i = 0; i < 500 && !done_; ++i) std::this_thread::sleep_for(1ms);
        return done_;
    }

private:
    std::atomic<bool> done_ {false};
    std::thread thread_;
};

TEST(SyncEvent, ASetBeforeTheWaitIsNotLost)
{
    for (auto mode : {SyncEvent::AutoReset, SyncEvent::ManualReset}) {
        SyncEvent e(mode);
        e.set();
        e.wait();  // returns at once
        SUCCEED();
    }
}

TEST(SyncEvent, AutoResetWaitConsumesTheSignal)
{
    SyncEvent e(SyncEvent::AutoReset);
    e.set();
    e.set();  // two sets before a wait count once
    e.wait();
    Waiter w(e);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(w.done());
    e.set();
    EXPECT_TRUE(w.returnsSoon());
}

TEST(SyncEvent, ManualResetStaysSignalledUntilReset)
{
    SyncEvent e(SyncEvent::ManualReset);
    e.set();
    e.wait();
    e.wait();
    e.reset();
    Waiter w(e);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(w.done());
    e.set();
    EXPECT_TRUE(w.returnsSoon());
}

TEST(SyncEvent, ResetOfAClearEventKeepsASleeperAsleepUntilSet)
{
    SyncEvent e(SyncEvent::ManualReset);
    Waiter w(e);
    std::this_thread::sleep_for(20ms);
    e.reset();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(w.done());
    e.set();
    EXPECT_TRUE(w.returnsSoon());
}

TEST(SyncEvent, ManualResetReleasesEverySleeper)
{
    SyncEvent e(SyncEvent::ManualReset);
    std::vector<std::unique_ptr<Waiter>> waiters;
    for (int i = 0; i < 4; ++i) waiters.push_back(std::make_unique<Waiter>(e));
    std::this_thread::sleep_for(20ms);
    e.set();
    for (const auto &w : waiters) EXPECT_TRUE(w->returnsSoon());
}

TEST(SyncEvent, AutoResetReleasesOneSleeperPerSet)
{
    SyncEvent e(SyncEvent::AutoReset);
    std::vector<std::unique_ptr<Waiter>> waiters;
    for (int i = 0; i < 3; ++i) waiters.push_back(std::make_unique<Waiter>(e));
    std::this_thread::sleep_for(20ms);
    for (int released = 1; released <= 3; ++released) {
        e.set();
        for (int i = 0; i < 500; ++i) {
            int done = 0;
            for (const auto &w : waiters) done += w->done();
            if (done >= released) break;
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(10ms);
        int done = 0;
        for (const auto &w : waiters) done += w->done();
        EXPECT_EQ(done, released);
    }
}

// Two threads hand a turn back and forth, as the port's threads do, many times over.
TEST(SyncEvent, PingPongLosesNoWakeUp)
{
    constexpr int kRounds = 20000;
    for (auto mode : {SyncEvent::AutoReset, SyncEvent::ManualReset}) {
        SyncEvent ping(mode), pong(mode);
        int counter = 0;  // handed over by the events alone
        std::thread other([&] {
            for (int i = 0; i < kRounds; ++i) {
                ping.wait();
                if (mode == SyncEvent::ManualReset) ping.reset();
                ++counter;
                pong.set();
            }
        });
        for (int i = 0; i < kRounds; ++i) {
            ping.set();
            pong.wait();
            if (mode == SyncEvent::ManualReset) pong.reset();
            ++counter;
        }
        other.join();
        EXPECT_EQ(counter, 2 * kRounds);
    }
}

}  // namespace
