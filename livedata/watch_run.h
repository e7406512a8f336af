#pragma once
// The live values and the alarm, warning and self-diagnosis state of one controller, polled as
// the regular poll reads them, until SIGINT or SIGTERM or for a given number of polls: the work
// of ktzrpn-cli watch, whose words and printing are the command line's (cli/watch_action.cpp).
#include <QDateTime>
#include <QString>

#include <functional>

class RequestEngine;
struct ConfigState;
struct DeviceDataState;

struct WatchOptions {
    double intervalSeconds = 5;
    int count = 0;  // polls; 0: until stopped
};
inline constexpr double kMinWatchInterval = 0.1;
inline constexpr double kMaxWatchInterval = 86400;

struct WatchLink {
    RequestEngine *engine = nullptr;  // link open
    int address = 1;                  // link address: the unit over TCP, the RS-485 address on the line
    QString host;                     // TCP: reconnected when the connection drops
    quint16 port = 0;
    int connectTimeoutMs = 2000;
};

// One poll's outcome: the records decoded, or the failure's kind and words.
struct WatchPoll {
    QDateTime time;
    bool ok = false;
    QString kind;
    QString message;
    DeviceDataState *data = nullptr;
    ConfigState *config = nullptr;  // the display lowers tap counts above 50 in it
};

// Polls until stopped, handing each poll to `onPoll`; 0 when the last poll succeeded, 1 when it
// failed (or none ran).
int runWatch(
    const WatchLink &link, const WatchOptions &options, const std::function<void(const WatchPoll &)> &onPoll);
