#pragma once
// ktzrpn-cli watch: the live values and the alarm, warning and self-diagnosis state of one
// controller, one line (or one JSON object) per poll, through the reads and display rules of
// the main page. It runs until SIGINT or SIGTERM, or for a given number of polls.
#include <QString>
#include <QStringList>

class CliOutput;
class RequestEngine;

struct WatchOptions {
    double intervalSeconds = 5;
    int count = 0;    // polls; 0: until stopped
    QString mqttUrl;  // each poll also to this broker (the password from the environment)
    QString station;  // the topic level above the serial number
};

// Reads the arguments after "watch"; an error text when they are bad.
QString parseWatchArguments(const QStringList &args, WatchOptions *options);

struct WatchLink {
    RequestEngine *engine = nullptr;  // link open
    int address = 1;                  // link address: the unit over TCP, the RS-485 address on the line
    QString host;                     // TCP: reconnected when the connection drops
    quint16 port = 0;
    int connectTimeoutMs = 2000;
};

// Polls until stopped; 0 when the last poll succeeded, 1 when it failed (or none ran).
// One result line per poll through `out`, a failed poll as a failure line with its "time".
int runWatch(const WatchLink &link, const WatchOptions &options, const CliOutput &out);
