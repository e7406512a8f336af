#pragma once
// The request engine's view of the serial port, over a TCommPort.
#include "modbus/serial_link.h"

#include <QByteArray>

#include <functional>

class TCommPort;

class CommPortSerialLink : public SerialLink
{
public:
    // Largest chunk handed on per call, as the engine's receive step expects.
    static constexpr int kMaxChunk = 256;

    explicit CommPortSerialLink(TCommPort &port) : port_(port) { }

    bool isOpen() const override;
    // Queues the whole frame; false when the port is closed or its ring cannot take it all
    // (nothing is queued then).
    bool write(const QByteArray &frame) override;
    // Drops the driver's pending input and the receive ring.
    void discardInput() override;

    // Makes the port's OnDataReceived hand every received byte to `sink`, on the window
    // thread, in chunks of at most kMaxChunk bytes (the ring is emptied on each delivery,
    // since no further delivery comes for bytes left behind). Typically:
    //   link.deliverTo([&engine](const QByteArray &c) { engine.onSerialData(c); });
    void deliverTo(std::function<void(const QByteArray &chunk)> sink);

    // Takes what the ring holds now, in chunks of at most kMaxChunk bytes.
    static void drain(TCommPort &port, const std::function<void(const QByteArray &)> &sink);

    TCommPort &port() { return port_; }

private:
    TCommPort &port_;
};
