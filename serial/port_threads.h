#pragma once
// The five threads of an open port. Each runs its loop until terminated; stop() sets the
// flag, wakes the thread through whatever it waits on and joins it.
#include "serial/port_core.h"

#include <atomic>
#include <functional>
#include <thread>

class WindowCaller;

class PortThread
{
public:
    explicit PortThread(PortCore &core) : core_(core) { }
    virtual ~PortThread();
    PortThread(const PortThread &) = delete;
    PortThread &operator=(const PortThread &) = delete;

    void start();
    void stop();
    bool terminated() const { return terminated_.load(); }

protected:
    virtual void run() = 0;
    virtual void wakeForStop() = 0;
    PortCore &core_;

private:
    std::atomic<bool> terminated_ {false};
    std::thread thread_;
};

// Watches the device's modem lines, breaks and line errors.
class TStatusThread : public PortThread
{
public:
    using PortThread::PortThread;

protected:
    void run() override;
    void wakeForStop() override;

private:
    bool sampleLines(TEventStates *mask);
    bool haveCounters_ = false;
    int lastModem_ = 0;
    int counters_[7] = {};  // cts, dsr, rng, dcd, brk, errors (frame+parity+overrun), spare
};

// Waits on the device's input itself and moves the bytes into the receive ring.
class TReadThread : public PortThread
{
public:
    using PortThread::PortThread;

protected:
    void run() override;
    void wakeForStop() override { PortCore::wake(core_.readerWakeFd); }

private:
    bool drainDriver();  // false when the ring filled up
};

// Moves bytes from the transmit ring to the driver.
class TWriteThread : public PortThread
{
public:
    using PortThread::PortThread;

protected:
    void run() override;
    void wakeForStop() override;

private:
    bool waitWritable();
    void waitTransmitted();
};

// Has OnDataReceived run on the window thread after bytes arrived, one delivery at a time.
class TReadEventThread : public PortThread
{
public:
    TReadEventThread(PortCore &core, WindowCaller &caller, std::function<void()> deliver)
        : PortThread(core), caller_(caller), deliver_(std::move(deliver))
    { }

protected:
    void run() override;
    void wakeForStop() override { core_.dataArrived.set(); }

private:
    WindowCaller &caller_;
    std::function<void()> deliver_;
};

// Has the line-event handlers run on the window thread after line events.
class TStatusEventThread : public PortThread
{
public:
    TStatusEventThread(PortCore &core, WindowCaller &caller, std::function<void(TEventStates, int)> deliver)
        : PortThread(core), caller_(caller), deliver_(std::move(deliver))
    { }

protected:
    void run() override;
    void wakeForStop() override { core_.statusChanged.set(); }

private:
    WindowCaller &caller_;
    std::function<void(TEventStates, int)> deliver_;
};
