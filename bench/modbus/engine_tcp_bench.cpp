// Prints the time per CmdReadMainWindow1 of our engine beside libmodbus's client against the
// same loopback server, and the CPU used while a request waits out its time-out.
//   bench_engine_tcp                      both clients by turns, ratio and CPU while waiting
//   bench_engine_tcp --only ours|libmodbus N
//                                         N requests of one client alone (for callgrind:
//                                         count_instructions.sh gives instructions per request)
#include "modbus/command_table.h"
#include "modbus/request_engine.h"

#include <modbus/modbus.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace {
// Total requests per client in the alternating run: 8 rounds of 250 each. The 50 warm-up requests
// per side are not counted, so dividing the summed nanoseconds by this gives time per request.
constexpr int kRequests = 2000;

// A libmodbus server on 127.0.0.1 serving one client at a time, until stopped.
struct LoopbackServer {
    // Set by start() to the port whose listen succeeded. It stays 0 when no port was free.
    int port = 0;
    std::atomic<bool> stop {false};
    std::thread thread;
    // Shared with the server thread, which accepts on it. finish() closes it to end that thread's
    // wait in modbus_tcp_accept.
    int listenFd = -1;

    bool start()
    {
        // Ports 15600 to 15699 are tried in turn, stopping at the first that listens. Each try's
        // context is freed at once, and only the returned descriptor is kept.
        for (int p = 15600; p < 15700 && listenFd < 0; ++p) {
            modbus_t *ctx = modbus_new_tcp("127.0.0.1", p);
            const int fd = modbus_tcp_listen(ctx, 1);
            modbus_free(ctx);
            if (fd >= 0) {
                listenFd = fd;
                port = p;
            }
        }
        if (listenFd < 0) return false;
        // Started only after port and listenFd are set, since serve() reads both.
        thread = std::thread([this] { serve(); });
        return true;
    }

    void serve()
    {
        modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
        // Six thousand holding registers, each i * 7 truncated to 16 bits; register 4000 holds
        // 28000. A read of 118 from 4000 covers 4000 to 4117, well inside the map.
        modbus_mapping_t *map = modbus_mapping_new(0, 0, 6000, 0);
        for (int i = 0; i < 6000; ++i) map->tab_registers[i] = static_cast<uint16_t>(i * 7);
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!stop) {
            // stop is checked only between clients. A blocked accept ends when finish() shuts the
            // listening socket, which makes this return negative.
            int s = modbus_tcp_accept(ctx, &listenFd);
            if (s < 0) break;
            for (;;) {
                // A result of 0 is skipped and reading goes on; only -1 ends this client and
                // returns to accept.
                const int rc = modbus_receive(ctx, query);
                if (rc > 0)
                    modbus_reply(ctx, query, rc, map);
                else if (rc == -1)
                    break;
            }
            // One client is served at a time, so the next connection is accepted only after this
            // close.
            close(s);
        }
        modbus_mapping_free(map);
        modbus_free(ctx);
    }

    void finish()
    {
        stop = true;
        // shutdown wakes the accept blocked in the server thread before the descriptor is closed,
        // so join() can return.
        shutdown(listenFd, SHUT_RDWR);
        close(listenFd);
        if (thread.joinable()) thread.join();
    }
};

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    // User plus system CPU of the whole process; the summed microseconds may exceed 1e6, which the
    // division absorbs.
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

// One client alone: N requests after a short warm-up.
int runAlone(LoopbackServer &server, const QString &which, int n)
{
    uint16_t regs[125];
    QElapsedTimer t;
    if (which == QLatin1String("libmodbus")) {
        modbus_t *ctx = modbus_new_tcp("127.0.0.1", server.port);
        if (modbus_connect(ctx) != 0) return 1;
        // Twenty untimed warm-up reads, with their results ignored.
        for (int i = 0; i < 20; ++i) modbus_read_registers(ctx, 4000, 118, regs);
        t.start();
        for (int i = 0; i < n; ++i)
            if (modbus_read_registers(ctx, 4000, 118, regs) != 118) return 1;
        // Nanoseconds to microseconds per request, e.g. 50 000 000 ns over 2000 requests gives
        // 25.0 us.
        const double us = t.nsecsElapsed() / 1e3 / n;
        modbus_close(ctx);
        modbus_free(ctx);
        std::printf("libmodbus client: %d requests, %.1f us/request\n", n, us);
        return 0;
    }
    ExchangeLog log;
    RequestEngine engine(log);
    engine.setBatchOperationActive(false);
    if (!engine.connectSocket("127.0.0.1", static_cast<quint16>(server.port), 2000)) return 1;
    for (int i = 0; i < 20; ++i) engine.sendCommand(CmdReadMainWindow1, 1);
    t.start();
    for (int i = 0; i < n; ++i)
        if (!engine.sendCommand(CmdReadMainWindow1, 1)) return 1;
    const double us = t.nsecsElapsed() / 1e3 / n;
    engine.closeSocket();
    std::printf("our engine: %d requests, %.1f us/request\n", n, us);
    return 0;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    LoopbackServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no free port for the server\n");
        return 1;
    }
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args[1] == QLatin1String("--only")) {
        const QString which = args.value(2);
        // N defaults to 2000. A non-numeric N converts to 0 and is rejected by n < 1.
        const int n = args.value(3, QStringLiteral("2000")).toInt();
        if ((which != QLatin1String("ours") && which != QLatin1String("libmodbus")) || n < 1) {
            std::fprintf(stderr, "usage: bench_engine_tcp [--only ours|libmodbus N]\n");
            return 2;
        }
        // Non-zero when the connection or any timed request failed.
        const int status = runAlone(server, which, n);
        server.finish();
        if (status) std::fprintf(stderr, "a request failed\n");
        return status;
    }

    ExchangeLog log;  // off, as in normal polling without a log
    RequestEngine engine(log);
    engine.setBatchOperationActive(false);
    if (!engine.connectSocket("127.0.0.1", static_cast<quint16>(server.port), 2000)) {
        std::fprintf(stderr, "engine cannot connect\n");
        return 1;
    }
    modbus_t *ctx = nullptr;
    uint16_t regs[125];
    // Each lambda returns -1.0 at the first failed request, otherwise the elapsed nanoseconds.
    auto runOurs = [&](int n) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i)
            if (!engine.sendCommand(CmdReadMainWindow1, 1)) return -1.0;
        return double(t.nsecsElapsed());
    };
    auto runTheirs = [&](int n) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i)
            if (modbus_read_registers(ctx, 4000, 118, regs) != 118) return -1.0;
        return double(t.nsecsElapsed());
    };
    // Rounds taken by turns, so that machine noise hits both sides alike.
    constexpr int kRounds = 8;
    double ours = 0, theirs = 0;
    // Untimed warm-up of the engine, done once before the rounds.
    runOurs(50);
    for (int r = 0; r < kRounds; ++r) {
        const double a = runOurs(kRequests / kRounds);
        // The engine must disconnect before libmodbus connects, because the server answers one
        // client at a time. Otherwise libmodbus's requests would wait unanswered.
        engine.closeSocket();
        ctx = modbus_new_tcp("127.0.0.1", server.port);
        if (modbus_connect(ctx) != 0) {
            std::fprintf(stderr, "libmodbus cannot connect\n");
            return 1;
        }
        // libmodbus warms up only in the first round, matching the engine's single warm-up.
        if (r == 0) runTheirs(50);
        const double b = runTheirs(kRequests / kRounds);
        modbus_close(ctx);
        modbus_free(ctx);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a request failed\n");
            return 1;
        }
        ours += a;
        theirs += b;
        // Reconnect for the next round. After the last round this connection is closed again just
        // below.
        if (!engine.connectSocket("127.0.0.1", static_cast<quint16>(server.port), 2000)) return 1;
    }
    engine.closeSocket();
    // The sums hold 8 x 250 = kRequests requests each.
    const double oursUs = ours / 1e3 / kRequests, theirsUs = theirs / 1e3 / kRequests;
    // The libmodbus server stops here; the time-out test that follows uses a separate peer.
    server.finish();
    std::printf("CmdReadMainWindow1 x %d over loopback TCP\n", kRequests);
    std::printf("  our engine:       %8.1f us/request\n", oursUs);
    std::printf("  libmodbus client: %8.1f us/request\n", theirsUs);
    std::printf("  ratio ours/libmodbus: %.2f (target <= 1.1)\n", oursUs / theirsUs);

    // CPU while a request waits out its time-out: a peer that accepts and never answers.
    QTcpServer silent;
    // Port 0 takes any free port. The kernel completes the connection, but nothing ever writes a
    // reply.
    silent.listen(QHostAddress("127.0.0.1"), 0);
    // With one try and a 2000 ms wait, sendCommand should block about 2 s. For example, 0.01 s of
    // CPU over 2 s wall prints 0.50 %.
    engine.setNumberOfTryouts(1);
    engine.setRespondWaitingTimeout(2000);
    engine.connectSocket("127.0.0.1", silent.serverPort(), 2000);
    // Measured for the whole process; the server thread has already been joined, so only this wait
    // is counted.
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    engine.sendCommand(CmdReadMainWindow1, 1);
    const double cpu = cpuSeconds() - cpu0;
    const double wallS = wall.nsecsElapsed() / 1e9;
    std::printf("time-out wait: %.2f s wall, %.4f s CPU = %.2f %% of a core (target < 1 %%)\n", wallS, cpu,
        100.0 * cpu / wallS);
    return 0;
}
