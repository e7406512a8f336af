/*
 * Runs a loopback Modbus TCP gateway for tests. start binds a kernel-chosen loopback port and
 * spawns an accept thread, and each accepted client gets its own thread running serve. serve reads
 * whole frames, passes each to forward and writes the reply back. forward counts the request under
 * the shared mutex, relays it to the unit's routed controller over a connection that belongs to
 * this client, and builds an exception reply when nothing usable comes back. The atomic stopping_
 * flag is checked by every waiting read and by the accept loop, which lets stop join all threads.
 */
#include "tests/support/modbus_gateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace simtest {

namespace {

constexpr int kPollMs = 100;          // how often a waiting thread looks at the stop flag
constexpr int kBackendWaitMs = 5000;  // a controller that has not answered by then gets none
// Exception code put after the function byte when a unit has no route or its controller gave no
// reply.
constexpr unsigned char kGatewayTargetFailed = 11;

// Reads exactly `n` bytes; false on end of stream, error, stop or (with a deadline) time-out.
bool readFull(int fd, unsigned char *out, size_t n, const std::atomic<bool> &stopping, int waitMs = -1)
{
    // The deadline is consulted only when waitMs is non-negative; with the default -1 the read
    // waits for data, end of stream or stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    size_t got = 0;
    while (got < n) {
        if (stopping) return false;
        if (waitMs >= 0 && std::chrono::steady_clock::now() > deadline) return false;
        pollfd p {fd, POLLIN, 0};
        // A bounded poll rather than a blocking read, so the stop flag is rechecked at least every
        // kPollMs.
        const int ready = poll(&p, 1, kPollMs);
        if (ready < 0) return false;
        if (ready == 0) continue;
        const ssize_t r = read(fd, out + got, n - got);
        // Zero means the peer closed the stream, so a partial frame is dropped rather than
        // awaited.
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

bool writeFull(int fd, const unsigned char *data, size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE; short sends
        // resume from where they stopped.
        const ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

int connectTo(const Endpoint &e)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(e.port));
    // The host must be a dotted IPv4 literal; any failure closes the socket and yields -1, which
    // forward treats as an unreachable controller.
    if (inet_pton(AF_INET, e.host.c_str(), &a.sin_addr) != 1 ||
        connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A frame's MBAP header plus the rest it announces; empty when none came.
std::vector<unsigned char> readFrame(int fd, const std::atomic<bool> &stopping, int waitMs = -1)
{
    std::vector<unsigned char> frame(7);
    if (!readFull(fd, frame.data(), 7, stopping, waitMs)) return {};
    // The MBAP length counts from the unit byte onward, and the unit is already among the seven
    // header bytes: a length of 6 gives a 12-byte frame, so 5 more bytes are read.
    const int length = frame[4] << 8 | frame[5];
    // A length below 2 would leave no function code, which forward reads at index 7.
    if (length < 2 || length > 254) return {};
    frame.resize(size_t(6 + length));
    if (!readFull(fd, frame.data() + 7, size_t(length - 1), stopping, waitMs)) return {};
    return frame;
}

}  // namespace

ModbusGateway::~ModbusGateway()
{
    stop();
}

bool ModbusGateway::start(const std::map<int, Endpoint> &routes)
{
    routes_ = routes;
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return false;
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &size) != 0) {
        close(listener_);
        listener_ = -1;
        return false;
    }
    // The port was left zero at bind, so the kernel chose a free one, and getsockname read it back
    // into a.
    port_ = ntohs(a.sin_port);
    // routes_ is written only before this thread exists, and the serving threads then only read
    // it, without the mutex.
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

std::map<int, int> ModbusGateway::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void ModbusGateway::stop()
{
    // A gateway that never started, or was already stopped, has no threads to join.
    if (listener_ < 0) return;
    stopping_ = true;
    // The acceptor is joined before the client list is taken, so no client thread can be added
    // after the swap; a client blocked on a backend may take up to kBackendWaitMs to notice
    // stopping_.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> clients;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clients.swap(clients_);
    }
    for (std::thread &t : clients) t.join();
    close(listener_);
    listener_ = -1;
}

void ModbusGateway::acceptLoop()
{
    while (!stopping_) {
        pollfd p {listener_, POLLIN, 0};
        // A time-out or an error just loops back to recheck the stop flag.
        if (poll(&p, 1, kPollMs) <= 0) continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The lock guards clients_ against stop swapping it out.
        std::lock_guard<std::mutex> lock(mutex_);
        clients_.emplace_back([this, client] { serve(client); });
    }
}

void ModbusGateway::serve(int client)
{
    // A backend connection opens on the first request for a unit and is reused for this client's
    // later ones.
    std::map<int, int> backends;  // unit -> this client's connection to its controller
    for (;;) {
        const std::vector<unsigned char> request = readFrame(client, stopping_);
        // The loop ends on a closed connection, a bad length field or stop.
        if (request.empty()) break;
        const std::vector<unsigned char> reply = forward(request, backends);
        if (!writeFull(client, reply.data(), reply.size())) break;
    }
    for (const auto &b : backends)
        if (b.second >= 0) close(b.second);
    close(client);
}

std::vector<unsigned char> ModbusGateway::forward(
    const std::vector<unsigned char> &request, std::map<int, int> &backends)
{
    const int unit = request[6];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted before routing, so requests for units without a route are counted too.
        ++requests_[unit];
    }
    std::vector<unsigned char> reply;
    const auto route = routes_.find(unit);
    if (route != routes_.end()) {
        auto b = backends.find(unit);
        if (b == backends.end()) b = backends.emplace(unit, connectTo(route->second)).first;
        const int fd = b->second;
        if (fd >= 0 && writeFull(fd, request.data(), request.size()))
            reply = readFrame(fd, stopping_, kBackendWaitMs);
        // A failed or silent backend is closed and forgotten, so the next request for the unit
        // opens a fresh connection.
        if (reply.empty()) {
            if (fd >= 0) close(fd);
            backends.erase(b);
        }
    }
    if (reply.empty()) {
        // The exception frame is built from the request's first eight bytes; a length of 3 covers
        // the unit, the function with its high bit set, and the code appended below.
        reply.assign(request.begin(), request.begin() + 8);
        reply[4] = 0;
        reply[5] = 3;
        reply[7] = static_cast<unsigned char>(request[7] | 0x80);
        reply.push_back(kGatewayTargetFailed);
    }
    // The peer's own transaction identifier and unit, whatever the controller put there.
    std::memcpy(reply.data(), request.data(), 2);
    reply[6] = request[6];
    return reply;
}

}  // namespace simtest
