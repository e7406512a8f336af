#pragma once
// Runs functions on the thread of a QObject for the port's worker threads. call() blocks the
// worker until the function has run; post() returns at once with a ticket that wait() blocks
// on later, so a worker that only has to wait before its next call is not woken for nothing.
// Unlike a blocking queued connection, a waiting worker can be released from the object's own
// thread (shutdown), so closing a port from inside or beside a delivery never deadlocks:
// released calls that have not started yet are skipped.
#include <QObject>

#include <functional>
#include <memory>

class WindowCaller
{
public:
    struct Ticket;

    explicit WindowCaller(QObject *context);
    ~WindowCaller();
    WindowCaller(const WindowCaller &) = delete;
    WindowCaller &operator=(const WindowCaller &) = delete;

    // From a worker thread: true when fn ran, false when released by shutdown().
    bool call(std::function<void()> fn);
    // From a worker thread: posts fn and returns at once; null when refused (shut down).
    std::shared_ptr<Ticket> post(std::function<void()> fn);
    // From the worker that posted: true when the ticket's function ran, false when released.
    static bool wait(Ticket &ticket);
    // From any thread: releases every waiting call and refuses new ones.
    void shutdown();

private:
    struct State;
    QObject *context_;
    std::shared_ptr<State> state_;
};
