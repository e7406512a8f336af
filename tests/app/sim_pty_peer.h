#pragma once
// The controller simulator serving Modbus RTU on a pty of its own (and, when asked, Modbus
// TCP on a loopback port), with its control commands on standard input.
#include "tests/support/sim_child.h"

class SimPtyPeer : public SimChild
{
public:
    // Starts ktzrpn-sim with --pty (plus `extraArgs`); true once it is ready.
    bool start(const QStringList &extraArgs = {})
    {
        return SimChild::start(QStringList {QStringLiteral("--pty")} + extraArgs) && !ptyPath().isEmpty();
    }
};
