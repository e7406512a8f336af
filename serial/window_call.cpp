#include "serial/window_call.h"

#include "serial/queued_call.h"

#include <condition_variable>
#include <mutex>

struct WindowCaller::State {
    std::mutex m;
    std::condition_variable cv;
    bool shutdown = false;
    quint64 generation = 0;  // bumped by shutdown: calls of older generations are skipped
};

namespace {
struct Ticket {
    bool started = false;
    bool done = false;
};
}  // namespace

WindowCaller::WindowCaller(QObject *context) : context_(context), state_(std::make_shared<State>())
{ }

WindowCaller::~WindowCaller()
{
    shutdown();
}

bool WindowCaller::call(std::function<void()> fn)
{
    auto state = state_;
    auto ticket = std::make_shared<Ticket>();
    quint64 generation;
    {
        std::lock_guard<std::mutex> g(state->m);
        if (state->shutdown) return false;
        generation = state->generation;
    }
    const bool posted = postQueued(context_, [state, ticket, generation, fn = std::move(fn)] {
        {
            std::lock_guard<std::mutex> g(state->m);
            if (state->generation != generation) return;
            ticket->started = true;
        }
        fn();
        {
            std::lock_guard<std::mutex> g(state->m);
            ticket->done = true;
        }
        state->cv.notify_all();
    });
    if (!posted) return false;
    std::unique_lock<std::mutex> g(state->m);
    state->cv.wait(g, [&] { return ticket->done || state->generation != generation; });
    return ticket->done;
}

void WindowCaller::shutdown()
{
    {
        std::lock_guard<std::mutex> g(state_->m);
        state_->shutdown = true;
        ++state_->generation;
    }
    state_->cv.notify_all();
}
