/*
 * Polls one controller in a loop and hands each outcome to a callback. Each pass reads the
 * configuration, clock, signalization and main-window blocks in one device operation, decoded into
 * a local Poll. The callback gets a WatchPoll that points at those records. SIGINT or SIGTERM sets
 * stop and breaks the engine's current request or wait, which ends the loop.
 */
#include "livedata/watch_run.h"

#include "config/config_decoders.h"
#include "config/config_records.h"
#include "devicedata/decoders.h"
#include "devicedata/records.h"
#include "frame/device_operation.h"
#include "livedata/live_reads.h"
#include "livedata/stop_signals.h"
#include "modbus/command_table.h"
#include "modbus/request_engine.h"

namespace {
struct Poll {
    DeviceDataState data;
    ConfigState config;
};

// One poll as the regular poll reads: configuration, clock, signalization, main window.
bool poll(const WatchLink &link, QString *kind, QString *why)
{
    RequestEngine &e = *link.engine;
    // Over TCP, a dropped socket is closed and reconnected once per poll; a failed connect is
    // reported as no-connection.
    if (!link.host.isEmpty() && !e.socketConnected()) {
        e.closeSocket();
        if (!e.connectSocket(link.host, link.port, link.connectTimeoutMs)) {
            *kind = QStringLiteral("no-connection");
            *why = QStringLiteral("no connection to %1:%2").arg(link.host).arg(link.port);
            return false;
        }
    }
    DeviceOperation op(e, true);
    if (!op.started()) {
        *kind = QStringLiteral("busy");
        *why = QStringLiteral("the link is busy");
        return false;
    }
    // The first read that fails skips the rest, and its kind comes from the engine's last failure.
    const bool ok = op.request(CmdReadControlConfig, link.address) &&
        op.request(CmdReadDeviceTime, link.address) && readSignalizationBlock(op, link.address) &&
        readMainWindowBlocks(op, link.address);
    if (!ok) {
        *kind = requestFailureKind(e.lastFailure());
        *why = e.deviceAnswering() ? QStringLiteral("the reply was rejected")
                                   : QStringLiteral("no reply from the device");
        return false;
    }
    op.finish(QString::fromUtf8(LiveTexts::MainWindowLog), QString());
    return true;
}
}  // namespace

int runWatch(
    const WatchLink &link, const WatchOptions &options, const std::function<void(const WatchPoll &)> &onPoll)
{
    RequestEngine &e = *link.engine;
    // Decoded into this loop's own records; the exchange log stays in its file only.
    Poll p;
    registerDeviceDataDecoders(e.decoders(), p.data, {});
    registerConfigDecoders(e.decoders(), p.config);

    bool stop = false;
    StopOnSignals stopper([&e, &stop] {
        stop = true;
        e.requestBreak();
    });
    int status = 1;
    for (int n = 0; !stop && (options.count == 0 || n < options.count); ++n) {
        if (n > 0) {
            // Clears any leftover break so the wait lasts its full interval, 5000 ms for the
            // default 5 s, unless a stop comes.
            e.clearBreak();
            e.waitUntil([&stop] { return stop; }, int(options.intervalSeconds * 1000));
            if (stop) break;
        }
        WatchPoll w;
        w.ok = poll(link, &w.kind, &w.message);
        if (stop) break;  // interrupted inside the poll: nothing to report
        w.time = QDateTime::currentDateTime();
        // These point into this loop's records, which the next poll's decoding overwrites, so the
        // callback reads them during its call.
        w.data = &p.data;
        w.config = &p.config;
        onPoll(w);
        // Only the last poll decides the result: 0 after a success, 1 after a failure or when no
        // poll ran.
        status = w.ok ? 0 : 1;
    }
    return status;
}
