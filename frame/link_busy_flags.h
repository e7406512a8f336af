#pragma once
// The one writer of the request engine's link busy flags besides the engine itself.
// DeviceOperation and LinkBusyHold are built on it; the few steps they do not cover (a survey
// holding one link, the port and socket buttons, the close) name theirs here.
#include "modbus/request_engine.h"

enum class BusyLinks { Serial, Socket, Both };

class LinkBusyFlags
{
public:
    struct Saved {
        bool serial = false;
        bool socket = false;
    };

    static void set(RequestEngine &engine, BusyLinks links, bool busy)
    {
        if (links != BusyLinks::Socket) engine.SerialLinkBusy = busy;
        if (links != BusyLinks::Serial) engine.SocketLinkBusy = busy;
    }
    // Clears them unless the program is closing: nothing new may start then.
    static void release(RequestEngine &engine, BusyLinks links)
    {
        if (!engine.isClosing()) set(engine, links, false);
    }
    static Saved save(const RequestEngine &engine)
    {
        return {engine.serialLinkBusy(), engine.socketLinkBusy()};
    }
    // Puts back what save() saw, unless the program is closing.
    static void restore(RequestEngine &engine, const Saved &saved)
    {
        if (engine.isClosing()) return;
        engine.SerialLinkBusy = saved.serial;
        engine.SocketLinkBusy = saved.socket;
    }
};
