#pragma once
// The link a request goes over. The selected device chooses it: the TCP client when it has an
// IP address, the serial port otherwise. Received bytes reach the engine through
// RequestEngine::onLinkData, on the window thread.
#include <cstdint>

class ModbusLink
{
public:
    virtual ~ModbusLink() = default;
    // Frames on this link carry the 7-byte TCP header instead of the RTU address and CRC.
    virtual bool isTcp() const = 0;
    virtual bool isOpen() const = 0;
    // Queues the frame for sending; false when the link refused it.
    virtual bool write(const uint8_t *frame, int length) = 0;
    // Drops bytes received but not yet delivered (before each try).
    virtual void discardInput() = 0;
};
