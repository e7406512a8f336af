/*
 * Keeps one map, keyed by an owner pointer, of the watched sockets under one mutex shared by the
 * public calls and one detached thread. add() registers a socket and starts the thread on its
 * first call; Busy objects count how many waits are under way on a connection and reset the
 * silence start on the first one. Every 250 ms the thread reads the kernel's byte counts of each
 * busy connection with a limit, and when they have not moved for longer than the limit it shuts
 * the socket down and records the cut as Silence. remove() must come before the socket is closed,
 * and cutOf() tells the owner why its connection was cut.
 */
#include "database/server_watch.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;
// Silence is seen at most about this much after the limit has passed.
constexpr auto kPollInterval = std::chrono::milliseconds(250);
// Marks a count that could not be read, so silence is never judged on it.
constexpr std::uint64_t kUnknown = UINT64_MAX;

struct Watched {
    int socket = -1;
    int limitMs = 0;                 // 0: not watched for silence
    int busy = 0;                    // Busy objects alive
    std::uint64_t moved = kUnknown;  // bytes received and acknowledged when last seen
    Clock::time_point lastMoved;
    ServerWatch::Cut cut = ServerWatch::Cut::None;
};

// Bytes received plus bytes sent and acknowledged; kUnknown when not a TCP connection.
std::uint64_t movedBytes(int socket)
{
    tcp_info info {};
    socklen_t size = sizeof info;
    // Fails on a socket that is not TCP, such as a Unix socket, so only TCP connections are ever
    // cut for silence.
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return kUnknown;
    // The sum moves when the server sends anything or acknowledges what was sent, so progress in
    // either direction resets the silence.
    return info.tcpi_bytes_received + info.tcpi_bytes_acked;
}

// Lives as long as the process: the thread may still look at it while statics go.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<const void *, Watched> connections;
    bool threadStarted = false;

    void run()
    {
        // The lock is held throughout except inside wait_for, which releases it while waiting.
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait_for(lock, kPollInterval);
            const Clock::time_point now = Clock::now();
            for (auto &[owner, w] : connections) {
                // Idle connections are skipped, so time spent idle never counts; the first Busy
                // takes a new baseline.
                if (w.busy == 0 || w.limitMs == 0) continue;
                const std::uint64_t moved = movedBytes(w.socket);
                if (moved == kUnknown) continue;
                // With a statement time-out of 30000 ms the limit is 35000: if the count stays
                // equal for over 35 s while busy, the socket is shut down.
                if (moved != w.moved) {
                    w.moved = moved;
                    w.lastMoved = now;
                } else if (now - w.lastMoved > std::chrono::milliseconds(w.limitMs)) {
                    ::shutdown(w.socket, SHUT_RDWR);
                    // The limit goes to 0 so the connection is cut only once; the entry stays
                    // until remove().
                    w.limitMs = 0;
                    w.cut = ServerWatch::Cut::Silence;
                }
            }
        }
    }
};

Watch &watch()
{
    // Made on first use and never deleted, so the detached thread can still use it while the
    // process exits.
    static Watch *w = new Watch;
    return *w;
}

}  // namespace

void ServerWatch::add(const void *owner, int socket, int statementTimeoutMs)
{
    // A negative socket registers nothing: cutOf() then gives None and Busy does nothing.
    if (socket < 0) return;
    Watch &w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    Watched &c = w.connections[owner];
    // Reusing an owner starts its entry from scratch, clearing an earlier cut and busy count.
    c = Watched {};
    c.socket = socket;
    // A time-out of 30000 gives 35000; 0 or less gives 0, watched only by breakAll().
    c.limitMs = statementTimeoutMs > 0 ? statementTimeoutMs + kReplyMarginMs : 0;
    // Checked under the mutex, so only one thread is ever started; it holds a reference to the
    // Watch, which is never destroyed.
    if (!w.threadStarted) {
        w.threadStarted = true;
        std::thread([&w] { w.run(); }).detach();
    }
}

void ServerWatch::remove(const void *owner)
{
    Watch &w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.connections.erase(owner);
}

void ServerWatch::breakAll()
{
    Watch &w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    for (auto &[owner, c] : w.connections) {
        ::shutdown(c.socket, SHUT_RDWR);
        // Every registered socket is shut down, busy or not; a Silence cut keeps its reason, the
        // others become Stop.
        if (c.cut == ServerWatch::Cut::None) c.cut = ServerWatch::Cut::Stop;
    }
}

ServerWatch::Cut ServerWatch::cutOf(const void *owner)
{
    Watch &w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    const auto it = w.connections.find(owner);
    // An owner never added, or already removed, reads as None.
    return it == w.connections.end() ? Cut::None : it->second.cut;
}

ServerWatch::Busy::Busy(const void *owner) : owner_(owner)
{
    Watch &w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    const auto it = w.connections.find(owner_);
    // busy++ > 0 is true when a wait is already under way, so only the outermost Busy resets the
    // baseline.
    if (it == w.connections.end() || it->second.busy++ > 0) return;
    // The silence is counted from now.
    it->second.moved = movedBytes(it->second.socket);
    it->second.lastMoved = Clock::now();
}

ServerWatch::Busy::~Busy()
{
    Watch &w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    const auto it = w.connections.find(owner_);
    // Does not go below zero, for example after add() reset the entry while a Busy was alive.
    if (it != w.connections.end() && it->second.busy > 0) --it->second.busy;
}
