/*
 * Runs the simulator as a child process with its standard input, output and error on three pipes,
 * and gives tests blocking calls bounded by deadlines. start spawns the child and reads its output
 * lines until "ready", taking the announced pty path and TCP endpoints on the way. command writes
 * one line to standard input and reads one reply line from the same buffered output. Standard
 * error is drained into err_ on each read and at the end. stop and the destructor signal the child
 * and reap it, and free functions open libmodbus masters with short reply time-outs.
 */
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char **environ;

namespace simtest {

namespace {

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string simPath()
{
    return KTZRPN_SIM_PATH;
}

namespace {

// Temporary directories of this process, removed when it ends.
struct TempDirs {
    std::vector<std::string> dirs;
    ~TempDirs()
    {
        for (const auto &d : dirs) {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    }
};
TempDirs g_tempDirs;

}  // namespace

std::string writeTempFile(const std::string &name, const std::string &text)
{
    // mkdtemp fills in the XXXXXX in place, so each call gets a new directory of its own; on
    // failure the caller gets an empty path.
    char dir[] = "/tmp/ktzrpn-sim-test-XXXXXX";
    if (!mkdtemp(dir)) return {};
    g_tempDirs.dirs.push_back(dir);
    const std::string path = std::string(dir) + "/" + name;
    std::ofstream(path) << text;
    return path;
}

SimProcess::~SimProcess()
{
    if (pid_ > 0) stop(SIGTERM, 3000);  // a pty link it made is removed on a clean end
    for (int fd : {in_, out_, errFd_})
        if (fd >= 0) close(fd);
}

bool SimProcess::start(const std::vector<std::string> &args, int timeoutMs)
{
    int pin[2], pout[2], perr[2];
    // O_CLOEXEC keeps every pipe end out of the child except the three copied onto 0, 1 and 2, so
    // once the child exits nothing else holds its output pipe open.
    if (pipe2(pin, O_CLOEXEC) || pipe2(pout, O_CLOEXEC) || pipe2(perr, O_CLOEXEC)) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pin[0], 0);
    posix_spawn_file_actions_adddup2(&fa, pout[1], 1);
    posix_spawn_file_actions_adddup2(&fa, perr[1], 2);
    std::vector<std::string> all {simPath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent drops the child's ends; its own copy of the output write end would otherwise keep
    // readLine from ever seeing end of file.
    close(pin[0]);
    close(pout[1]);
    close(perr[1]);
    in_ = pin[1];
    out_ = pout[0];
    errFd_ = perr[0];
    // Non-blocking, so the loop in collectStderr ends when the pipe is empty instead of waiting
    // for more.
    fcntl(errFd_, F_SETFL, O_NONBLOCK);
    if (rc != 0) {
        pid_ = -1;
        return false;
    }
    const long long end = nowMs() + timeoutMs;
    std::string line;
    while (readLine(&line, static_cast<int>(std::max(0LL, end - nowMs())))) {
        lines_.push_back(line);
        if (line.rfind("pty: ", 0) == 0) pty_ = line.substr(5);
        if (line.rfind("tcp: ", 0) == 0) {
            const std::string hp = line.substr(5, line.find(' ', 5) - 5);
            const auto colon = hp.rfind(':');
            tcp_.push_back({hp.substr(0, colon), std::atoi(hp.c_str() + colon + 1)});
        }
        if (line == "ready") return true;
    }
    // it ended (or hung): collect how
    wait(2000);
    collectStderr();
    return false;
}

bool SimProcess::readLine(std::string *line, int timeoutMs)
{
    collectStderr();  // keeps the simulator from blocking on a full error pipe
    const long long end = nowMs() + timeoutMs;
    for (;;) {
        // One read may bring several lines; each call hands out the first and keeps the rest in
        // outBuf_ for later calls, command replies included.
        const auto nl = outBuf_.find('\n');
        if (nl != std::string::npos) {
            *line = outBuf_.substr(0, nl);
            outBuf_.erase(0, nl + 1);
            return true;
        }
        const long long left = end - nowMs();
        if (left <= 0) return false;
        pollfd p {out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char buf[1024];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        outBuf_.append(buf, static_cast<size_t>(n));
    }
}

void SimProcess::collectStderr()
{
    char buf[1024];
    ssize_t n;
    while ((n = read(errFd_, buf, sizeof buf)) > 0) err_.append(buf, static_cast<size_t>(n));
}

std::string SimProcess::command(const std::string &line, int timeoutMs)
{
    const std::string l = line + "\n";
    if (write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return {};
    std::string reply;
    return readLine(&reply, timeoutMs) ? reply : std::string();
}

int SimProcess::wait(int timeoutMs)
{
    const long long end = nowMs() + timeoutMs;
    while (pid_ > 0) {
        int status = 0;
        // Polled with WNOHANG and 10 ms sleeps so the deadline is checked between tries; a child
        // ended by SIGTERM (15) records 128 + 15 = 143.
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = -1;
            break;
        }
        if (nowMs() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exit_;
}

int SimProcess::stop(int signal, int timeoutMs)
{
    if (pid_ > 0) kill(pid_, signal);
    const int rc = wait(timeoutMs);
    // The child outlived the deadline, so it is killed and reaped, but -1 is still returned to
    // show it did not end on the first signal.
    if (rc == -1 && pid_ > 0) {
        kill(pid_, SIGKILL);
        wait(2000);
        return -1;
    }
    collectStderr();
    return rc;
}

namespace {
// Sets the reply time-out and connects; a context that cannot connect is freed.
modbus_t *connectWithTimeout(modbus_t *ctx, double timeoutS)
{
    if (!ctx) return nullptr;
    const auto sec = static_cast<uint32_t>(timeoutS);
    // Splits the time-out into whole seconds and microseconds: 1.5 gives 1 s and 500000 µs.
    modbus_set_response_timeout(ctx, sec, static_cast<uint32_t>((timeoutS - sec) * 1e6));
    // The context is freed here, so a caller that gets null has nothing to release.
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return nullptr;
    }
    return ctx;
}
}  // namespace

modbus_t *connectTcp(const Endpoint &e, double timeoutS)
{
    return connectWithTimeout(modbus_new_tcp(e.host.c_str(), e.port), timeoutS);
}

modbus_t *connectRtu(const std::string &path, int address, double timeoutS)
{
    // 38400 baud, no parity, 8 data bits, 1 stop bit; the slave address is set before connecting
    // so requests go to that unit.
    modbus_t *ctx = modbus_new_rtu(path.c_str(), 38400, 'N', 8, 1);
    if (ctx) modbus_set_slave(ctx, address);
    return connectWithTimeout(ctx, timeoutS);
}

void closeMaster(modbus_t *ctx)
{
    if (!ctx) return;
    modbus_close(ctx);
    modbus_free(ctx);
}

}  // namespace simtest
