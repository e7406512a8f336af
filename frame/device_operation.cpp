/*
 * Implements the frame of the header. A busy link or closing engine leaves started_ false and
 * nothing touched; otherwise log flushes are held, both busy flags set and a pending break
 * cleared. request and send refuse before the start or after release, and release acts at most
 * once. The destructor ends the held flushes only for a started operation, so holds and releases
 * stay paired.
 */
#include "frame/device_operation.h"

#include "frame/link_busy_flags.h"

DeviceOperation::DeviceOperation(RequestEngine &engine, bool quiet, const QString &runningStatus)
    : engine_(engine), quiet_(quiet)
{
    if (engine_.linkBusy() || engine_.isClosing()) return;
    started_ = true;
    engine_.log().holdFlushes();
    LinkBusyFlags::set(engine_, BusyLinks::Both, true);
    // Cleared after the flags are set, so a break left from an earlier operation does not stop
    // this one.
    engine_.clearBreak();
    if (!runningStatus.isEmpty()) status(runningStatus, false);
}

DeviceOperation::~DeviceOperation()
{
    release();
    // The log of a whole operation reaches the file when it ends.
    if (started_) engine_.log().releaseFlushes();
}

bool DeviceOperation::request(int commandType, int address, const QByteArray &data)
{
    if (!started_ || released_) return false;
    return engine_.sendCommand(commandType, address, data);
}

bool DeviceOperation::send(int commandType, const QByteArray &frame)
{
    if (!started_ || released_) return false;
    return engine_.SendModbusMessage(commandType, frame);
}

void DeviceOperation::finish(const QString &logText, const QString &statusText)
{
    release();
    if (!statusText.isEmpty()) status(statusText, false);
    engine_.log().addTimeLine();
    engine_.AddProtocolString(logText);
    engine_.AddProtocolString(QString());
}

void DeviceOperation::fail(const QString &redStatusText)
{
    release();
    status(redStatusText, true);
}

void DeviceOperation::release()
{
    if (!started_ || released_) return;
    released_ = true;
    LinkBusyFlags::release(engine_, BusyLinks::Both);
}

void DeviceOperation::status(const QString &text, bool red)
{
    if (!quiet_) engine_.showStatus(text, red);
}
