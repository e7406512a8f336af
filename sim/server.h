#pragma once
// The links: Modbus TCP listeners and connections, Modbus RTU lines (a pty or a serial
// device), all served from one poll() loop. libmodbus parses every request (and checks
// its CRC) and builds every reply; the loop frames the bytes, applies the faults and
// sends the reply, possibly late or in pieces.

#include <modbus.h>

#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "sim/device.h"
#include "sim/scenario.h"

namespace sim {

using Clock = std::chrono::steady_clock;

class Server
{
public:
    explicit Server(std::vector<std::unique_ptr<Device>> &devices);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Each returns false and sets *error with a readable reason.
    bool listenTcp(const Endpoint &e, Device *device, int *boundPort, std::string *error);
    bool openPty(std::string *slavePath, std::string *error);
    bool openSerial(const std::string &path, int baud, char parity, std::string *error);

    // Other descriptors the loop watches (control channel); the callback runs when the
    // descriptor is readable or closed.
    void watch(int fd, std::function<void()> onReadable);
    void unwatch(int fd);

    void setVerbose(bool v) { verbose_ = v; }
    int dropConnections(Device *device);  // closes its TCP connections; returns how many
    int connectionCount(Device *device) const;

    // Serves until stop() or a termination signal; returns 0.
    int run();
    void stop() { stopping_ = true; }
    static void installSignalHandlers();

private:
    struct Pending {
        Clock::time_point due;
        std::string bytes;
    };
    struct Output {
        std::deque<Pending> queue;
        size_t bytes = 0;  // queued, not yet sent
        bool closeAfter = false;
        bool full() const;
    };
    // Bytes received and not yet taken as frames; frames are taken by offset and the
    // buffer is compacted once per round, never beyond its bound.
    struct Input {
        std::string bytes;
        size_t pos = 0;
        size_t pending() const { return bytes.size() - pos; }
        void compact();
    };
    struct Listener {
        int fd;
        Device *device;
        std::string name;
    };
    struct Connection {
        int fd;
        Device *device;
        Input in;
        Output out;
        bool dead = false;
    };
    struct Line {
        int fd;
        int keepOpen = -1;  // pty slave held open so that the master never sees a hang-up
        bool ownsFd = true;
        modbus_t *serialCtx = nullptr;
        Input in;
        Clock::time_point lastByte;
        bool discarding = false;  // an over-long frame: its bytes go until the next silence
        Output out;
    };
    struct Watch {
        int fd;
        std::function<void()> callback;
    };
    struct Reply {
        std::vector<Pending> pieces;
        bool drop = false;
    };

    Reply handle(Device &d, const std::string &frame, LinkKind link);
    void schedule(Output &o, const Reply &r);
    bool flush(int fd, Output &o, bool socket);  // false: the peer is gone
    void readTcp(Connection &c);
    void serveTcp(Connection &c);
    bool tcpFrameWaiting(const Connection &c) const;
    void readLine(Line &l, Clock::time_point now);
    void serveLine(Line &l, bool gapPassed);
    void drainCapture();
    Device *deviceAt(int address) const;
    int nextTimeoutMs(Clock::time_point now) const;

    std::vector<std::unique_ptr<Device>> &devices_;
    std::vector<Listener> listeners_;
    std::list<Connection> connections_;
    std::vector<std::unique_ptr<Line>> lines_;
    std::vector<Watch> watches_;
    int capture_[2] = {-1, -1};
    modbus_t *tcpCtx_ = nullptr;
    modbus_t *rtuCtx_ = nullptr;
    bool verbose_ = false;
    bool stopping_ = false;
};

}  // namespace sim
