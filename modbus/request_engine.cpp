/*
 * Sends a Modbus frame over the selected link and waits for its reply: SendModbusMessage arms the
 * link's reply assembler with the expectation from expectationFor, writes the frame and sleeps in
 * nested event loops until the receive side sets ReplyStatus or the try's timer fires, retrying up
 * to NumberOfTryouts times. The wake signal and both kinds of timer end the innermost loop through
 * endSleep, and each waiting loop then checks its own condition again. A valid reply goes through
 * GetModbusRegistersData to the decoder registered for the command type. beginSingleTry and
 * endSingleTry expose one try to callers that wait themselves, and connectSocket and
 * keepConnecting wait the same way for the TCP connection.
 */
#include "modbus/request_engine.h"

#include "common/byte_order.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/log_format.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>

#include <algorithm>
#include <optional>

namespace {
// Size of ReplyBuffer; takeOutcome copies at most this many bytes of a frame.
constexpr int kReplyBufferSize = 259;
// The shortest time between the starts of two connect attempts to a device that does not answer.
constexpr qint64 kConnectRetrySpacingMs = 1000;
}  // namespace

// tcpClient_ points at the socket owned by tcpLink_, which is declared before it and so is built
// first.
RequestEngine::RequestEngine(ExchangeLog &log, QObject *parent)
    : QObject(parent), log_(log), ReplyBuffer(kReplyBufferSize, '\0'), tcpClient_(tcpLink_.socket())
{
    // TCP bytes reach onLinkData only while TCP is the selected link, mirroring onSerialData.
    tcpLink_.onData = [this](const uint8_t *data, int length) {
        if (useTcp_) onLinkData(data, length);
    };
    connect(tcpClient_, &QTcpSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError e) { myClientSocket1Error(static_cast<int>(e)); });
    // Any change of the socket's state wakes a wait, so a connect wait or a try notices a closed
    // connection without sitting out its time-out.
    connect(tcpClient_, &QTcpSocket::stateChanged, this, &RequestEngine::wake);
    // Whatever a wait may care about ends the innermost nested loop; the wait checks again.
    connect(this, &RequestEngine::wake, this, &RequestEngine::endSleep);
    // One single-shot timer is shared by all tries; the precise type ends the sleep close to the
    // try's time-out.
    connect(&tryTimer_, &QTimer::timeout, this, &RequestEngine::endSleep);
    tryTimer_.setSingleShot(true);
    tryTimer_.setTimerType(Qt::PreciseTimer);
    monotonic_.start();
}

RequestEngine::~RequestEngine() = default;

bool RequestEngine::socketConnected() const
{
    return tcpLink_.isOpen();
}

bool RequestEngine::linkOpen() const
{
    return useTcp_ ? tcpLink_.isOpen() : (serialLink_ && serialLink_->isOpen());
}

void RequestEngine::status(const QString &text, bool red)
{
    if (onStatus_) onStatus_(text, red);
}

QString RequestEngine::commandName() const
{
    return GetCommandInfoFromCommandType(CurrentCommandType);
}

void RequestEngine::sleepForEvents()
{
    // A nested loop (not a bare processEvents) so that objects deleted later by the handlers
    // that run meanwhile stay alive until their own loop level returns.
    QEventLoop loop;
    // Waits nest: the loop further out is saved and restored, so endSleep always quits the loop
    // that is running right now.
    QEventLoop *outer = waitLoop_;
    waitLoop_ = &loop;
    loop.exec();
    waitLoop_ = outer;
    if (outer) outer->quit();  // a wait further out may have missed a wake while this one ran
}

// Each pass sleeps until some event ends the loop, then checks done(), the time left and the close
// and break flags again; the local timer is armed once for the remaining time, so it wakes the
// last sleep. done() is evaluated once more at the end, so a condition met at the deadline still
// counts.
bool RequestEngine::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &RequestEngine::endSleep);
    // A break or close ends the wait early; the caller sees it only as done() being false.
    while (!done() && !IsClosing && !BreakRequested) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) break;
        if (!timer.isActive()) timer.start(static_cast<int>(left));
        sleepForEvents();
    }
    return done();
}

void RequestEngine::requestBreak()
{
    BreakRequested = true;
    emit wake();
}

// BreakRequested is set too, so every wait that tests only the break flag ends as well.
void RequestEngine::setClosing()
{
    IsClosing = true;
    BreakRequested = true;
    emit wake();
}

// Does nothing once the request has a reply; setting Accepted afterwards keeps a second call from
// logging again.
void RequestEngine::logInterruptionAtClose()
{
    if (ReplyStatus != ReplyStatus::Waiting) return;
    log_.addTimeLine();
    AddProtocolString(QStringLiteral("Выполнение команды ") + commandName() +
        QStringLiteral(" было прервано в связи с завершением работы программы."));
    AddProtocolString(QString());
    ReplyStatus = ReplyStatus::Accepted;
}

bool RequestEngine::SendModbusMessage(int commandType, const QByteArray &frame)
{
    return SendModbusMessage(
        commandType, reinterpret_cast<const uint8_t *>(frame.constData()), static_cast<int>(frame.size()));
}

// Runs up to NumberOfTryouts tries, each resetting the reply state, arming the assembler, writing
// the frame and sleeping until the receive side decides or RespondWaitingTimeout passes. Returns
// true on the first accepted reply; a break or close returns false at once, and after the last
// failed try the status of that try sets lastFailure_.
bool RequestEngine::SendModbusMessage(int commandType, const uint8_t *frame, int length)
{
    // via is null when the serial link is selected and none is set; then nothing is written and
    // each try only waits out its time-out.
    ModbusLink *const via = link();
    const bool tcp = via && via->isTcp();
    CurrentCommandType = commandType;
    // Computed once before the tries; for the register-group row it uses manualFields_ as they
    // stand at this call.
    const ReplyExpectation expect = expectationFor(commandType, frame, length, tcp);
    lastFailure_ = RequestFailure::None;
    lastExceptionCode_ = 0;
    const bool logging = log_.isWriteProtocolChecked;
    auto nameOf = [commandType] { return GetCommandInfoFromCommandType(commandType); };

    int tries = 0;
    bool accepted = false;
    while (tries < NumberOfTryouts && !accepted) {
        ReplyComplete = false;
        ReplyBytesReceived = 0;
        ReplyStatus = ReplyStatus::Waiting;
        // Checked at the start of each try; a connection lost during a try is not counted (see
        // below), so this check reports it on the next round.
        if (tcp && !via->isOpen()) {
            DeviceAnswering = false;
            SocketLinkBusy = false;
            lastFailure_ = RequestFailure::NotConnected;
            const QString text =
                QStringLiteral("Соединение через сокет закрыто. Необходимо повторное подключение.");
            status(text, true);
            AddProtocolString(text);
            return false;
        }
        // Stale bytes from an earlier exchange are dropped before the write so they cannot be
        // taken for this reply.
        if (via) via->discardInput();
        if (tcp)
            tcp_.start(expect);
        else
            rtu_.start(expect);
        tryOverTcp_ = tcp;
        loggedChunks_ = 0;
        unloggedBytes_ = 0;
        tryOpen_ = true;
        if (via && length > 0) via->write(frame, length);
        ++tries;
        if (logging) {
            log_.addTimeLine();
            AddProtocolString(QStringLiteral("Выполняется команда ") + nameOf() + QLatin1Char('.'));
            AddProtocolString(QStringLiteral("Посылаемая команда: ") +
                hexDump(QByteArray::fromRawData(reinterpret_cast<const char *>(frame), length)));
        }

        QElapsedTimer clock;
        clock.start();
        while (ReplyStatus == ReplyStatus::Waiting) {
            // With the default 2000 ms and 700 ms already passed, left is 1300 and the timer is
            // armed for at most 1300 ms.
            const qint64 left = RespondWaitingTimeout - clock.elapsed();
            if (left <= 0) break;
            // The timer of an earlier try may still run: a wake-up too early is only checked
            // again, so it is restarted only when it would fire after this try's time-out.
            const qint64 due = monotonic_.elapsed() + left;
            if (!tryTimer_.isActive() || timerDue_ > due) {
                tryTimer_.start(static_cast<int>(left));
                timerDue_ = due;
            }
            sleepForEvents();
            if (IsClosing || BreakRequested) {
                tryOpen_ = false;
                tryTimer_.stop();
                logNoiseTotal();
                // A break found with the link closed, while the program is not closing, is
                // reported as Closed rather than Interrupted.
                const bool closed = !IsClosing && !linkOpen();
                CurrentCommandType = 0;
                // On close both busy flags stay set so nothing new starts; on a break both are
                // cleared.
                setBothBusy(IsClosing);
                lastFailure_ = closed ? RequestFailure::Closed : RequestFailure::Interrupted;
                QString text = QStringLiteral("Прервана команда ") + nameOf() + QLatin1Char('.');
                status(text, false);
                // When the device never answered, a second red status replaces the first, and that
                // longer text is the one logged.
                if (!DeviceAnswering) {
                    text = QStringLiteral("Прервана команда ") + nameOf() +
                        QStringLiteral(". Устройство недоступно.");
                    status(text, true);
                }
                AddProtocolString(text);
                AddProtocolString(QString());
                return false;
            }
            // A peer that closed the connection will not answer: no use waiting the time-out.
            if (tcp && !via->isOpen()) break;
        }
        tryOpen_ = false;
        logNoiseTotal();
        // The next round reports the closed connection.
        if (tcp && !via->isOpen() && ReplyStatus == ReplyStatus::Waiting) {
            // The next round returns NotConnected at the check at the top of the loop, so giving
            // the try back cannot loop forever.
            --tries;
            continue;
        }
        if (ReplyStatus == ReplyStatus::Accepted) {
            DeviceAnswering = true;
            accepted = true;
        } else if (ReplyStatus == ReplyStatus::Rejected) {
            if (logging)
                AddProtocolString(QStringLiteral("Прервана команда ") + nameOf() +
                    QStringLiteral(". Прервана попытка № ") + QString::number(tries) +
                    QStringLiteral(" из-за ошибки контрольной суммы."));
        } else if (logging) {
            AddProtocolString(QStringLiteral("Прервана команда ") + nameOf() +
                QStringLiteral(". Прервана попытка № ") + QString::number(tries) +
                QStringLiteral(" из-за наступления тайм-аута. Устройство не ответило."));
        }
    }

    if (accepted) lastFailure_ = RequestFailure::None;
    if (!accepted) {
        // Only the last try's status decides: a rejected last try means the device answered, and
        // lastFailure_ becomes Rejected unless that try got an exception reply.
        if (ReplyStatus == ReplyStatus::Rejected) {
            DeviceAnswering = true;
            if (lastFailure_ != RequestFailure::Exception) lastFailure_ = RequestFailure::Rejected;
        } else {
            lastFailure_ = RequestFailure::NoReply;
            // Emitted only when every try timed out while a batch is active.
            if (BatchOperationActive) emit deviceNotAnswering();
            DeviceAnswering = false;
        }
        log_.addTimeLine();
        AddProtocolString(QStringLiteral("Произошла ошибка при установлении связи с устройством."));
        setBothBusy(false);
        const QString text =
            QStringLiteral("Прервана команда ") + nameOf() + QStringLiteral(". Устройство недоступно.");
        status(text, true);
        AddProtocolString(text);
        AddProtocolString(QString());
    }
    return accepted;
}

// Over TCP the transaction number, unit and function come from the first 8 bytes of the frame;
// over RTU the expected length is fixed too. A read of 10 registers expects 2*10+5 = 25 bytes; a
// type whose register count is -1 expects 8. A frame too short for its branch leaves the
// expectation at its defaults.
ReplyExpectation RequestEngine::expectationFor(
    int commandType, const uint8_t *frame, int length, bool tcp) const
{
    // What a reply must carry to be ours.
    ReplyExpectation expect;
    if (tcp && length >= 8) {
        expect.transaction = GetWordBE(frame);
        expect.address = frame[6];
        expect.function = frame[7];
    } else if (!tcp && length >= 2) {
        expect.address = frame[0];
        expect.function = frame[1];
        if (commandType == CmdReadRegisterGroup) {
            expect.length = 2 * manualFields_.count + 5;
        } else {
            const int c = GetCommandRegsNumberFromCommandType(commandType);
            expect.length = c == -1 ? 8 : 2 * c + 5;
        }
    }
    return expect;
}

// Touches no link, so a caller may make the command current before a link exists; ReplyBuffer is
// zeroed so no bytes of the last reply remain.
void RequestEngine::prepareSingleTry(int commandType)
{
    ReplyBuffer.fill(0);
    CurrentCommandType = commandType;
    ReplyStatus = ReplyStatus::Waiting;
    ReplyComplete = false;
    ReplyBytesReceived = 0;
}

// The same per-try setup as a SendModbusMessage try, without logging, waiting or retries; returns
// the link's write result.
bool RequestEngine::beginSingleTry(int commandType, const QByteArray &frame)
{
    ModbusLink *const via = link();
    if (!via || !via->isOpen()) return false;
    const auto *bytes = reinterpret_cast<const uint8_t *>(frame.constData());
    const int length = static_cast<int>(frame.size());
    const bool tcp = via->isTcp();
    prepareSingleTry(commandType);
    via->discardInput();
    if (tcp)
        tcp_.start(expectationFor(commandType, bytes, length, true));
    else
        rtu_.start(expectationFor(commandType, bytes, length, false));
    tryOverTcp_ = tcp;
    loggedChunks_ = 0;
    unloggedBytes_ = 0;
    tryOpen_ = true;
    return via->write(bytes, length);
}

// Closes the try so late bytes are dropped, and logs the count of bytes that went past the chunk
// lines.
void RequestEngine::endSingleTry()
{
    tryOpen_ = false;
    logNoiseTotal();
}

// False for an unknown row, a row with a negative start register, or write data whose size is not
// 2 x registers bytes; reads are built with function 3, writes with function 16.
bool RequestEngine::sendCommand(int commandType, int address, const QByteArray &data)
{
    const CommandRow *row = findCommandRow(commandType);
    if (!row || row->startRegister < 0) return false;
    uint8_t frame[kMaxFrameLength + 2];
    const auto *d = reinterpret_cast<const uint8_t *>(data.constData());
    int length = 0;
    if (row->kind == KindRead) {
        length = useTcp_ ? BuildTcpReadRequest(frame, address, 3, row->startRegister, row->registers)
                         : BuildRtuReadRequest(frame, address, 3, row->startRegister, row->registers);
    } else {
        if (data.size() != row->registers * 2) return false;
        length = useTcp_ ? BuildTcpWriteRequest(frame, address, 16, row->startRegister, row->registers, d)
                         : BuildRtuWriteRequest(frame, address, 16, row->startRegister, row->registers, d);
    }
    CurrentCommandType = commandType;
    return SendModbusMessage(commandType, frame, length);
}

// The decoder runs only after validation passes; a command type with no registered decoder still
// counts as accepted.
bool RequestEngine::GetModbusRegistersData(int functionOffset, int dataOffset)
{
    if (!isReplyValidForCommand(ReplyBuffer, functionOffset, CurrentCommandType, manualFields_)) return false;
    if (log_.isWriteProtocolChecked) {
        ProtocolLine = successTextOfCommand(CurrentCommandType);
        AddProtocolString(ProtocolLine);
    }
    if (const RegisterDecoder *decoder = decoders_.find(CurrentCommandType))
        (*decoder)(ReplyBuffer, dataOffset);
    return true;
}

// Host-not-found, network and remote-close errors abort the socket and mark the device as not
// answering; every error is forwarded and wakes any wait.
void RequestEngine::myClientSocket1Error(int error)
{
    const auto e = static_cast<QAbstractSocket::SocketError>(error);
    if (e == QAbstractSocket::HostNotFoundError || e == QAbstractSocket::NetworkError ||
        e == QAbstractSocket::RemoteHostClosedError) {
        tcpClient_->abort();
        DeviceAnswering = false;
    }
    emit socketError(error);
    emit wake();
}

// Only marks the break and wakes the waiting request, which unwinds itself; it also ends a batch,
// allows regular polling again and runs the window's break handler.
void RequestEngine::RequestBreakProc()
{
    log_.addTimeLine();
    AddProtocolString(QStringLiteral("Выполнение команды ") + commandName() +
        QStringLiteral(" было прервано пользователем."));
    BreakRequested = true;
    BatchOperationActive = false;
    RegularPollAllowed = true;
    setBothBusy(false);
    if (onBreak_) onBreak_();
    emit wake();
}

// Returns at once when already connected; otherwise aborts any pending attempt, starts a new one
// and waits until connected or the socket falls back to unconnected. False on time-out, break or
// close.
bool RequestEngine::connectSocket(const QString &host, quint16 port, int timeoutMs)
{
    if (socketConnected()) return true;
    tcpClient_->abort();
    tcpClient_->connectToHost(host, port);
    return waitUntil(
               [this] {
                   return socketConnected() || tcpClient_->state() == QAbstractSocket::UnconnectedState;
               },
               timeoutMs) &&
        socketConnected();
}

// Retries connectSocket while the failure is a socket time-out or network error, with attempt
// starts at least kConnectRetrySpacingMs apart, until timeoutMs pass in all. An attempt failing
// after 200 ms is followed by an 800 ms pause; one failing after 1500 ms is retried at once.
bool RequestEngine::keepConnecting(const QString &host, quint16 port, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    const auto left = [&clock, timeoutMs] { return std::max<qint64>(0, timeoutMs - clock.elapsed()); };
    for (;;) {
        const qint64 started = clock.elapsed();
        std::optional<QAbstractSocket::SocketError> error;
        // The error is captured only during this attempt's connect; the connection is removed
        // right after it.
        const QMetaObject::Connection watch = connect(tcpClient_, &QTcpSocket::errorOccurred, this,
            [&error](QAbstractSocket::SocketError e) { error = e; });
        const bool connected = connectSocket(host, port, static_cast<int>(left()));
        disconnect(watch);
        // Only the system's own give-up is worth another attempt: a refusal, an abort from
        // elsewhere, a break or the close are answers.
        const bool noAnswer =
            error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::NetworkError;
        if (connected || !noAnswer || IsClosing || BreakRequested || left() == 0) return connected;
        // An unreachable network fails at once: the attempts are spaced rather than spun.
        const qint64 pause = std::min(started + kConnectRetrySpacingMs - clock.elapsed(), left());
        // A wait whose condition never holds is a plain sleep that still ends early on a break or
        // close.
        if (pause > 0) waitUntil([] { return false; }, static_cast<int>(pause));
        if (IsClosing || BreakRequested || left() == 0) return false;
    }
}

// abort() drops the connection at once and discards data not yet written.
void RequestEngine::closeSocket()
{
    tcpClient_->abort();
}
