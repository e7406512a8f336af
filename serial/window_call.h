#pragma once
// Runs a function on the thread of a QObject and blocks the calling worker thread until it
// has run. Unlike a blocking queued connection, a waiting call can be released from the
// object's own thread (shutdown), so closing a port from inside or beside a delivery never
// deadlocks: released calls that have not started yet are skipped.
#include <QObject>

#include <functional>
#include <memory>

class WindowCaller
{
public:
    explicit WindowCaller(QObject *context);
    ~WindowCaller();
    WindowCaller(const WindowCaller &) = delete;
    WindowCaller &operator=(const WindowCaller &) = delete;

    // From a worker thread: true when fn ran, false when released by shutdown().
    bool call(std::function<void()> fn);
    // From any thread: releases every waiting call and refuses new ones.
    void shutdown();

private:
    struct State;
    QObject *context_;
    std::shared_ptr<State> state_;
};
