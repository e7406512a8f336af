#include "frame/device_operation.h"

DeviceOperation::DeviceOperation(RequestEngine &engine, bool quiet, const QString &runningStatus)
    : engine_(engine), quiet_(quiet)
{
    if (engine_.linkBusy() || engine_.IsClosing) return;
    started_ = true;
    engine_.log().holdFlushes();
    engine_.setBothBusy(true);
    engine_.BreakRequested = false;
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
    engine_.CurrentCommandType = commandType;
    return engine_.sendCommand(commandType, address, data);
}

bool DeviceOperation::send(int commandType, const QByteArray &frame)
{
    if (!started_ || released_) return false;
    engine_.CurrentCommandType = commandType;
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
    if (!engine_.IsClosing) engine_.setBothBusy(false);
}

void DeviceOperation::status(const QString &text, bool red)
{
    if (quiet_ || !engine_.onStatus) return;
    engine_.onStatus(text, red);
}
