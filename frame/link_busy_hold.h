#pragma once
// Holds both link busy flags while a modal window or message box is shown, so that timer
// handlers running inside its message loop start no exchange, and restores them afterwards.
// A program that began closing meanwhile keeps them set: nothing new may start.
#include "modbus/request_engine.h"

class LinkBusyHold
{
public:
    explicit LinkBusyHold(RequestEngine &engine)
        : engine_(engine), serial_(engine.SerialLinkBusy), socket_(engine.SocketLinkBusy)
    {
        engine_.setBothBusy(true);
    }
    ~LinkBusyHold()
    {
        if (engine_.IsClosing) return;
        engine_.SerialLinkBusy = serial_;
        engine_.SocketLinkBusy = socket_;
    }
    LinkBusyHold(const LinkBusyHold &) = delete;
    LinkBusyHold &operator=(const LinkBusyHold &) = delete;

private:
    RequestEngine &engine_;
    bool serial_;
    bool socket_;
};
