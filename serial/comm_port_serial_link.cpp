#include "serial/comm_port_serial_link.h"

#include "serial/comm_port.h"

bool CommPortSerialLink::isOpen() const
{
    return port_.Open();
}

bool CommPortSerialLink::write(const QByteArray &frame)
{
    if (!port_.Open()) return false;
    if (frame.isEmpty()) return true;
    if (port_.GetOutBuffFree() < static_cast<unsigned>(frame.size())) return false;
    return port_.PutBlock(frame.constData(), static_cast<int>(frame.size())) == frame.size();
}

void CommPortSerialLink::discardInput()
{
    port_.FlushInBuffer();
}

void CommPortSerialLink::deliverTo(std::function<void(const QByteArray &)> sink)
{
    port_.OnDataReceived = [sink = std::move(sink)](TCommPort *sender, int) { drain(*sender, sink); };
}

void CommPortSerialLink::drain(TCommPort &port, const std::function<void(const QByteArray &)> &sink)
{
    char buffer[kMaxChunk];
    // Bound the loop by what was there at the start, so a fast sender cannot keep the
    // window thread here; later bytes bring their own delivery.
    unsigned left = port.GetInBuffUsed();
    while (left > 0 && port.Open()) {
        const int n = port.GetBlock(buffer, static_cast<int>(std::min<unsigned>(left, kMaxChunk)));
        if (n <= 0) break;
        left -= static_cast<unsigned>(n);
        sink(QByteArray(buffer, n));
    }
}
