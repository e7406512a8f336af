/*
 * Serves the simulated devices over Modbus TCP listeners and RTU lines (a pty or a serial port)
 * from a single poll loop. Each round reads peer bytes into per-peer input buffers and cuts them
 * into frames: TCP by the MBAP length field, RTU by the length implied by the function code or by
 * 30 ms of line silence. handle passes each frame through a local socket pair to a libmodbus
 * context that only parses the request and builds the reply against the device's register mapping.
 * A fault decision per request can silence, drop, delay, corrupt, truncate or split the reply,
 * whose pieces are queued with due times and written once they are due and the peer is writable.
 * SIGINT and SIGTERM reach the loop through a self-pipe whose read end is always the first poll
 * entry.
 */
#include "sim/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// Self-pipe shared by onSignal and run; it stays -1 until installSignalHandlers creates it, and
// poll ignores a negative fd.
int g_signalPipe[2] = {-1, -1};

// Does only async-signal-safe work: it writes one byte to wake poll and restores errno for the
// interrupted code. With a full non-blocking pipe the write fails instead of blocking, and the
// bytes already in the pipe still wake the loop.
void onSignal(int)
{
    const int saved = errno;
    const char c = 's';
    if (g_signalPipe[1] >= 0) {
        ssize_t n = write(g_signalPipe[1], &c, 1);
        (void)n;
    }
    errno = saved;
}

// Adds O_NONBLOCK and keeps the other file status flags.
void setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Reads a big-endian 16-bit field as Modbus sends it: bytes 0x01 0x2C give 300.
int be16(const uint8_t *p)
{
    return (p[0] << 8) | p[1];
}

// Length of the RTU request that starts the buffer: >0 known, -1 need more bytes,
// 0 unknown function (the frame ends at the next silence).
int rtuRequestLength(const char *b, size_t size)
{
    // Lengths count the address byte and the two-byte CRC. Function 3 is address, function,
    // start(2), count(2), CRC(2) = 8. For function 16 the byte count at b[6] gives 9 + N, so
    // writing two registers (N = 4) takes 13. For function 23 the byte count sits at b[10].
    if (size < 2) return -1;
    const int fc = static_cast<uint8_t>(b[1]);
    switch (fc) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        return 8;
    case 15:
    case 16:
        return size < 7 ? -1 : 9 + static_cast<uint8_t>(b[6]);
    case 22:
        return 10;
    case 23:
        return size < 11 ? -1 : 13 + static_cast<uint8_t>(b[10]);
    default:
        return 0;
    }
}

// The length libmodbus reads for the request that starts `f` (header, function, the
// function's fixed part, the data it announces, checksum); 0 when `f` is too short to
// tell. A frame shorter than that would keep libmodbus waiting its byte time-out.
size_t libmodbusRequestLength(const std::string &f, size_t header, size_t checksum)
{
    // header is 7 for the TCP MBAP header or 1 for the RTU address, and checksum is 0 or 2. For
    // function 16 with byte count 4 this gives 7+1+5+4+0 = 17 on TCP and 1+1+5+4+2 = 13 on RTU,
    // which matches rtuRequestLength. Functions not listed here count no fixed part.
    if (f.size() < header + 1) return 0;
    const int fc = static_cast<uint8_t>(f[header]);
    size_t meta = 0, data = 0;
    if (fc <= 6) {
        meta = 4;
    } else if (fc == 15 || fc == 16) {
        meta = 5;
        if (f.size() < header + 6) return 0;
        data = static_cast<uint8_t>(f[header + 5]);
    } else if (fc == 22) {
        meta = 6;
    } else if (fc == 23) {
        meta = 9;
        if (f.size() < header + 10) return 0;
        data = static_cast<uint8_t>(f[header + 9]);
    }
    return header + 1 + meta + data + checksum;
}

// Produces space-separated uppercase pairs such as "01 03 00 00" for log lines.
std::string hex(const std::string &b)
{
    std::string s;
    char buf[4];
    for (unsigned char c : b) {
        snprintf(buf, sizeof buf, "%02X ", c);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// Line silence that ends an RTU frame of unknown function and makes a still incomplete frame be
// dropped.
constexpr auto kRtuGap = std::chrono::milliseconds(30);
// Per connection or line: bytes not yet taken as frames, and replies not yet sent (above
// that the peer is not read until it takes its replies). Each round serves a few frames of
// each peer, so that one busy peer never holds up the others or a stop signal.
constexpr size_t kInputLimit = 16 * 1024;
constexpr size_t kOutputLimit = 64 * 1024;
constexpr int kFramesPerRound = 32;
// The largest RTU frame Modbus allows. An unknown function's input past this length is discarded
// without waiting for silence.
constexpr size_t kRtuMaxFrame = 256;

}  // namespace

// A soft limit: run and the serve functions stop taking input at this size, but schedule can still
// push a whole reply past it.
bool Server::Output::full() const
{
    return bytes >= kOutputLimit;
}

// Drops the consumed prefix [0, pos) once per read. Serving frames only advances pos, so each
// frame does not pay for an erase.
void Server::Input::compact()
{
    if (pos == 0) return;
    bytes.erase(0, pos);
    pos = 0;
}

// The pipe is created only once. Both ends are non-blocking, so the handler never blocks and run's
// drain loop ends when the pipe is empty. sa_flags is zero (no SA_RESTART), so a signal interrupts
// poll with EINTR, which run tolerates. SIGPIPE is ignored so that writing to a departed peer
// returns an error instead of ending the process.
void Server::installSignalHandlers()
{
    if (g_signalPipe[0] < 0 && pipe(g_signalPipe) == 0) {
        setNonBlocking(g_signalPipe[0]);
        setNonBlocking(g_signalPipe[1]);
        fcntl(g_signalPipe[0], F_SETFD, FD_CLOEXEC);
        fcntl(g_signalPipe[1], F_SETFD, FD_CLOEXEC);
    }
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Both contexts are pointed at capture_[0] and never connected. handle writes a request into
// capture_[1], modbus_receive reads it from capture_[0], and modbus_reply writes the answer back
// there for handle to collect at capture_[1]. The 50 ms indication and byte time-outs bound the
// wait when a frame is shorter than libmodbus expects. With no error recovery, libmodbus does not
// try to reconnect or flush the pair.
Server::Server(std::vector<std::unique_ptr<Device>> &devices) : devices_(devices)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, capture_) != 0)
        throw std::runtime_error(std::string("socketpair: ") + strerror(errno));
    setNonBlocking(capture_[0]);
    setNonBlocking(capture_[1]);
    // Both contexts only parse and build frames: their "socket" is our capture pair.
    tcpCtx_ = modbus_new_tcp("127.0.0.1", 502);
    rtuCtx_ = modbus_new_rtu("/dev/null", 38400, 'N', 8, 1);
    if (!tcpCtx_ || !rtuCtx_) throw std::runtime_error("libmodbus: cannot create a context");
    for (modbus_t *c : {tcpCtx_, rtuCtx_}) {
        modbus_set_socket(c, capture_[0]);
        modbus_set_indication_timeout(c, 0, 50000);
        modbus_set_byte_timeout(c, 0, 50000);
        modbus_set_response_timeout(c, 0, 1000);
        modbus_set_error_recovery(c, MODBUS_ERROR_RECOVERY_NONE);
    }
}

// A line opened through libmodbus is closed by modbus_close. Any other line's fd is closed only
// when ownsFd is set. keepOpen is the pty slave held by openPty.
Server::~Server()
{
    for (auto &l : listeners_) close(l.fd);
    for (auto &c : connections_) close(c.fd);
    for (auto &l : lines_) {
        if (l->serialCtx) {
            modbus_close(l->serialCtx);
            modbus_free(l->serialCtx);
        } else if (l->ownsFd) {
            close(l->fd);
        }
        if (l->keepOpen >= 0) close(l->keepOpen);
    }
    // the contexts never connected anything: free without closing the capture pair
    modbus_free(tcpCtx_);
    modbus_free(rtuCtx_);
    close(capture_[0]);
    close(capture_[1]);
}

// Accepts only numeric IPv4 addresses; host names fail inet_pton. Port 0 lets the system pick one,
// and getsockname reads back the real port for *boundPort and the listener's name. SO_REUSEADDR
// allows a rebind while old connections linger in TIME_WAIT.
bool Server::listenTcp(const Endpoint &e, Device *device, int *boundPort, std::string *error)
{
    const std::string name = e.host + ":" + std::to_string(e.port);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(e.port));
    if (inet_pton(AF_INET, e.host.c_str(), &a.sin_addr) != 1) {
        *error = "cannot listen on " + name + ": not an IPv4 address";
        return false;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = "cannot listen on " + name + ": " + strerror(errno);
        return false;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
        *error = "cannot listen on " + name + ": " + strerror(errno);
        close(fd);
        return false;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    *boundPort = ntohs(a.sin_port);
    setNonBlocking(fd);
    listeners_.push_back({fd, device, e.host + ":" + std::to_string(*boundPort)});
    return true;
}

// On success *slavePath names the device clients should open. The master is the line's fd, and the
// slave is kept as keepOpen until destruction.
bool Server::openPty(std::string *slavePath, std::string *error)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        *error = std::string("cannot create a pty: ") + strerror(errno);
        if (master >= 0) close(master);
        return false;
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        *error = std::string("cannot name the pty: ") + strerror(errno);
        close(master);
        return false;
    }
    // Hold the slave open in raw mode: no echo of our replies back to us, no hang-up
    // on the master while no client has the port open.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        *error = std::string("cannot open the pty ") + name + ": " + strerror(errno);
        close(master);
        return false;
    }
    termios t {};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    tcsetattr(slave, TCSANOW, &t);
    setNonBlocking(master);
    auto line = std::make_unique<Line>();
    line->fd = master;
    line->keepOpen = slave;
    lines_.push_back(std::move(line));
    *slavePath = name;
    return true;
}

// libmodbus opens and configures the port. Its fd is then read directly by the loop, and the
// context is kept so the destructor can close it with modbus_close.
bool Server::openSerial(const std::string &path, int baud, char parity, std::string *error)
{
    // libmodbus sets the line up (speed, parity, raw mode); the loop then reads its fd.
    modbus_t *ctx = modbus_new_rtu(path.c_str(), baud, parity, 8, 1);
    if (!ctx) {
        *error = "cannot use " + path + ": " + modbus_strerror(errno);
        return false;
    }
    if (modbus_connect(ctx) != 0) {
        *error = "cannot open " + path + ": " + modbus_strerror(errno);
        modbus_free(ctx);
        return false;
    }
    auto line = std::make_unique<Line>();
    line->fd = modbus_get_socket(ctx);
    line->serialCtx = ctx;
    setNonBlocking(line->fd);
    lines_.push_back(std::move(line));
    return true;
}

// The callback runs at the end of a round in run, when fd reports POLLIN, POLLHUP or POLLERR.
void Server::watch(int fd, std::function<void()> onReadable)
{
    watches_.push_back({fd, std::move(onReadable)});
}

// Marks entries rather than erasing them, so a callback can unwatch while run walks its copy. run
// then skips the callback and erases the entry at the end of the round.
void Server::unwatch(int fd)
{
    for (auto &w : watches_)
        if (w.fd == fd) w.fd = -1;  // removed after the current round
}

// Only marks the connections and returns how many. run closes them later in the round, and because
// flush skips dead connections, their queued replies are never sent.
int Server::dropConnections(Device *device)
{
    int n = 0;
    for (auto &c : connections_) {
        if (c.device == device && !c.dead) {
            c.dead = true;
            ++n;
        }
    }
    return n;
}

int Server::connectionCount(Device *device) const
{
    int n = 0;
    for (const auto &c : connections_) n += c.device == device && !c.dead;
    return n;
}

// Returns the first device with that address. nullptr means the frame belongs to another station.
Device *Server::deviceAt(int address) const
{
    for (const auto &d : devices_)
        if (d->address() == address) return d.get();
    return nullptr;
}

// Empties both ends so that bytes left by a rejected or partial exchange are not read as part of
// the next request or reply.
void Server::drainCapture()
{
    char buf[512];
    for (int fd : capture_)
        while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) { }
}

Server::Reply Server::handle(Device &d, const std::string &frame, LinkKind link)
{
    Reply out;
    modbus_t *ctx = link == LinkKind::Tcp ? tcpCtx_ : rtuCtx_;
    // A frame must carry what it announces before libmodbus sees it.
    const size_t header = link == LinkKind::Tcp ? 7 : 1;
    const size_t need = libmodbusRequestLength(frame, header, link == LinkKind::Tcp ? 0 : 2);
    const int fc = frame.size() > header ? static_cast<uint8_t>(frame[header]) : -1;
    // For 15, 16 and 23 the byte count fixes the exact size, so a longer frame is refused too. For
    // example, an RTU function 16 frame with byte count 4 must be exactly 13 bytes. For other
    // functions only a short frame is refused.
    if (need == 0 || frame.size() < need || ((fc == 15 || fc == 16 || fc == 23) && frame.size() != need)) {
        if (verbose_)
            fprintf(stderr, "device %d: frame of %zu bytes does not match its length (%zu), ignored: %s\n",
                d.index(), frame.size(), need, hex(frame).c_str());
        return out;
    }
    // Makes libmodbus accept the address the frame carries; serveLine has already routed it to
    // this device.
    if (link == LinkKind::Rtu) modbus_set_slave(ctx, static_cast<uint8_t>(frame[0]));
    drainCapture();
    // The whole frame goes in before modbus_receive runs. A short send abandons the request
    // without a reply.
    if (send(capture_[1], frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
        return out;
    uint8_t req[MODBUS_MAX_ADU_LENGTH];
    // rc is the length of the ADU that libmodbus copied into req. 0 is reported as "not for this
    // device".
    const int rc = modbus_receive(ctx, req);
    if (rc <= 0) {
        if (verbose_)
            fprintf(stderr, "device %d: request rejected (%s): %s\n", d.index(),
                rc < 0 ? modbus_strerror(errno) : "not for this device", hex(frame).c_str());
        drainCapture();
        return out;
    }
    // req[off] is the function code: off is 7 on TCP and 1 on RTU.
    const int off = modbus_get_header_length(ctx);
    Request q;
    q.link = link;
    q.function = req[off];
    q.start = be16(req + off + 1);
    // A single write (functions 5 and 6) covers one item. Functions 5 and 15 leave writeStart at
    // -1, so coil writes bypass checkWrite and afterWrite.
    q.count = 1;
    int writeStart = -1;
    std::vector<uint16_t> values;
    switch (q.function) {
    case 3:
    case 4:
    case 1:
    case 2:
        q.count = be16(req + off + 3);
        break;
    case 6:
        writeStart = q.start;
        values.push_back(static_cast<uint16_t>(be16(req + off + 3)));
        break;
    case 16:
        q.count = be16(req + off + 3);
        writeStart = q.start;
        // Values start at off+6, after start, count and byte count. The rc bound keeps a byte
        // count smaller than count from reading past the ADU.
        for (int i = 0; i < q.count && off + 6 + 2 * i + 1 < rc; ++i)
            values.push_back(static_cast<uint16_t>(be16(req + off + 6 + 2 * i)));
        break;
    case 23:
        q.count = be16(req + off + 3);
        // Function 23 layout: read start at off+1, read count at off+3, write start at off+5,
        // write count at off+7, byte count at off+9, values from off+10. q.start and q.count
        // describe the read half.
        writeStart = be16(req + off + 5);
        for (int i = 0; i < be16(req + off + 7) && off + 10 + 2 * i + 1 < rc; ++i)
            values.push_back(static_cast<uint16_t>(be16(req + off + 10 + 2 * i)));
        break;
    default:
        break;
    }
    // Counted before silence and faults, so a silent device still records every request that
    // reached it.
    ++d.requests;
    if (d.silent) {
        drainCapture();
        return out;
    }
    const FaultDecision f = decideFault(d.faults, q);
    if (verbose_)
        fprintf(stderr, "device %d %s: function %d, register %d, count %d%s%s\n", d.index(),
            link == LinkKind::Tcp ? "tcp" : "rtu", q.function, q.start, q.count,
            f.action == FaultAction::None ? "" : ", fault: ",
            f.action == FaultAction::None ? "" : faultActionName(f.action));
    // RTU has no connection to close, so Drop acts like Silence there. On TCP, out.drop makes
    // serveTcp mark the connection dead.
    if (f.action == FaultAction::Silence || (f.action == FaultAction::Drop && link == LinkKind::Rtu)) {
        drainCapture();
        return out;
    }
    if (f.action == FaultAction::Drop) {
        drainCapture();
        out.drop = true;
        return out;
    }

    bool wrote = false;
    if (f.action == FaultAction::Exception) {
        modbus_reply_exception(ctx, req, static_cast<unsigned>(f.code));
    } else {
        // A non-zero code from checkWrite is sent as an exception, and modbus_reply then never
        // applies the write to the mapping.
        const int ex = writeStart >= 0 ? d.checkWrite(writeStart, values) : 0;
        if (ex) {
            modbus_reply_exception(ctx, req, static_cast<unsigned>(ex));
        } else {
            // Fills the read range of the mapping before modbus_reply copies from it. Coil and
            // discrete reads (1, 2) are not prepared.
            if (q.function == 3 || q.function == 4 || q.function == 23) d.prepareRead(q.start, q.count);
            modbus_reply(ctx, req, rc, d.mapping());
            wrote = writeStart >= 0;
        }
    }
    std::string reply;
    char buf[512];
    // Collects everything modbus_reply wrote into the pair.
    for (;;) {
        const ssize_t n = recv(capture_[1], buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    drainCapture();
    const size_t fcAt = static_cast<size_t>(off);
    // afterWrite runs only when the reply's function byte has the high bit clear. modbus_reply can
    // answer with an exception itself, for example for an address outside the mapping.
    if (wrote && reply.size() > fcAt && static_cast<uint8_t>(reply[fcAt]) < 0x80)
        d.afterWrite(writeStart, static_cast<int>(values.size()));
    // No reply means no pieces, so the peer hears nothing.
    if (reply.empty()) return out;

    switch (f.action) {
    case FaultAction::BadCrc:
        // On RTU the last CRC byte is inverted. On TCP bit 0x40 of the function code is flipped,
        // so 0x03 becomes 0x43.
        if (link == LinkKind::Rtu)
            reply.back() = static_cast<char>(reply.back() ^ 0xFF);
        else if (reply.size() > fcAt)  // no CRC on TCP: spoil the function code instead
            reply[fcAt] = static_cast<char>(reply[fcAt] ^ 0x40);
        break;
    case FaultAction::Truncate:
        // Keeps the first f.bytes bytes; a limit at or above the size leaves the reply whole. A
        // limit of 0 leaves nothing to send.
        reply.resize(std::min(reply.size(), static_cast<size_t>(f.bytes)));
        break;
    default:
        break;
    }
    // The fault's delay applies to the first piece; later split pieces add pauseMs each.
    auto due = Clock::now() + std::chrono::milliseconds(f.delayMs);
    if (f.action == FaultAction::Split) {
        size_t i = 0;
        // Piece sizes come from f.pieces and then f.chunk for the rest. For example, a 9-byte
        // reply with pieces {2, 3} and chunk 4 is sent as 2, 3 and 4 bytes, pauseMs apart. substr
        // clamps the last piece.
        for (size_t k = 0; i < reply.size(); ++k) {
            const size_t n = static_cast<size_t>(k < f.pieces.size() ? f.pieces[k] : f.chunk);
            out.pieces.push_back({due, reply.substr(i, n)});
            i += n;
            due += std::chrono::milliseconds(f.pauseMs);
        }
    } else if (!reply.empty()) {
        out.pieces.push_back({due, reply});
    }
    return out;
}

// A piece due before the last queued one waits for it. For example, a new reply with no delay
// behind a piece due in 500 ms also leaves in 500 ms.
void Server::schedule(Output &o, const Reply &r)
{
    for (const Pending &p : r.pieces) {
        Pending q = p;
        if (!o.queue.empty() && q.due < o.queue.back().due)
            q.due = o.queue.back().due;  // replies leave in the order of the requests
        o.bytes += q.bytes.size();
        o.queue.push_back(std::move(q));
    }
}

// Writes due pieces from the front. A partial write keeps the remainder at the front and stops.
// Would-block and EINTR return true, leaving the rest for a later POLLOUT. Only a hard error
// returns false. Sockets use send with MSG_NOSIGNAL, and lines use write.
bool Server::flush(int fd, Output &o, bool socket)
{
    const auto now = Clock::now();
    while (!o.queue.empty() && o.queue.front().due <= now) {
        std::string &b = o.queue.front().bytes;
        const ssize_t n = socket ? send(fd, b.data(), b.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                                 : write(fd, b.data(), b.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
            return false;
        }
        o.bytes -= static_cast<size_t>(n);
        b.erase(0, static_cast<size_t>(n));
        if (!b.empty()) return true;
        o.queue.pop_front();
    }
    return true;
}

// Reads until input reaches kInputLimit or the socket has no data. A zero read (peer closed) or a
// hard error marks the connection dead; EINTR just ends this read.
void Server::readTcp(Connection &c)
{
    c.in.compact();
    char buf[4096];
    while (c.in.bytes.size() < kInputLimit) {
        const size_t room = std::min(sizeof buf, kInputLimit - c.in.bytes.size());
        const ssize_t n = recv(c.fd, buf, room, MSG_DONTWAIT);
        if (n == 0) {
            c.dead = true;
            break;
        }
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.dead = true;
            break;
        }
        c.in.bytes.append(buf, static_cast<size_t>(n));
    }
}

// Needs the 7-byte MBAP header. The length at offset 4 counts the unit id and the PDU, so a frame
// is 6 + len bytes: len 6 gives a 12-byte request. An out-of-range length counts as waiting so
// serveTcp reaches the close. A full output queue holds the frame back.
bool Server::tcpFrameWaiting(const Connection &c) const
{
    if (c.dead || c.out.full() || c.in.pending() < 7) return false;
    const int len = be16(reinterpret_cast<const uint8_t *>(c.in.bytes.data() + c.in.pos) + 4);
    return len < 2 || len > 254 || c.in.pending() >= 6 + static_cast<size_t>(len);
}

// Handles up to kFramesPerRound frames. Input beyond that stays buffered for the next round.
void Server::serveTcp(Connection &c)
{
    for (int k = 0; k < kFramesPerRound && tcpFrameWaiting(c); ++k) {
        const char *p = c.in.bytes.data() + c.in.pos;
        const int len = be16(reinterpret_cast<const uint8_t *>(p) + 4);
        if (len < 2 || len > 254) {  // not Modbus TCP: give up on this peer
            if (verbose_)
                fprintf(stderr, "device %d: bad MBAP length %d, closing the connection\n", c.device->index(),
                    len);
            c.dead = true;
            break;
        }
        const size_t total = 6 + static_cast<size_t>(len);
        const std::string frame(p, total);
        c.in.pos += total;
        const Reply r = handle(*c.device, frame, LinkKind::Tcp);
        // The connection's remaining input is discarded with it.
        if (r.drop) {
            c.dead = true;
            break;
        }
        schedule(c.out, r);
    }
}

// taken bounds one call to kInputLimit even while discarding, when bytes does not grow. lastByte
// moves on any byte, discarded ones too, so silence is timed from the last byte actually seen.
void Server::readLine(Line &l, Clock::time_point now)
{
    l.in.compact();
    char buf[1024];
    size_t taken = 0;
    while (taken < kInputLimit && l.in.bytes.size() < kInputLimit) {
        const size_t room = std::min(sizeof buf, kInputLimit - l.in.bytes.size());
        const ssize_t n = read(l.fd, buf, room);
        if (n <= 0) break;
        taken += static_cast<size_t>(n);
        l.lastByte = now;
        if (!l.discarding) l.in.bytes.append(buf, static_cast<size_t>(n));
    }
}

// gapPassed means at least kRtuGap has elapsed since the last byte. While discarding, nothing is
// served until that silence ends the over-long frame.
void Server::serveLine(Line &l, bool gapPassed)
{
    if (l.discarding) {
        if (!gapPassed) return;
        l.discarding = false;
    }
    for (int k = 0; k < kFramesPerRound && l.in.pending() > 0 && !l.out.full(); ++k) {
        const char *p = l.in.bytes.data() + l.in.pos;
        const size_t have = l.in.pending();
        int need = rtuRequestLength(p, have);
        // Once the line is silent, every buffered byte is taken as the frame.
        if (need == 0 && gapPassed) need = static_cast<int>(have);  // unknown function: the silence ends it
        // After silence, the incomplete rest of the buffer is dropped. Before silence, only
        // over-long input of an unknown function is dropped, and discarding then swallows
        // everything until the line goes quiet.
        if (need <= 0 || have < static_cast<size_t>(need)) {
            if (gapPassed) {
                if (verbose_)
                    fprintf(stderr, "rtu: incomplete frame dropped: %s\n", hex(std::string(p, have)).c_str());
                l.in.bytes.clear();
                l.in.pos = 0;
            } else if (need == 0 && have > kRtuMaxFrame) {
                // No RTU frame is that long: drop it and what follows until the line is silent.
                if (verbose_) fprintf(stderr, "rtu: over-long frame dropped (%zu bytes so far)\n", have);
                l.in.bytes.clear();
                l.in.pos = 0;
                l.discarding = true;
            }
            return;
        }
        const std::string frame(p, static_cast<size_t>(need));
        l.in.pos += static_cast<size_t>(need);
        Device *d = deviceAt(static_cast<uint8_t>(frame[0]));
        // The frame is consumed without a reply, leaving the answer to the station that owns the
        // address.
        if (!d) continue;  // another station's frame
        schedule(l.out, handle(*d, frame, LinkKind::Rtu));
    }
}

// Returns 0 when a complete frame is already waiting. A line with pending input or in discarding
// mode wakes at lastByte + kRtuGap so the silence can be judged. duration_cast truncates, so 1 is
// added: 12.7 ms becomes 12 and then 13, keeping poll from waking just before the deadline. The
// result is capped at 1000 ms.
int Server::nextTimeoutMs(Clock::time_point now) const
{
    Clock::time_point next = Clock::time_point::max();
    // Replies already due wait for POLLOUT; only later ones set the time-out.
    auto consider = [&](const Output &o) {
        if (!o.queue.empty() && o.queue.front().due > now) next = std::min(next, o.queue.front().due);
    };
    for (const auto &c : connections_) {
        if (tcpFrameWaiting(c)) return 0;
        consider(c.out);
    }
    for (const auto &l : lines_) {
        if (!l->out.full() && l->in.pending() > 0) {
            const int need = rtuRequestLength(l->in.bytes.data() + l->in.pos, l->in.pending());
            if (need > 0 && l->in.pending() >= static_cast<size_t>(need)) return 0;
        }
        consider(l->out);
        if ((l->in.pending() > 0 && !l->out.full()) || l->discarding)
            next = std::min(next, l->lastByte + kRtuGap);
    }
    if (next == Clock::time_point::max()) return 1000;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(ms + 1, 0, 1000));
}

// Poll entries are laid out as signal pipe, listeners, connections, lines, watches. The indexes
// are fixed before any accept, so new connections are handled from the next round on.
int Server::run()
{
    std::vector<pollfd> fds;
    while (!stopping_) {
        fds.clear();
        fds.push_back({g_signalPipe[0], POLLIN, 0});
        for (const auto &l : listeners_) fds.push_back({l.fd, POLLIN, 0});
        const size_t connBase = fds.size();
        const size_t connCount = connections_.size();
        const auto before = Clock::now();
        // A peer is read only while its output is below the limit and its input has room, so a
        // peer that does not read its replies stops being read. POLLOUT is asked for only when the
        // front piece is due.
        auto events = [before](const Input &in, const Output &out) {
            short ev = 0;
            if (!out.full() && in.pending() < kInputLimit) ev |= POLLIN;  // a peer that does not read waits
            if (!out.queue.empty() && out.queue.front().due <= before) ev |= POLLOUT;
            return ev;
        };
        for (const auto &c : connections_) fds.push_back({c.fd, events(c.in, c.out), 0});
        for (const auto &l : lines_) fds.push_back({l->fd, events(l->in, l->out), 0});
        const size_t watchBase = fds.size();
        // A copy, so callbacks that call watch or unwatch do not shift the entries matched to fds.
        const std::vector<Watch> watches = watches_;
        for (const auto &w : watches) fds.push_back({w.fd, POLLIN, 0});

        const int rc = poll(fds.data(), fds.size(), nextTimeoutMs(Clock::now()));
        // EINTR is not fatal; the pipe byte left by the signal is seen by the next poll.
        if (rc < 0 && errno != EINTR) {
            perror("ktzrpn-sim: poll");
            return 1;
        }
        // Any event on the pipe drains it and ends run at once, before this round's peers are
        // served.
        if (fds[0].revents) {
            char c;
            while (read(g_signalPipe[0], &c, 1) > 0) { }
            break;
        }
        size_t i = 1;
        for (const auto &l : listeners_) {
            if (fds[i++].revents & POLLIN) {
                for (;;) {
                    // Accepts until none is pending. TCP_NODELAY sends small replies and split
                    // pieces without Nagle's delay. Each connection serves the listener's device.
                    const int cfd = accept4(l.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (cfd < 0) break;
                    const int one = 1;
                    setsockopt(cfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    connections_.push_back({cfd, l.device, {}, {}, false});
                    if (verbose_)
                        fprintf(stderr, "device %d: connection on %s\n", l.device->index(), l.name.c_str());
                }
            }
        }
        // connections accepted in this round have no poll entry yet
        auto it = connections_.begin();
        // Only the first connCount connections have poll entries; the ones accepted this round
        // were appended after them.
        for (size_t k = 0; k < connCount; ++k, ++it)
            if (fds[connBase + k].revents & (POLLIN | POLLHUP | POLLERR)) readTcp(*it);
        // Every connection is served, including ones without events, so frames left by the
        // per-round cap are not stranded.
        for (auto &c : connections_) serveTcp(c);
        i = connBase + connCount;
        const auto now = Clock::now();
        for (auto &l : lines_) {
            if (fds[i++].revents & POLLIN) readLine(*l, now);
            // A line that just read bytes has lastByte equal to now, so its gap has not passed.
            serveLine(*l, now - l->lastByte >= kRtuGap);
            // Line write errors are ignored, and lines are never closed here.
            flush(l->fd, l->out, false);
        }
        for (auto &c : connections_)
            if (!c.dead && !flush(c.fd, c.out, true)) c.dead = true;
        // Closes connections marked dead this round by readTcp, serveTcp, flush or
        // dropConnections.
        for (auto c = connections_.begin(); c != connections_.end();) {
            if (c->dead) {
                if (verbose_) fprintf(stderr, "device %d: connection closed\n", c->device->index());
                close(c->fd);
                c = connections_.erase(c);
            } else {
                ++c;
            }
        }
        for (size_t w = 0; w < watches.size(); ++w) {
            if (!(fds[watchBase + w].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const int fd = watches[w].fd;
            // An earlier callback in this round may have unwatched this fd; the callback runs only
            // if the fd is still watched.
            const bool still =
                std::any_of(watches_.begin(), watches_.end(), [fd](const Watch &x) { return x.fd == fd; });
            if (still) watches[w].callback();
        }
        // Unwatched entries are erased only after all callbacks, so the copy stays aligned with
        // fds during the loop.
        watches_.erase(
            std::remove_if(watches_.begin(), watches_.end(), [](const Watch &w) { return w.fd < 0; }),
            watches_.end());
    }
    // Reached when stopping_ is set; a signal leaves through the break above.
    return 0;
}

}  // namespace sim
