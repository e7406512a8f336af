#include "serial/window_call.h"

#include "serial/queued_call.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

// The outcome of one posted call, in one atomic word the poster sleeps on (a futex): the
// thread that decides it wakes the poster only when the poster sleeps.
struct WindowCaller::Ticket {
    enum : int { Pending, Sleeping, Ran, Released };
    std::atomic<int> word {Pending};

    void decide(int outcome)
    {
        int seen = word.load(std::memory_order_acquire);
        // The first decision stands (a call released by shutdown may still run later).
        while ((seen == Pending || seen == Sleeping) &&
            !word.compare_exchange_weak(seen, outcome, std::memory_order_acq_rel)) { }
        if (seen == Sleeping) futex(FUTEX_WAKE_PRIVATE, INT_MAX);
    }
    void futex(int op, int value)
    {
        ::syscall(SYS_futex, reinterpret_cast<int *>(&word), op, value, nullptr, nullptr, 0);
    }
};

struct WindowCaller::State {
    std::mutex m;
    bool shutdown = false;
    quint64 generation = 0;                     // bumped by shutdown: calls of older generations are skipped
    std::vector<std::shared_ptr<Ticket>> open;  // posted, and not run to the end yet

    void forget(const Ticket *ticket)
    {
        open.erase(
            std::remove_if(open.begin(), open.end(), [ticket](const auto &t) { return t.get() == ticket; }),
            open.end());
    }
};

WindowCaller::WindowCaller(QObject *context) : context_(context), state_(std::make_shared<State>())
{ }

WindowCaller::~WindowCaller()
{
    shutdown();
}

bool WindowCaller::call(std::function<void()> fn)
{
    const auto ticket = post(std::move(fn));
    return ticket && wait(*ticket);
}

std::shared_ptr<WindowCaller::Ticket> WindowCaller::post(std::function<void()> fn)
{
    auto state = state_;
    auto ticket = std::make_shared<Ticket>();
    quint64 generation;
    {
        std::lock_guard<std::mutex> g(state->m);
        if (state->shutdown) return nullptr;
        generation = state->generation;
        state->open.push_back(ticket);
    }
    const bool posted = postQueued(context_, [state, ticket, generation, fn = std::move(fn)] {
        {
            std::lock_guard<std::mutex> g(state->m);
            if (state->generation != generation) return;  // released: the poster has moved on
        }
        fn();
        {
            // Until here shutdown may release the poster (a close from inside fn).
            std::lock_guard<std::mutex> g(state->m);
            state->forget(ticket.get());
        }
        ticket->decide(Ticket::Ran);
    });
    if (!posted) {
        std::lock_guard<std::mutex> g(state->m);
        state->forget(ticket.get());
        return nullptr;
    }
    return ticket;
}

bool WindowCaller::wait(Ticket &ticket)
{
    for (;;) {
        int seen = ticket.word.load(std::memory_order_acquire);
        if (seen == Ticket::Ran || seen == Ticket::Released) return seen == Ticket::Ran;
        if (seen == Ticket::Pending &&
            !ticket.word.compare_exchange_weak(seen, Ticket::Sleeping, std::memory_order_acq_rel))
            continue;
        ticket.futex(FUTEX_WAIT_PRIVATE, Ticket::Sleeping);
    }
}

void WindowCaller::shutdown()
{
    std::vector<std::shared_ptr<Ticket>> open;
    {
        std::lock_guard<std::mutex> g(state_->m);
        state_->shutdown = true;
        ++state_->generation;
        open.swap(state_->open);
    }
    for (const auto &ticket : open) ticket->decide(Ticket::Released);
}
