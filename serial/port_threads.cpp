#include "serial/port_threads.h"

#include "serial/window_call.h"

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {
// Modem lines and line errors have no wake-up a close can interrupt, so on a device that has
// them they are sampled at this period; input itself is always waited for.
constexpr int kLineSamplePeriodMs = 10;

constexpr TEventStates kLineEvents = eventBit(evCTS) | eventBit(evDSR) | eventBit(evRlsd) | eventBit(evRing) |
    eventBit(evBreak) | eventBit(evError);

bool deviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}
}  // namespace

void PortCore::wake(int eventFd)
{
    const uint64_t one = 1;
    if (eventFd >= 0) (void)!::write(eventFd, &one, sizeof one);
}

void PortCore::drainWake(int eventFd)
{
    uint64_t v;
    if (eventFd >= 0) (void)!::read(eventFd, &v, sizeof v);
}

int PortCore::readModemLines()
{
    int bits = 0;
    if (fd < 0 || ::ioctl(fd, TIOCMGET, &bits) != 0) bits = 0;
    cts = (bits & TIOCM_CTS) != 0;
    dsr = (bits & TIOCM_DSR) != 0;
    dcd = (bits & TIOCM_CAR) != 0;
    ring = (bits & TIOCM_RNG) != 0;
    return bits;
}

PortThread::~PortThread()
{
    if (thread_.joinable()) stop();
}

void PortThread::start()
{
    terminated_ = false;
    thread_ = std::thread([this] { run(); });
}

void PortThread::stop()
{
    terminated_ = true;
    wakeForStop();
    if (thread_.joinable()) thread_.join();
}

// ---- status ----------------------------------------------------------------------------

void TStatusThread::wakeForStop()
{
    PortCore::wake(core_.statusWakeFd);
}

bool TStatusThread::sampleLines(TEventStates *mask)
{
    int bits = 0;
    if (::ioctl(core_.fd, TIOCMGET, &bits) != 0) {
        if (deviceGone(errno)) core_.markLost(errno);
        return false;
    }
    const int changed = bits ^ lastModem_;
    TEventStates m = 0;
    if (changed & TIOCM_CTS) m |= eventBit(evCTS);
    if (changed & TIOCM_DSR) m |= eventBit(evDSR);
    if (changed & TIOCM_CAR) m |= eventBit(evRlsd);
    if (changed & TIOCM_RNG) m |= eventBit(evRing);
    if (haveCounters_) {
        serial_icounter_struct ic {};
        if (::ioctl(core_.fd, TIOCGICOUNT, &ic) == 0) {
            // Counters also catch pulses shorter than the sampling period.
            const int now[7] = {ic.cts, ic.dsr, ic.rng, ic.dcd, ic.brk,
                ic.frame + ic.parity + ic.overrun + ic.buf_overrun, 0};
            if (now[0] != counters_[0]) m |= eventBit(evCTS);
            if (now[1] != counters_[1]) m |= eventBit(evDSR);
            if (now[2] != counters_[2]) m |= eventBit(evRing);
            if (now[3] != counters_[3]) m |= eventBit(evRlsd);
            if (now[4] != counters_[4]) m |= eventBit(evBreak);
            if (now[5] != counters_[5]) m |= eventBit(evError);
            std::copy(now, now + 7, counters_);
        }
    }
    lastModem_ = bits;
    if (m & (eventBit(evCTS) | eventBit(evDSR) | eventBit(evRlsd) | eventBit(evError) | eventBit(evRing))) {
        core_.readModemLines();
        if (core_.control == ccHard && core_.cts && core_.tx.usedCount() > 0) core_.writePending.set();
    }
    *mask |= m;
    return true;
}

void TStatusThread::run()
{
    lastModem_ = core_.modemLines ? core_.readModemLines() : 0;
    if (core_.modemLines) {
        serial_icounter_struct ic {};
        haveCounters_ = ::ioctl(core_.fd, TIOCGICOUNT, &ic) == 0;
        if (haveCounters_) {
            const int now[7] = {ic.cts, ic.dsr, ic.rng, ic.dcd, ic.brk,
                ic.frame + ic.parity + ic.overrun + ic.buf_overrun, 0};
            std::copy(now, now + 7, counters_);
        }
    }
    int ignored;
    core_.takeEvents(&ignored);

    while (!terminated()) {
        const bool sampling = core_.modemLines && !core_.lost && (core_.monitorEvents & kLineEvents) != 0;
        pollfd wake = {core_.statusWakeFd, POLLIN, 0};
        const int r = ::poll(&wake, 1, sampling ? kLineSamplePeriodMs : -1);
        if (terminated()) break;
        if (r < 0) continue;  // EINTR
        if (r > 0) PortCore::drainWake(core_.statusWakeFd);

        TEventStates mask = 0;
        if (sampling) sampleLines(&mask);
        mask &= core_.monitorEvents;
        if (mask) core_.recordEvents(mask);
    }
}

// ---- read ------------------------------------------------------------------------------

bool TReadThread::drainDriver()
{
    PortRing &rx = core_.rx;
    TEventStates events = 0;
    bool room = true;
    for (;;) {
        if (terminated() || core_.lost) break;
        size_t writePos, space;
        uint64_t generation;
        {
            std::lock_guard<std::mutex> g(rx.lock);
            const size_t size = rx.size();
            if (rx.used >= size) {
                room = false;
                break;
            }
            writePos = (rx.readPos + rx.used) % size;
            space = writePos >= rx.readPos ? size - writePos : rx.readPos - writePos;
            generation = rx.generation;
        }
        // No count asked first: a read shorter than the space, or EAGAIN, says the driver is
        // empty; the next bytes wake this thread's wait again.
        const ssize_t n = ::read(core_.fd, rx.bytes.data() + writePos, space);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) core_.markLost(errno);
            break;
        }
        if (n == 0) {
            // End of file on a terminal that has input armed: hung up (the far end of a pty).
            int held = 0;
            if (::ioctl(core_.fd, FIONREAD, &held) != 0 && deviceGone(errno)) core_.markLost(errno);
            break;
        }
        events |= eventBit(evRxChar);
        const int ev = core_.eventChar;
        if ((core_.monitorEvents & eventBit(evRxEventChar)) &&
            std::memchr(rx.bytes.data() + writePos, ev, static_cast<size_t>(n)))
            events |= eventBit(evRxEventChar);
        {
            std::lock_guard<std::mutex> g(rx.lock);
            if (generation == rx.generation) rx.used += static_cast<size_t>(n);
        }
        core_.dataArrived.set();
        if (static_cast<size_t>(n) < space) break;
    }
    events &= core_.monitorEvents;
    if (events) core_.recordEvents(events);
    return room;
}

void TReadThread::run()
{
    for (;;) {
        // Level-triggered: bytes left in the driver report again at once. At a full ring only
        // a hang-up is watched until GetBlock or a flush makes room (they wake this wait); a
        // lost device is not watched at all, so nothing spins until the close.
        const bool lost = core_.lost;
        const bool stalled = core_.readerStalled;
        pollfd fds[2] = {
            {core_.readerWakeFd, POLLIN, 0}, {core_.fd, static_cast<short>(stalled ? 0 : POLLIN), 0}};
        const int r = ::poll(fds, lost ? 1 : 2, -1);
        if (terminated()) break;
        if (r <= 0) continue;  // EINTR
        if (fds[0].revents) PortCore::drainWake(core_.readerWakeFd);
        if (lost) continue;
        const short device = fds[1].revents;
        if (device & POLLIN) {
            if (!drainDriver()) {
                // GetBlock may have made room before it could see the flag: then read on.
                core_.readerStalled = true;
                if (core_.rx.freeSpace() > 0) core_.readerStalled = false;
            }
        } else if (device & (POLLHUP | POLLERR | POLLNVAL)) {
            core_.markLost(EIO);  // hung up or failed without input
        }
    }
}

// ---- write -----------------------------------------------------------------------------

void TWriteThread::wakeForStop()
{
    core_.writePending.set();
    PortCore::wake(core_.writerWakeFd);
}

bool TWriteThread::waitWritable()
{
    pollfd fds[2] = {{core_.fd, POLLOUT, 0}, {core_.writerWakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) return true;
    if (fds[1].revents) PortCore::drainWake(core_.writerWakeFd);
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[0].revents & POLLOUT)) {
        core_.markLost(EIO);
        return false;
    }
    return true;
}

// Waits (without spinning) until the driver has sent its output queue.
void TWriteThread::waitTransmitted()
{
    while (!terminated() && !core_.lost) {
        int queued = 0;
        if (::ioctl(core_.fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        const int baud = std::max(50, core_.baud.load());
        const int ms = static_cast<int>(static_cast<long long>(queued) * 11 * 1000 / baud) + 1;
        pollfd fd = {core_.writerWakeFd, POLLIN, 0};
        if (::poll(&fd, 1, ms) > 0) PortCore::drainWake(core_.writerWakeFd);
    }
}

void TWriteThread::run()
{
    PortRing &tx = core_.tx;
    bool wrote = false;
    for (;;) {
        core_.writePending.wait();
        if (terminated()) break;
        if (core_.lost) {
            tx.flush();
            core_.writePending.reset();
            continue;
        }
        size_t pos, chunk;
        uint64_t generation;
        {
            std::lock_guard<std::mutex> g(tx.lock);
            if (tx.used == 0) {
                core_.writePending.reset();  // under the lock: PutBlock sets it after adding
                pos = chunk = 0;
            } else {
                pos = tx.readPos;
                chunk = std::min(tx.used, tx.size() - tx.readPos);
            }
            generation = tx.generation;
        }
        if (chunk == 0) {
            if (wrote && (core_.monitorEvents & core_.handledEvents & eventBit(evTxEmpty))) {
                waitTransmitted();
                if (!terminated()) core_.recordEvents(eventBit(evTxEmpty));
            }
            wrote = false;
            continue;
        }
        const ssize_t n = ::write(core_.fd, tx.bytes.data() + pos, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                waitWritable();
                continue;
            }
            // An unplugged adapter: retrying would spin; give up and let the port close.
            core_.markLost(errno);
            continue;
        }
        {
            std::lock_guard<std::mutex> g(tx.lock);
            if (generation == tx.generation) {
                tx.used -= static_cast<size_t>(n);
                tx.readPos = (tx.readPos + static_cast<size_t>(n)) % tx.size();
            }
        }
        wrote = true;
    }
}

// ---- event threads ---------------------------------------------------------------------

void TReadEventThread::run()
{
    std::shared_ptr<WindowCaller::Ticket> delivery;
    for (;;) {
        core_.dataArrived.wait();
        if (terminated()) break;
        // One delivery at a time: the one posted before must have run (or been released by a
        // close) before the next goes out. Waiting for it here rather than right after posting
        // spares this thread a wake-up per delivery; it has nothing else to do meanwhile.
        if (delivery) WindowCaller::wait(*delivery);
        if (terminated()) break;
        delivery = caller_.post(deliver_);
    }
}

void TStatusEventThread::run()
{
    for (;;) {
        core_.statusChanged.wait();
        if (terminated()) break;
        int error = 0;
        const TEventStates mask = core_.takeEvents(&error);
        if (mask) caller_.call([this, mask, error] { deliver_(mask, error); });
    }
}
