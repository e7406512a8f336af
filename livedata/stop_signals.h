#pragma once
// SIGINT and SIGTERM turned into a call on the event loop's thread (through a pipe written
// by the handler), so a polling loop can stop cleanly between or inside its waits. The
// previous handlers come back when the object goes.
#include <QObject>

#include <functional>

class QSocketNotifier;

class StopOnSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopOnSignals(std::function<void()> onStop);
    ~StopOnSignals() override;
    bool stopped() const { return stopped_; }
    // Whether the handlers are in place (a pipe could be made).
    bool active() const { return notifier_ != nullptr; }

private:
    std::function<void()> onStop_;
    QSocketNotifier *notifier_ = nullptr;
    bool stopped_ = false;
};
