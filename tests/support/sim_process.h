#pragma once
// Starts ktzrpn-sim as a child process, waits for "ready", talks to its control
// channel on standard input and stops it with a signal.

#include <modbus.h>

#include <string>
#include <vector>

namespace simtest {

std::string simPath();

// Writes `text` into a file in a fresh temporary directory and returns its path.
std::string writeTempFile(const std::string &name, const std::string &text);

struct Endpoint {
    std::string host;
    int port = 0;
};

class SimProcess
{
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts the simulator; true once it printed "ready". On failure `output()` holds
    // what it printed and `exitCode()` how it ended.
    bool start(const std::vector<std::string> &args, int timeoutMs = 10000);
    // One control command; returns the reply line ("" on time-out).
    std::string command(const std::string &line, int timeoutMs = 5000);
    // Sends the signal and waits; returns the exit status (-1 on time-out, 128+n on signal).
    int stop(int signal = 15, int timeoutMs = 5000);

    const std::vector<std::string> &stdoutLines() const { return lines_; }
    const std::string &errorOutput() const { return err_; }
    int exitCode() const { return exit_; }
    const std::string &ptyPath() const { return pty_; }
    const std::vector<Endpoint> &tcp() const { return tcp_; }
    int pid() const { return pid_; }

private:
    bool readLine(std::string *line, int timeoutMs);
    void collectStderr();
    int wait(int timeoutMs);

    int pid_ = -1;
    int in_ = -1, out_ = -1, errFd_ = -1;
    std::string outBuf_, err_;
    std::vector<std::string> lines_;
    std::string pty_;
    std::vector<Endpoint> tcp_;
    int exit_ = -1;
};

// libmodbus master on a TCP endpoint or a pty; time-outs kept short for tests.
modbus_t *connectTcp(const Endpoint &e, double timeoutS = 1.0);
modbus_t *connectRtu(const std::string &path, int address, double timeoutS = 1.0);
void closeMaster(modbus_t *ctx);

}  // namespace simtest
