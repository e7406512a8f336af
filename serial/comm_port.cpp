/*
 * Drives a serial device through a property-style port object. The window thread opens and
 * configures the device and moves bytes through two rings, while five threads share one PortCore.
 * Opening makes the descriptor and three eventfd wake-ups, then starts the status, read and write
 * threads and two event threads that hand data and status back through a WindowCaller. Each
 * delivery carries the session number of its open, so one posted before a close or reopen is
 * dropped. Closing stops every thread before the descriptors are closed and the core is freed.
 */
#include "serial/comm_port.h"

#include "common/dialogs.h"
#include "serial/port_core.h"
#include "serial/port_threads.h"
#include "serial/queued_call.h"
#include "serial/window_call.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {
const char *const kErrorCaption = "COM port error";
const char *const kWarningCaption = "COM port warning";

// The descriptor is set to -1, so a second call closes nothing.
void closeFd(int &fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}
}  // namespace

TCommPort::TCommPort(QObject *parent) : QObject(parent)
{ }

TCommPort::~TCommPort()
{
    closePort(false);
}

// ---- port choice, open and close -------------------------------------------------------

void TCommPort::SetComNumber(int number)
{
    // A new port number closes the open port and does not reopen it.
    comNumber_ = number;
    ClosePort();
}

void TCommPort::setPortName(const QString &devicePath)
{
    portName_ = devicePath;
    ClosePort();
}

QString TCommPort::devicePath() const
{
    // Without a path set, port 1 maps to /dev/ttyS0 and port 3 to /dev/ttyS2.
    return portName_.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(comNumber_ - 1) : portName_;
}

void TCommPort::SetOpen(bool open)
{
    if (open == Open()) return;
    if (open)
        OpenPort();
    else
        ClosePort();
}

void TCommPort::OpenPort()
{
    // closing_ keeps a handler called during a close from opening a new port before the old one is
    // released.
    if (Open() || closing_) return;

    // Exclusive, existing device, and a terminal: a path from the settings that names a
    // plain file or a busy port is refused like a missing one.
    const QByteArray path = QFile::encodeName(devicePath());
    int fd = path.isEmpty() ? -1 : ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    bool ok = fd >= 0 && ::isatty(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    auto core = std::make_unique<PortCore>();
    if (ok) {
        // A freshly opened port starts with empty queues; bytes left from before are not ours
        // (on a pty they may even block the far end until flushed).
        ::tcflush(fd, TCIOFLUSH);
        // The threads' wake-ups; without them (no descriptors left) the port cannot work.
        core->statusWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        core->writerWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        core->readerWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        ok = core->statusWakeFd >= 0 && core->writerWakeFd >= 0 && core->readerWakeFd >= 0;
    }
    // A failed open releases whatever was acquired, shows the dialog and leaves the port closed.
    if (!ok) {
        closeFd(fd);
        closeFd(core->statusWakeFd);
        closeFd(core->writerWakeFd);
        closeFd(core->readerWakeFd);
        dialogs().message(kErrorCaption, "Can't open COM port", DialogIcon::Error, {DialogButton::Ok});
        return;
    }
    ::ioctl(fd, TIOCEXCL);
    core->fd = fd;
    // The ring sizes are read only here, which is why the size setters reopen the port.
    core->rx.bytes.assign(inSize_, 0);
    core->tx.bytes.assign(outSize_, 0);
    core->control = settings_.control;
    core->monitorEvents = monitorEvents_;
    core->eventChar = eventChar_;
    core->baud = GetBaud();
    int bits = 0;
    core->modemLines = ::ioctl(fd, TIOCMGET, &bits) == 0;  // a pty has none
    struct stat st { };
    // Slaves of Unix 98 ptys (majors 136..143) have no wire and so no line format.
    hasLineFormat_ = !(
        ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143);
    // Each open gets a new session number. Callbacks bound to it are ignored once the port has
    // been closed or reopened.
    const quint64 session = ++session_;
    // onLost runs on a port thread, so the close happens later on the window thread through
    // postQueued.
    core->onLost = [this, session](int error) {
        postQueued(this, [this, session, error] { deviceLost(session, error); });
    };
    core_ = std::move(core);
    // The line settings reach the device before any thread starts.
    applyFields(FieldAll);

    caller_ = std::make_unique<WindowCaller>(this);
    noteHandlers();
    PortCore &c = *core_;
    statusThread_ = std::make_unique<TStatusThread>(c);
    statusThread_->start();
    readThread_ = std::make_unique<TReadThread>(c);
    readThread_->start();
    // Each wake-up event is cleared right before the thread that waits on it is started.
    c.writePending.reset();
    writeThread_ = std::make_unique<TWriteThread>(c);
    writeThread_->start();
    c.dataArrived.reset();
    readEventThread_ =
        std::make_unique<TReadEventThread>(c, *caller_, [this, session] { deliverData(session); });
    readEventThread_->start();
    c.statusChanged.reset();
    statusEventThread_ = std::make_unique<TStatusEventThread>(
        c, *caller_, [this, session](TEventStates mask, int error) { deliverStatus(session, mask, error); });
    statusEventThread_->start();

    // The kernel raises DTR and RTS at open; the properties say otherwise.
    applyModemOutputs();
    if (OnOpen) OnOpen(this, 0);
}

void TCommPort::ClosePort()
{
    closePort(true);
}

void TCommPort::closePort(bool raiseEvent)
{
    // A close requested from a handler while closing returns at once.
    if (!Open() || closing_) return;
    closing_ = true;
    // The line states are cleared first, so CTS(), DSR(), DCD() and Ring() read false during the
    // close.
    core_->cts = core_->dsr = core_->dcd = core_->ring = false;
    // Release a delivery the window thread is not serving right now (we are the window
    // thread); the event threads then see their stop flag instead of waiting for it.
    caller_->shutdown();
    // stop is called on every thread before any is destroyed. caller_ is freed only after the
    // event threads that hold a reference to it.
    statusThread_->stop();
    readThread_->stop();
    writeThread_->stop();
    readEventThread_->stop();
    statusEventThread_->stop();
    statusThread_.reset();
    readThread_.reset();
    writeThread_.reset();
    readEventThread_.reset();
    statusEventThread_.reset();
    caller_.reset();

    ::ioctl(core_->fd, TIOCNXCL);
    closeFd(core_->fd);
    closeFd(core_->statusWakeFd);
    closeFd(core_->writerWakeFd);
    closeFd(core_->readerWakeFd);
    core_.reset();
    // closing_ is cleared before OnClose, so the handler may open the port again.
    closing_ = false;
    if (raiseEvent && OnClose) OnClose(this);
}

void TCommPort::reopen()
{
    if (!Open()) return;
    ClosePort();
    OpenPort();
}

void TCommPort::deviceLost(quint64 session, int error)
{
    // The session is checked again after OnErrorSignal because that handler may close or reopen
    // the port. Then the new session is not closed and no dialog is shown.
    if (session != session_ || !Open()) return;
    if (OnErrorSignal) OnErrorSignal(this, error);
    if (session != session_ || !Open()) return;
    ClosePort();
    dialogs().message(
        kErrorCaption, "COM port device is no longer available", DialogIcon::Error, {DialogButton::Ok});
}

// ---- deliveries on the window thread ---------------------------------------------------

void TCommPort::noteHandlers()
{
    // Records which events have a handler assigned, so the port's threads can see it. The
    // deliveries, PutBlock and GetBlock call it, so handlers assigned since the last call are
    // noticed.
    if (!core_) return;
    TEventStates mask = 0;
    const std::pair<TEventState, const TNotifyEvent *> handlers[] = {{evCTS, &OnCTSSignal},
        {evRlsd, &OnDCDSignal}, {evDSR, &OnDSRSignal}, {evRing, &OnRingSignal}, {evRxChar, &OnRxDSignal},
        {evRxEventChar, &OnRxEventSignal}, {evTxEmpty, &OnTxDSignal}, {evBreak, &OnBreakSignal}};
    for (const auto &h : handlers)
        if (*h.second) mask |= eventBit(h.first);
    if (OnErrorSignal) mask |= eventBit(evError);
    core_->handledEvents = mask;
}

void TCommPort::deliverData(quint64 session)
{
    noteHandlers();
    if (session != session_ || !Open() || closing_) return;
    const unsigned used = GetInBuffUsed();
    if (used == 0) return;  // an earlier delivery already took the bytes
    if (OnDataReceived) OnDataReceived(this, static_cast<int>(used));
}

void TCommPort::deliverStatus(quint64 session, TEventStates mask, int error)
{
    struct Entry {
        TEventState event;
        TNotifyEvent TCommPort::*handler;
    };
    // Handlers run in this fixed order for one status change, and the error handler runs last.
    static const Entry kOrder[] = {
        {evCTS, &TCommPort::OnCTSSignal},
        {evRlsd, &TCommPort::OnDCDSignal},
        {evDSR, &TCommPort::OnDSRSignal},
        {evRing, &TCommPort::OnRingSignal},
        {evRxChar, &TCommPort::OnRxDSignal},
        {evRxEventChar, &TCommPort::OnRxEventSignal},
        {evTxEmpty, &TCommPort::OnTxDSignal},
        {evBreak, &TCommPort::OnBreakSignal},
    };
    noteHandlers();
    mask &= monitorEvents_;  // no longer watched: not reported
    for (const Entry &e : kOrder) {
        if (session != session_ || !Open() || closing_) return;  // a handler closed the port
        if ((mask & eventBit(e.event)) && this->*e.handler) (this->*e.handler)(this);
    }
    if (session != session_ || !Open() || closing_) return;
    if ((mask & eventBit(evError)) && OnErrorSignal) OnErrorSignal(this, error);
}

// ---- modem lines -----------------------------------------------------------------------

void TCommPort::applyModemOutputs()
{
    if (!Open()) return;
    // A pty has no modem lines: the calls fail and the stored values stay.
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    ::ioctl(core_->fd, dtr_ ? TIOCMBIS : TIOCMBIC, &dtr);
    ::ioctl(core_->fd, rts_ ? TIOCMBIS : TIOCMBIC, &rts);
}

void TCommPort::SetDTR(bool on)
{
    dtr_ = on;
    applyModemOutputs();
}

void TCommPort::SetRTS(bool on)
{
    rts_ = on;
    applyModemOutputs();
}

void TCommPort::SetBreak(bool on)
{
    if (Open()) ::ioctl(core_->fd, on ? TIOCSBRK : TIOCCBRK);
}

void TCommPort::SendBreak(int ticks)
{
    SetBreak(true);
    // Blocks the calling thread for ticks × 55 ms, for example 3 ticks for 165 ms. A negative
    // count gives no wait, but the break is still set and cleared.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, ticks) * 55));
    SetBreak(false);
}

void TCommPort::PowerOn()
{
    SetDTR(true);
    SetRTS(true);
}

void TCommPort::PowerOff()
{
    SetDTR(false);
    SetRTS(false);
}

bool TCommPort::CTS() const
{
    return core_ && core_->cts;
}
bool TCommPort::DSR() const
{
    return core_ && core_->dsr;
}
bool TCommPort::DCD() const
{
    return core_ && core_->dcd;
}
bool TCommPort::Ring() const
{
    return core_ && core_->ring;
}

bool TCommPort::GetModemState(int line) const
{
    int bits = 0;
    if (!Open() || ::ioctl(core_->fd, TIOCMGET, &bits) != 0) return false;
    switch (line) {
    case 1:
        return bits & TIOCM_CTS;
    case 2:
        return bits & TIOCM_DSR;
    case 3:
        return bits & TIOCM_RNG;
    case 4:
        return bits & TIOCM_CAR;
    default:
        return false;
    }
}

// ---- buffers ---------------------------------------------------------------------------

void TCommPort::SetIBuffSize(unsigned size)
{
    // The open port is closed and opened again with new rings, so bytes still queued in the old
    // rings are dropped.
    inSize_ = std::max(1u, size);  // a ring needs at least one byte
    reopen();
}

void TCommPort::SetOBuffSize(unsigned size)
{
    outSize_ = std::max(1u, size);
    reopen();
}

unsigned TCommPort::GetInBuffUsed() const
{
    return core_ ? static_cast<unsigned>(core_->rx.usedCount()) : 0;
}

unsigned TCommPort::GetInBuffFree() const
{
    return core_ ? static_cast<unsigned>(core_->rx.size() - core_->rx.usedCount()) : 0;
}

unsigned TCommPort::GetOutBuffUsed() const
{
    return core_ ? static_cast<unsigned>(core_->tx.usedCount()) : 0;
}

unsigned TCommPort::GetOutBuffFree() const
{
    return core_ ? static_cast<unsigned>(core_->tx.size() - core_->tx.usedCount()) : 0;
}

// This is the kernel's output queue, not the port's own ring.
unsigned TCommPort::GetOutQueCount() const
{
    int queued = 0;
    if (!Open() || ::ioctl(core_->fd, TIOCOUTQ, &queued) != 0) return 0;
    return static_cast<unsigned>(std::max(0, queued));
}

int TCommPort::PutBlock(const void *buffer, int length)
{
    if (!Open() || length <= 0 || !buffer) return 0;
    noteHandlers();
    PortCore &core = *core_;
    PortRing &tx = core.tx;
    const auto *src = static_cast<const uint8_t *>(buffer);
    // Accepted as ever: at most the ring's free space, whatever the driver takes at once.
    size_t writePos, accepted, direct = 0;
    {
        std::lock_guard<std::mutex> g(tx.lock);
        // With a ring of 10 holding 7 bytes, a 5-byte block accepts only 3 and returns 3. The rest
        // is simply not taken.
        accepted = std::min(static_cast<size_t>(length), tx.size() - tx.used);
        // The first free slot follows the used bytes: with readPos 8 and 7 used in a ring of 10,
        // writePos is 5.
        writePos = (tx.readPos + tx.used) % tx.size();
        // Nothing waits in the ring and the writer is not writing (it empties the ring only
        // after its write): what the driver takes now needs no hand-over to the writer.
        // Under the lock, so the writer cannot start on bytes queued meanwhile.
        if (tx.used == 0 && core.writeAtOnce()) {
            ssize_t n;
            do n = ::write(core.fd, src, accepted);
            while (n < 0 && errno == EINTR);
            // EAGAIN or a failure: the writer takes the bytes (and reports a lost device).
            if (n > 0) direct = static_cast<size_t>(n);
        }
    }
    const size_t n = accepted - direct;
    if (n == 0) return static_cast<int>(accepted);
    src += direct;
    // The free part is touched by this side only: copy outside the lock.
    const size_t first = std::min(n, tx.size() - writePos);
    std::memcpy(tx.bytes.data() + writePos, src, first);
    std::memcpy(tx.bytes.data(), src + first, n - first);
    {
        std::lock_guard<std::mutex> g(tx.lock);
        // used grows only after the copy, so the writer never takes bytes that are not yet in
        // place.
        tx.used += n;
    }
    core.writePending.set();
    return static_cast<int>(accepted);
}

bool TCommPort::PutChar(char c)
{
    return PutBlock(&c, 1) == 1;
}

int TCommPort::PutString(const char *text)
{
    return text ? PutBlock(text, static_cast<int>(std::strlen(text))) : 0;
}

int TCommPort::GetBlock(void *buffer, int length)
{
    if (!Open() || length <= 0 || !buffer) return 0;
    PortRing &rx = core_->rx;
    size_t readPos, avail;
    {
        std::lock_guard<std::mutex> g(rx.lock);
        // The read position and count are taken under the lock. The copy runs outside it because
        // the reader thread only appends past the used part.
        readPos = rx.readPos;
        avail = rx.used;
    }
    const size_t n = std::min(static_cast<size_t>(length), avail);
    if (n == 0) return 0;
    const size_t first = std::min(n, rx.size() - readPos);
    auto *dst = static_cast<uint8_t *>(buffer);
    std::memcpy(dst, rx.bytes.data() + readPos, first);
    std::memcpy(dst + first, rx.bytes.data(), n - first);
    {
        std::lock_guard<std::mutex> g(rx.lock);
        rx.readPos = (rx.readPos + n) % rx.size();
        rx.used -= n;
    }
    noteHandlers();
    if (core_->readerStalled.exchange(false)) PortCore::wake(core_->readerWakeFd);  // room again
    return static_cast<int>(n);
}

char TCommPort::GetChar()
{
    char c = 0;
    return GetBlock(&c, 1) == 1 ? c : 0;
}

// The kernel's input queue and the ring are both emptied, and a reader waiting for room is woken.
void TCommPort::FlushInBuffer()
{
    if (!Open()) return;
    ::tcflush(core_->fd, TCIFLUSH);
    core_->rx.flush();
    if (core_->readerStalled.exchange(false)) PortCore::wake(core_->readerWakeFd);
}

void TCommPort::FlushOutBuffer()
{
    if (!Open()) return;
    {
        std::lock_guard<std::mutex> g(core_->tx.lock);
        core_->writePending.reset();
    }
    core_->tx.flush();
    ::tcflush(core_->fd, TCOFLUSH);
}

// ---- line settings ---------------------------------------------------------------------

void TCommPort::applyFields(unsigned fields, bool quietStopBits)
{
    if (!Open()) return;
    // The core gets the current control and baud before the device is set. Each refused field is
    // then reported in one dialog, for example "Can't set baud rate 9600, parity on COM port".
    core_->control = settings_.control;
    core_->baud = GetBaud();
    reportRefused(applyLineSettings(core_->fd, settings_, fields, hasLineFormat_), quietStopBits);
}

void TCommPort::reportRefused(unsigned refused, bool quietStopBits)
{
    if (quietStopBits) refused &= ~FieldStopBits;  // BitsWarning has just said so
    if (!refused) return;
    QStringList what;
    if (refused & FieldRate) what << QStringLiteral("baud rate %1").arg(GetBaud());
    if (refused & FieldParity) what << "parity";
    if (refused & FieldDataBits) what << "data bits";
    if (refused & FieldStopBits) what << "stop bits";
    if (refused & FieldControl) what << "flow control";
    dialogs().message(kErrorCaption, "Can't set " + what.join(", ") + " on COM port", DialogIcon::Error,
        {DialogButton::Ok});
}

bool TCommPort::bitsWarning()
{
    // The warning only informs: the settings are kept and applied anyway. The result tells
    // applyFields to leave a refused stop-bits setting out of the error dialog.
    const int bits = settings_.dataBits;
    const char *text = nullptr;
    if (bits == 5 && settings_.stopBits == sb2_0)
        text = "Invalid combination (5 data bits with 2 stop bits)";
    else if (bits >= 6 && bits <= 8 && settings_.stopBits == sb1_5)
        text = "Invalid combination (6,7 or 8 data bits with 1.5 stop bits)";
    if (text) dialogs().message(kWarningCaption, text, DialogIcon::Warning, {DialogButton::Ok});
    return text != nullptr;
}

void TCommPort::SetBaud(int baud)
{
    TBaudRate rate;
    // A baud value without a matching rate is ignored.
    if (baudRateFromValue(baud, &rate)) SetBaudRate(rate);
}

void TCommPort::SetBaudRate(TBaudRate rate)
{
    // A rate whose value is 0 is ignored and the stored rate stays.
    if (baudRateValue(rate) == 0) return;
    settings_.rate = rate;
    applyFields(FieldRate);
}

void TCommPort::SetComControl(TComControl control)
{
    settings_.control = control;
    applyFields(FieldControl);
}

void TCommPort::SetParity(TParity parity)
{
    settings_.parity = parity;
    applyFields(FieldParity);
}

void TCommPort::SetStopBits(TStopBits stopBits)
{
    settings_.stopBits = stopBits;
    const bool warned = bitsWarning();
    applyFields(FieldStopBits, warned);
}

void TCommPort::SetDataBits(uint16_t bits)
{
    // Out-of-range counts become 8, so 9 or 4 data bits set 8.
    settings_.dataBits = bits >= 5 && bits <= 8 ? bits : 8;
    const bool warned = bitsWarning();
    // 1.5 stop bits depend on the data bits: apply both.
    applyFields(FieldDataBits | FieldStopBits, warned);
}

void TCommPort::setMonitorEvents(TEventStates events)
{
    // Bits outside kAllEvents are dropped, and the status thread is woken so it sees the new mask.
    monitorEvents_ = events & kAllEvents;
    if (!Open()) return;
    core_->monitorEvents = monitorEvents_;
    PortCore::wake(core_->statusWakeFd);
}

void TCommPort::SetXonLim(uint16_t limit)
{
    // The limit is only stored.
    xonLim_ = limit;
}

void TCommPort::SetXoffLim(uint16_t limit)
{
    // The limit is capped by the input ring size at the time of the call: with inSize_ 1024, a
    // limit of 4000 becomes 1024. A later size change does not cap it again.
    xoffLim_ = static_cast<uint16_t>(std::min<unsigned>({limit, inSize_, 65535u}));
}

void TCommPort::SetXonChar(uint8_t c)
{
    settings_.xonChar = c;
    applyFields(FieldControl);
}

void TCommPort::SetXoffChar(uint8_t c)
{
    settings_.xoffChar = c;
    applyFields(FieldControl);
}

void TCommPort::SetEventChar(uint8_t c)
{
    eventChar_ = c;
    // While closed, the character is stored and reaches the core at the next open.
    if (Open()) core_->eventChar = c;
}
