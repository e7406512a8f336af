#pragma once
// The clock seam: "now" for clocks, periods and file names, so tests can pin the date.
#include <QDateTime>

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// The computer's local time.
class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands where a test puts it, and moves only when told.
class PinnedClock : public Clock
{
public:
    explicit PinnedClock(const QDateTime &at) : at_(at) { }
    QDateTime now() const override { return at_; }
    void set(const QDateTime &at) { at_ = at; }
    void advanceSecs(qint64 s) { at_ = at_.addSecs(s); }

private:
    QDateTime at_;
};
