// Figures of the serial port component on a pty:
//  1. the delay from the last byte written by the far end to OnDataReceived on the window
//     thread (median and worst over 1000 replies);
//  2. the time of one CmdReadMainWindow1 exchange (8-byte request, 241-byte reply) through
//     TCommPort alone, through the request engine over it, and through libmodbus's RTU
//     client, on the same kind of pty with the same responder;
//  3. the CPU time an open, idle port costs.
// The engine and libmodbus take turns of 50 exchanges, so that both meet the same load of the
// machine. Beside each exchange figure: the context switches of the whole process per
// exchange (the responder thread included, on both sides). Arguments pick parts: delay port engine
// libmodbus idle (all when none).
#include "common/scripted_dialogs.h"
#include "modbus/command_table.h"
#include "modbus/crc.h"
#include "modbus/exchange_log.h"
#include "modbus/frames.h"
#include "modbus/request_engine.h"
#include "serial/comm_port.h"
#include "serial/comm_port_serial_link.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 1000;

struct Pty {
    int master = -1;
    QString slave;
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = QString::fromLocal8Bit(ptsname(master));
    }
    ~Pty() { close(master); }
};

bool writeAll(int fd, const uint8_t *p, int n)
{
    while (n > 0) {
        const ssize_t k = write(fd, p, static_cast<size_t>(n));
        if (k <= 0) return false;
        p += k;
        n -= static_cast<int>(k);
    }
    return true;
}

// Reads exactly n bytes; false on time-out or when told to stop.
bool readExactly(int fd, uint8_t *p, int n, const std::atomic<bool> &stop)
{
    while (n > 0 && !stop) {
        pollfd f {fd, POLLIN, 0};
        if (poll(&f, 1, 100) <= 0) continue;
        const ssize_t k = read(fd, p, static_cast<size_t>(n));
        if (k <= 0) return false;
        p += k;
        n -= static_cast<int>(k);
    }
    return n == 0;
}

std::vector<uint8_t> readReply(int registers)
{
    std::vector<uint8_t> r(static_cast<size_t>(3 + 2 * registers + 2));
    r[0] = 1;
    r[1] = 3;
    r[2] = static_cast<uint8_t>(2 * registers);
    for (int i = 0; i < 2 * registers; ++i) r[static_cast<size_t>(3 + i)] = static_cast<uint8_t>(i * 7);
    const uint16_t crc = ModbusCrc16(r.data(), static_cast<uint8_t>(r.size() - 2));
    r[r.size() - 2] = static_cast<uint8_t>(crc >> 8);
    r[r.size() - 1] = static_cast<uint8_t>(crc & 0xFF);
    return r;
}

struct Stats {
    double median, worst, mean;
};

// Voluntary and involuntary context switches of every thread of the process so far.
long contextSwitches()
{
    rusage r {};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_nvcsw + r.ru_nivcsw;
}

double perRun(long switches)
{
    return static_cast<double>(switches) / kRuns;
}

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    return {v[v.size() / 2], v.back(), sum / static_cast<double>(v.size())};
}

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// 1. Delivery delay: the far end writes a 13-byte reply; the window thread notes when
// OnDataReceived has seen its last byte.
void deliveryDelay()
{
    Pty pty;
    TCommPort port;
    port.setPortName(pty.slave);
    port.SetBaud(38400);
    const std::vector<uint8_t> reply = readReply(4);
    const int size = static_cast<int>(reply.size());

    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::atomic<bool> stop {false};
    Clock::time_point written;
    std::vector<double> delays;
    int got = 0;
    QEventLoop loop;

    port.OnDataReceived = [&](TCommPort *sender, int count) {
        std::vector<char> buf(static_cast<size_t>(count));
        got += sender->GetBlock(buf.data(), count);
        if (got < size) return;
        const auto now = Clock::now();
        Clock::time_point t0;  // set before the write began, so read under the lock
        {
            std::lock_guard<std::mutex> g(m);
            t0 = written;
        }
        delays.push_back(microseconds(now - t0));
        got = 0;
        if (static_cast<int>(delays.size()) == kRuns) {
            loop.quit();
            return;
        }
        {
            std::lock_guard<std::mutex> g(m);
            go = true;
        }
        cv.notify_one();
    };
    port.OpenPort();
    if (!port.Open()) {
        std::printf("cannot open %s\n", qPrintable(pty.slave));
        return;
    }
    std::thread peer([&] {
        for (;;) {
            std::unique_lock<std::mutex> g(m);
            cv.wait(g, [&] { return go || stop; });
            if (stop) return;
            go = false;
            // Stamped just before the write: the reply may be delivered before write() returns.
            written = Clock::now();
            g.unlock();
            writeAll(pty.master, reply.data(), size);
        }
    });
    {
        std::lock_guard<std::mutex> g(m);
        go = true;
    }
    cv.notify_one();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    {
        std::lock_guard<std::mutex> g(m);
        stop = true;
    }
    cv.notify_one();
    peer.join();
    port.ClosePort();
    if (delays.size() < static_cast<size_t>(kRuns)) {
        std::printf("delivery delay: only %zu of %d replies arrived\n", delays.size(), kRuns);
        return;
    }
    const Stats s = stats(delays);
    std::printf("Delivery delay, last byte written by the far end -> OnDataReceived on the window "
                "thread (%d replies of %d bytes):\n  median %.1f us, mean %.1f us, worst %.1f us\n",
        kRuns, size, s.median, s.mean, s.worst);
}

// A device on the master side: answers each 8-byte read request with the reply.
class Responder
{
public:
    Responder(int master, std::vector<uint8_t> reply) : master_(master), reply_(std::move(reply))
    {
        thread_ = std::thread([this] {
            uint8_t req[8];
            while (readExactly(master_, req, 8, stop_)) writeAll(master_, reply_.data(), int(reply_.size()));
        });
    }
    ~Responder()
    {
        stop_ = true;
        thread_.join();
    }

private:
    int master_;
    std::vector<uint8_t> reply_;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

// 2a. One CmdReadMainWindow1 exchange through TCommPort: write the request, assemble the
// reply in OnDataReceived to its expected length, check its CRC.
void exchangeThroughCommPort(const CommandRow &row)
{
    Pty pty;
    TCommPort port;
    port.setPortName(pty.slave);
    port.SetBaud(38400);
    const int expected = 2 * row.registers + 5;
    uint8_t request[kMaxFrameLength];
    const int requestLength = BuildRtuReadRequest(request, 1, 3, row.startRegister, row.registers);

    std::vector<uint8_t> reply;
    std::vector<double> times;
    Clock::time_point started;
    QEventLoop loop;
    int bad = 0;
    auto send = [&] {
        reply.clear();
        started = Clock::now();
        port.PutBlock(request, requestLength);
    };
    port.OnDataReceived = [&](TCommPort *sender, int count) {
        const size_t at = reply.size();
        reply.resize(at + static_cast<size_t>(count));
        reply.resize(at + static_cast<size_t>(sender->GetBlock(reply.data() + at, count)));
        if (static_cast<int>(reply.size()) < expected) return;
        const uint16_t crc = ModbusCrc16(reply.data(), static_cast<uint8_t>(expected - 2));
        if (reply[static_cast<size_t>(expected - 2)] != (crc >> 8) ||
            reply[static_cast<size_t>(expected - 1)] != (crc & 0xFF))
            ++bad;
        times.push_back(microseconds(Clock::now() - started));
        if (static_cast<int>(times.size()) == kRuns)
            loop.quit();
        else
            send();
    };
    port.OpenPort();
    Responder device(pty.master, readReply(row.registers));
    const long switches = contextSwitches();
    send();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const double switchesPerRun = perRun(contextSwitches() - switches);
    port.ClosePort();
    if (times.size() < static_cast<size_t>(kRuns)) {
        std::printf("TCommPort exchange: only %zu of %d replies\n", times.size(), kRuns);
        return;
    }
    const Stats s = stats(times);
    std::printf("  TCommPort alone:      median %.1f us, mean %.1f us, worst %.1f us, %.1f switches%s\n",
        s.median, s.mean, s.worst, switchesPerRun, bad ? " (CRC errors!)" : "");
}

// Times of one side of the comparison, gathered block by block.
struct Side {
    std::vector<double> times;
    long switches = 0;
    int failures = 0;

    template<class Exchange>
    void runBlock(int n, Exchange &&exchange)
    {
        const long before = contextSwitches();
        for (int i = 0; i < n; ++i) {
            const auto t0 = Clock::now();
            if (!exchange()) ++failures;
            times.push_back(microseconds(Clock::now() - t0));
        }
        switches += contextSwitches() - before;
    }
    double print(const char *label) const
    {
        if (times.empty()) return 0;
        const Stats s = stats(times);
        std::printf("  %-21s median %.1f us, mean %.1f us, worst %.1f us, %.1f switches%s\n", label, s.median,
            s.mean, s.worst, static_cast<double>(switches) / static_cast<double>(times.size()),
            failures ? " (failures!)" : "");
        return s.median;
    }
};

// 2b. The whole request: RequestEngine::sendCommand over CommPortSerialLink (frame built,
// input discarded, sent, reply assembled, checked and dispatched; exchange log off).
class EngineSide
{
public:
    explicit EngineSide(const CommandRow &row) : row_(row), engine_(log_)
    {
        port_.setPortName(pty_.slave);
        port_.SetBaud(38400);
        port_.OpenPort();
        link_.deliverTo([this](const QByteArray &chunk) { engine_.onSerialData(chunk); });
        engine_.setUseTcp(false);
        engine_.setSerialLink(&link_);
        engine_.setBatchOperationActive(false);
        device_ = std::make_unique<Responder>(pty_.master, readReply(row.registers));
    }
    ~EngineSide()
    {
        port_.ClosePort();
        device_.reset();
    }
    bool exchange() { return engine_.sendCommand(row_.type, 1); }

private:
    const CommandRow &row_;
    Pty pty_;
    TCommPort port_;
    CommPortSerialLink link_ {port_};
    ExchangeLog log_;
    RequestEngine engine_;
    std::unique_ptr<Responder> device_;
};

// 2c. The same exchange with libmodbus's RTU client (blocking, on this thread).
class LibmodbusSide
{
public:
    explicit LibmodbusSide(const CommandRow &row)
        : row_(row), device_(pty_.master, readReply(row.registers)), regs_(static_cast<size_t>(row.registers))
    {
        ctx_ = modbus_new_rtu(pty_.slave.toLocal8Bit().constData(), 38400, 'N', 8, 1);
        if (!ctx_ || modbus_set_slave(ctx_, 1) != 0 || modbus_connect(ctx_) != 0) {
            std::printf("  libmodbus: cannot open %s\n", qPrintable(pty_.slave));
            if (ctx_) modbus_free(ctx_);
            ctx_ = nullptr;
        }
    }
    ~LibmodbusSide()
    {
        if (!ctx_) return;
        modbus_close(ctx_);
        modbus_free(ctx_);
    }
    bool ready() const { return ctx_ != nullptr; }
    bool exchange()
    {
        return modbus_read_registers(ctx_, row_.startRegister, row_.registers, regs_.data()) ==
            row_.registers;
    }

private:
    const CommandRow &row_;
    Pty pty_;
    Responder device_;
    std::vector<uint16_t> regs_;
    modbus_t *ctx_ = nullptr;
};

// 2b and 2c in turns of kBlock exchanges, so that both sides see the same load of the machine.
void engineBesideLibmodbus(const CommandRow &row, bool engine, bool libmodbus)
{
    constexpr int kBlock = 50;
    std::unique_ptr<EngineSide> ours;
    std::unique_ptr<LibmodbusSide> theirs;
    if (engine) ours = std::make_unique<EngineSide>(row);
    if (libmodbus) theirs = std::make_unique<LibmodbusSide>(row);
    if (theirs && !theirs->ready()) theirs.reset();
    Side oursSide, theirsSide;
    for (int done = 0; done < kRuns; done += kBlock) {
        if (ours) oursSide.runBlock(kBlock, [&] { return ours->exchange(); });
        if (theirs) theirsSide.runBlock(kBlock, [&] { return theirs->exchange(); });
    }
    const double oursMedian = oursSide.print("RequestEngine:");
    const double theirsMedian = theirsSide.print("libmodbus RTU client:");
    if (oursMedian > 0 && theirsMedian > 0)
        std::printf(
            "  ratio RequestEngine/libmodbus (medians): %.2f (target <= 1.5)\n", oursMedian / theirsMedian);
}

// 3. CPU used by an open port with nothing arriving.
void idleCost()
{
    Pty pty;
    TCommPort port;
    port.setPortName(pty.slave);
    port.OpenPort();
    rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    getrusage(RUSAGE_SELF, &after);
    const auto cpu = [](const rusage &r) {
        return r.ru_utime.tv_sec * 1e6 + r.ru_utime.tv_usec + r.ru_stime.tv_sec * 1e6 + r.ru_stime.tv_usec;
    };
    std::printf("Idle open port: %.1f ms CPU in 2 s of wall time\n", (cpu(after) - cpu(before)) / 1000.0);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScopedScriptedDialogs dialogs;  // the benchmark answers no boxes
    const QStringList parts = app.arguments().mid(1);
    const auto wanted = [&parts](const char *part) { return parts.isEmpty() || parts.contains(part); };
    if (wanted("delay")) deliveryDelay();
    const CommandRow *row = findCommandRow(CmdReadMainWindow1);
    std::printf("One %s exchange over a pty (request 8 bytes, reply %d bytes), %d runs:\n", row->identifier,
        2 * row->registers + 5, kRuns);
    if (wanted("port")) exchangeThroughCommPort(*row);
    engineBesideLibmodbus(*row, wanted("engine"), wanted("libmodbus"));
    if (wanted("idle")) idleCost();
    for (const auto &d : dialogs.shown) std::printf("box: %s\n", qPrintable(d.text));
    return 0;
}
