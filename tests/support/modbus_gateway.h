#pragma once
// A Modbus TCP gateway for tests: listens on a loopback port of its own and routes each request
// by the unit identifier of its header to one of the controllers behind it (simulator listeners
// on other loopback ports), as a gateway routes to the addresses of its serial line. The reply
// goes back with the request's transaction identifier and unit; a unit without a route gets the
// exception "gateway target device failed to respond" (11). It serves on threads of its own, so
// a test may wait for a child process meanwhile.
#include "tests/support/sim_process.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace simtest {

class ModbusGateway
{
public:
    ModbusGateway() = default;
    ~ModbusGateway();
    ModbusGateway(const ModbusGateway &) = delete;
    ModbusGateway &operator=(const ModbusGateway &) = delete;

    // `routes`: unit -> the loopback listener of the controller it reaches. False when it cannot
    // listen.
    bool start(const std::map<int, Endpoint> &routes);
    int port() const { return port_; }
    // How many requests came for each unit so far.
    std::map<int, int> requests() const;
    void stop();

private:
    void acceptLoop();
    void serve(int client);
    // One request through its route; the reply to send back (an exception when none came).
    std::vector<unsigned char> forward(
        const std::vector<unsigned char> &request, std::map<int, int> &backends);

    std::map<int, Endpoint> routes_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ {false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> clients_;
    std::map<int, int> requests_;
};

}  // namespace simtest
