#pragma once
// The controller simulator as a child process, listening on a loopback port.
#include "tests/support/sim_child.h"

class SimPeer : public SimChild
{
public:
    // Starts ktzrpn-sim on 127.0.0.1 with a port of its choice; true once it is ready.
    bool start()
    {
        return SimChild::start({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")}) && port() != 0;
    }
    quint16 port() const { return tcpPort(); }
};
