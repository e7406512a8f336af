#pragma once
// The state of one open port shared by the component and its five threads: the device,
// the two rings with their locks, the four events and the line-event bookkeeping.
#include "serial/comm_port_types.h"
#include "serial/sync_event.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// A ring buffer with one producer and one consumer. Positions and the count change only
// under the lock; the bytes themselves are copied outside it, each side touching only its
// own part. `generation` changes when the ring is emptied by a flush, so a side that was
// copying at that moment drops its result instead of corrupting the positions.
struct PortRing {
    std::vector<uint8_t> bytes;
    size_t readPos = 0;
    size_t used = 0;
    uint64_t generation = 0;
    mutable std::mutex lock;

    size_t size() const { return bytes.size(); }
    size_t freeSpace() const
    {
        std::lock_guard<std::mutex> g(lock);
        return bytes.size() - used;
    }
    size_t usedCount() const
    {
        std::lock_guard<std::mutex> g(lock);
        return used;
    }
    // Empties the ring keeping the write position, so a producer in flight stays consistent.
    void flush()
    {
        std::lock_guard<std::mutex> g(lock);
        if (!bytes.empty()) readPos = (readPos + used) % bytes.size();
        used = 0;
        ++generation;
    }
};

struct PortCore {
    int fd = -1;
    int statusWakeFd = -1;  // eventfd: wakes the status thread (settings, close)
    int writerWakeFd = -1;  // eventfd: wakes the writer waiting for room in the driver
    int readerWakeFd = -1;  // eventfd: wakes the reader waiting on the device (room, close)

    PortRing rx;
    PortRing tx;

    SyncEvent writePending {SyncEvent::ManualReset};
    SyncEvent dataArrived {SyncEvent::AutoReset};
    SyncEvent statusChanged {SyncEvent::AutoReset};

    // Settings the threads read; written on the window thread.
    std::atomic<int> control {ccNone};
    std::atomic<unsigned> monitorEvents {kDefaultMonitorEvents};
    std::atomic<int> eventChar {0};
    std::atomic<int> baud {9600};

    // Modem input lines as last seen; false on a device without modem lines (a pty).
    std::atomic<bool> cts {false}, dsr {false}, dcd {false}, ring {false};
    bool modemLines = false;  // the device reports modem lines (set at open)

    // Line events that have a handler on the window thread (set there by
    // TCommPort::noteHandlers): events without one are not recorded, so no worker thread
    // blocks on the window thread for nothing (a received byte, a transmit done).
    std::atomic<unsigned> handledEvents {0};
    // The reader stopped at a full ring: GetBlock and FlushInBuffer wake it (only then).
    std::atomic<bool> readerStalled {false};
    // PutBlock may write to the device itself when nothing waits in the transmit ring; the
    // writer then owes no "transmit done" event for it, so that path is kept for ports
    // whose OnTxDSignal is not watched.
    bool writeAtOnce() const
    {
        return !lost && !(monitorEvents.load() & handledEvents.load() & eventBit(evTxEmpty));
    }

    // The device went away (unplugged adapter, the far end of a pty closed).
    std::atomic<bool> lost {false};
    std::function<void(int error)> onLost;  // set at open; posts to the window thread

    // Line events recorded since the last delivery, and the last system error.
    std::mutex eventLock;
    TEventStates pendingEvents = 0;
    int lastError = 0;

    void recordEvents(TEventStates mask, int error = 0)
    {
        mask &= handledEvents.load();
        if (!mask) return;
        {
            std::lock_guard<std::mutex> g(eventLock);
            pendingEvents |= mask;
            if (error) lastError = error;
        }
        statusChanged.set();
    }
    TEventStates takeEvents(int *error)
    {
        std::lock_guard<std::mutex> g(eventLock);
        const TEventStates m = pendingEvents;
        pendingEvents = 0;
        *error = lastError;
        return m;
    }
    void markLost(int error)
    {
        if (lost.exchange(true)) return;
        if (onLost) onLost(error);
    }
    static void wake(int eventFd);
    static void drainWake(int eventFd);

    // Reads the modem lines into cts/dsr/dcd/ring; returns the TIOCM bits (0 when none).
    int readModemLines();
};
