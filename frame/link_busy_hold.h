#pragma once
// Holds the link busy flags (both, or the serial one alone) while a modal window or message
// box is shown, so that timer handlers running inside its message loop start no exchange, and
// restores them afterwards. A program that began closing meanwhile keeps them set: nothing new
// may start.
#include "frame/link_busy_flags.h"

class LinkBusyHold
{
public:
    explicit LinkBusyHold(RequestEngine &engine, BusyLinks links = BusyLinks::Both)
        : engine_(engine), saved_(LinkBusyFlags::save(engine))
    {
        LinkBusyFlags::set(engine_, links, true);
    }
    ~LinkBusyHold() { LinkBusyFlags::restore(engine_, saved_); }
    LinkBusyHold(const LinkBusyHold &) = delete;
    LinkBusyHold &operator=(const LinkBusyHold &) = delete;

private:
    RequestEngine &engine_;
    LinkBusyFlags::Saved saved_;
};
