#pragma once
// The single-request Modbus engine: sends a frame over the link of the selected device,
// waits (in a nested event loop that sleeps until an event, never spinning) for the reply,
// retries, logs every step. Runs on the window thread; receive handlers run between events
// of that thread. It never opens a window: failures come back as lastFailure() and the
// deviceNotAnswering() signal, status texts through onStatus.
//
// The engine's state is private: settings and program modes through setters, the reply state
// (CurrentCommandType, ReplyBuffer, ReplyStatus) read-only outside.
//
// Busy flags (SerialLinkBusy, SocketLinkBusy): an operation that starts an exchange tests the
// flag of the selected device's link (linkBusy()) and returns when it is set; otherwise it
// holds both for its whole run through a DeviceOperation frame and clears both when done. A
// modal window sets both while shown and restores them (LinkBusyHold). The steps those two do
// not cover (a survey holding one link, the port and socket buttons, the close) go through
// LinkBusyFlags (frame/link_busy_flags.h), the one other writer. The engine itself only clears
// both after a failed request and after a break, sets both when the program closes during a
// wait (nothing new may start), and clears SocketLinkBusy when the TCP client is not connected.
#include "modbus/exchange_log.h"
#include "modbus/reply_assembly.h"
#include "modbus/reply_dispatch.h"
#include "modbus/rtu_reply_assembler.h"
#include "modbus/serial_link.h"
#include "modbus/tcp_link.h"
#include "modbus/tcp_reply_assembler.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

class QTcpSocket;

// Why the last request returned false.
enum class RequestFailure : uint8_t {
    None,
    NotConnected,  // the TCP client was not connected (or the serial port not open)
    NoReply,       // every try timed out
    Exception,     // the last try got an exception reply (lastExceptionCode())
    Rejected,      // the last try got a reply that failed a check
    Interrupted,   // break or program close during the wait
    Closed,        // the link closed during the wait
};

// The text the log adds for an exception code (empty for codes without one).
QString exceptionCodeText(int code);
// The failure as the command line names it: no-reply, exception, rejected, closed, interrupted.
QString requestFailureKind(RequestFailure f);

// A checked manual register command (function 3 or 16).
struct ManualCommand {
    int unit = 1;         // TCP unit identifier (Edit1)
    int function = 3;     // 3 or 16
    int start = 0;        // 0..65535
    int count = 1;        // 1..125 (read) or 1..123 (write)
    QVector<int> values;  // exactly `count` values for a write
};
// Parses the five fields of the manual command; nullopt when any is out of its range.
std::optional<ManualCommand> parseManualCommand(const QString &unit, const QString &function,
    const QString &start, const QString &count, const QString &values);

class RequestEngine : public QObject
{
    Q_OBJECT
public:
    explicit RequestEngine(ExchangeLog &log, QObject *parent = nullptr);
    ~RequestEngine() override;

    // ---- settings
    int respondWaitingTimeout() const { return RespondWaitingTimeout; }
    void setRespondWaitingTimeout(int ms) { RespondWaitingTimeout = ms; }
    int numberOfTryouts() const { return NumberOfTryouts; }
    void setNumberOfTryouts(int tries) { NumberOfTryouts = tries; }
    // The decoders a valid reply is handed to, registered by the subsystems.
    DecoderTable &decoders() { return decoders_; }
    // Status bar texts; extra work of a break done by the window (timers, menu), run inside
    // RequestBreakProc.
    void setStatusHandler(std::function<void(const QString &text, bool red)> handler)
    {
        onStatus_ = std::move(handler);
    }
    void setBreakHandler(std::function<void()> handler) { onBreak_ = std::move(handler); }
    // A status text through the handler, if there is one.
    void showStatus(const QString &text, bool red) { status(text, red); }

    // ---- program modes
    bool deviceAnswering() const { return DeviceAnswering; }
    void setDeviceAnswering(bool answering) { DeviceAnswering = answering; }
    // A batch (a device selection's initial poll): all tries timing out emits deviceNotAnswering().
    bool batchOperationActive() const { return BatchOperationActive; }
    void setBatchOperationActive(bool active) { BatchOperationActive = active; }
    bool regularPollAllowed() const { return RegularPollAllowed; }
    void setRegularPollAllowed(bool allowed) { RegularPollAllowed = allowed; }
    bool socketWasConnected() const { return SocketWasConnected; }
    void setSocketWasConnected(bool was) { SocketWasConnected = was; }
    bool isClosing() const { return IsClosing; }
    bool breakRequested() const { return BreakRequested; }
    // A break left from before is forgotten as an operation starts.
    void clearBreak() { BreakRequested = false; }

    // ---- the reply of the last request, read-only
    int currentCommandType() const { return CurrentCommandType; }
    const QByteArray &replyBuffer() const { return ReplyBuffer; }  // 259 bytes, from its first byte
    ::ReplyStatus replyStatus() const { return ReplyStatus; }

    // ---- links
    // The selected device chooses the link: true when it has an IP address (the TCP client),
    // false for the serial port.
    bool useTcp() const { return useTcp_; }
    void setUseTcp(bool tcp) { useTcp_ = tcp; }
    QTcpSocket *tcpClient() const { return tcpClient_; }  // the TCP link's socket
    SerialLink *serialLink() const { return serialLink_; }
    void setSerialLink(SerialLink *link) { serialLink_ = link; }  // not owned
    ModbusLink *link() { return useTcp_ ? static_cast<ModbusLink *>(&tcpLink_) : serialLink_; }
    bool serialLinkBusy() const { return SerialLinkBusy; }
    bool socketLinkBusy() const { return SocketLinkBusy; }
    bool linkBusy() const { return useTcp_ ? SocketLinkBusy : SerialLinkBusy; }
    bool socketConnected() const;
    // The link of the selected device is open (TCP client connected, or serial port open).
    bool linkOpen() const;

    ExchangeLog &log() { return log_; }
    void AddProtocolString(const QString &text) { log_.AddProtocolString(text); }

    // ---- requests
    bool SendModbusMessage(int commandType, const uint8_t *frame, int length);
    bool SendModbusMessage(int commandType, const QByteArray &frame);
    // Builds the frame of a CommandTable row for the current link (read rows; write rows with
    // `data` of 2 x registers bytes) and sends it to `address`: the controller's address on its
    // link, the RS-485 address on the serial line, the unit identifier over TCP (a gateway
    // routes by it).
    bool sendCommand(int commandType, int address, const QByteArray &data = QByteArray());
    // One try of a frame the caller built and waits for itself (the survey, with its own
    // time-out and log lines): prepareSingleTry() clears the reply and makes the command
    // current (before the link may be there), beginSingleTry() writes the frame over link()
    // with the reply checks of SendModbusMessage. The caller waits for replyStatus() to leave
    // Waiting, then calls endSingleTry(); clearCommand() when its last try is over. False when
    // the link is not open or refused the frame.
    void prepareSingleTry(int commandType);
    bool beginSingleTry(int commandType, const QByteArray &frame);
    void endSingleTry();
    void clearCommand() { CurrentCommandType = 0; }
    // Runs a checked manual command; on success fills `memoLines` with the read registers.
    bool runManualCommand(const ManualCommand &cmd, int serialAddress, QStringList *memoLines);

    // ---- receive paths (called on the window thread)
    void onSerialData(const QByteArray &chunk);
    // Bytes from the selected link (either kind).
    void onLinkData(const uint8_t *data, int length);

    RequestFailure lastFailure() const { return lastFailure_; }
    int lastExceptionCode() const { return lastExceptionCode_; }
    // The log line that rejected the last rejected reply.
    QString lastRejectReason() const { return lastRejectReason_; }

    // ---- control
    void RequestBreakProc();
    void requestBreak();  // sets BreakRequested and wakes a waiting request
    void setClosing();    // sets IsClosing and BreakRequested, wakes waits
    // At the program's close: a request without a reply yet (a program that has sent nothing
    // included) is logged as interrupted by the close, and counts as answered from then on.
    void logInterruptionAtClose();
    // Sleeps in a nested event loop until `done()` holds, `timeoutMs` passes, or the program
    // closes / a break is requested. Returns done().
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);
    // Connects tcpClient to host:port, waiting at most timeoutMs (ends on break/close).
    bool connectSocket(const QString &host, quint16 port, int timeoutMs);
    // As connectSocket, but an attempt the system gives up on for want of an answer is made
    // again until timeoutMs pass (a device still booting connects); a refusal ends it at once.
    bool keepConnecting(const QString &host, quint16 port, int timeoutMs);
    void closeSocket();

signals:
    void wake();  // something a waiting loop may care about changed
    void socketError(int error);
    // All tries of a request timed out during a batch operation: the window shows
    // "Ошибка получения данных. Устройство не отвечает." (caption "Ошибка связи").
    void deviceNotAnswering();

private:
    friend class LinkBusyFlags;  // the busy flags' one door outside the engine

    void setBothBusy(bool busy) { SerialLinkBusy = SocketLinkBusy = busy; }
    // Validates the reply against CurrentCommandType, logs the success line and decodes.
    bool GetModbusRegistersData(int functionOffset, int dataOffset);
    void status(const QString &text, bool red);
    void reject(const QString &line);
    void myClientSocket1Error(int error);
    // Runs a nested event loop (sleeping, never spinning) until endSleep().
    void sleepForEvents();
    void endSleep()
    {
        if (waitLoop_) waitLoop_->quit();
    }
    void logChunk(const uint8_t *data, int length);
    void takeOutcome(AssemblyOutcome outcome, const uint8_t *frame, int length);
    void logNoiseTotal();
    ReplyExpectation expectationFor(int commandType, const uint8_t *frame, int length, bool tcp) const;
    QString commandName() const;

    ExchangeLog &log_;
    // Names as the rest of the program knows them.
    int CurrentCommandType = 0;
    QByteArray ReplyBuffer;
    bool ReplyComplete = false;
    int ReplyBytesReceived = 0;
    ::ReplyStatus ReplyStatus = ReplyStatus::Waiting;
    bool DeviceAnswering = true;
    bool SerialLinkBusy = false;
    bool SocketLinkBusy = false;
    bool IsClosing = false;  // never cleared once set
    bool BreakRequested = false;
    bool BatchOperationActive = true;
    bool RegularPollAllowed = true;
    bool SocketWasConnected = true;
    QString ProtocolLine;
    int RespondWaitingTimeout = 2000;
    int NumberOfTryouts = 3;
    ManualCommandFields manualFields_;  // start/count of the register-group rows
    DecoderTable decoders_;
    bool useTcp_ = true;
    TcpLink tcpLink_;
    QTcpSocket *tcpClient_ = nullptr;
    SerialLink *serialLink_ = nullptr;
    std::function<void(const QString &text, bool red)> onStatus_;
    std::function<void()> onBreak_;
    RtuReplyAssembler rtu_;
    TcpReplyAssembler tcp_;
    bool tryOpen_ = false;            // a try is waiting for its reply
    bool tryOverTcp_ = false;         // that try went over TCP
    int loggedChunks_ = 0;            // chunk lines written in this try
    int unloggedBytes_ = 0;           // bytes received in this try past the chunk lines
    QEventLoop *waitLoop_ = nullptr;  // the innermost wait's loop
    QTimer tryTimer_;                 // ends the sleep of a try at its time-out
    QElapsedTimer monotonic_;         // clock of timerDue_
    qint64 timerDue_ = 0;             // when tryTimer_ fires
    RequestFailure lastFailure_ = RequestFailure::None;
    int lastExceptionCode_ = 0;
    QString lastRejectReason_;
};
