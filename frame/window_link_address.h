#pragma once
// The address the window's requests carry (RequestEngine::sendCommand): the selected device's
// RS-485 address on the serial line; over TCP always unit 1, since the window reaches each
// controller at its own IP address.
#include "modbus/request_engine.h"

constexpr int kWindowTcpUnit = 1;

inline int windowLinkAddress(const RequestEngine &engine, int serialAddress)
{
    return engine.useTcp() ? kWindowTcpUnit : serialAddress;
}
