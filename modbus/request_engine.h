#pragma once
// The single-request Modbus engine: sends a frame over the link of the selected device,
// waits (in a nested event loop that sleeps until an event, never spinning) for the reply,
// retries, logs every step. Runs on the window thread; receive handlers run between events
// of that thread. It never opens a window: failures come back as lastFailure() and the
// deviceNotAnswering() signal, status texts through onStatus.
//
// Busy flags (SerialLinkBusy, SocketLinkBusy): an operation that starts an exchange tests the
// flag of the selected device's link (linkBusy()) and returns when it is set; otherwise it
// sets both (setBothBusy(true), or a DeviceOperation frame) for its whole run and clears both
// when done. A modal window sets both while shown and restores them (LinkBusyHold). The engine
// itself only clears both after a failed request and after a break, sets both when the program
// closes during a wait (nothing new may start), and clears SocketLinkBusy when the TCP client
// is not connected. Nobody else writes them.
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

    // ---- state shared with the main window (names as the rest of the program uses them)
    int CurrentCommandType = 0;
    QByteArray ReplyBuffer;  // 259 bytes, the reply from its first byte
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
    ManualCommandFields manualFields;  // start/count of the register-group rows
    DecoderTable decoders;

    // ---- links
    // The selected device chooses the link: true when it has an IP address (the TCP client),
    // false for the serial port.
    bool useTcp = true;
    TcpLink tcpLink;
    QTcpSocket *tcpClient = nullptr;   // tcpLink's socket
    SerialLink *serialLink = nullptr;  // not owned
    ModbusLink *link() { return useTcp ? static_cast<ModbusLink *>(&tcpLink) : serialLink; }
    bool linkBusy() const { return useTcp ? SocketLinkBusy : SerialLinkBusy; }
    void setBothBusy(bool busy) { SerialLinkBusy = SocketLinkBusy = busy; }
    bool socketConnected() const;
    // The link of the selected device is open (TCP client connected, or serial port open).
    bool linkOpen() const;

    // ---- hooks to the window
    std::function<void(const QString &text, bool red)> onStatus;  // status bar
    // Extra work of a break done by the window (timers, menu); runs inside RequestBreakProc.
    std::function<void()> onBreak;

    ExchangeLog &log() { return log_; }
    void AddProtocolString(const QString &text) { log_.AddProtocolString(text); }

    // ---- requests
    bool SendModbusMessage(int commandType, const uint8_t *frame, int length);
    bool SendModbusMessage(int commandType, const QByteArray &frame);
    // Builds the frame of a CommandTable row for the current link (read rows; write rows with
    // `data` of 2 x registers bytes) and sends it: to `address` on the serial line, to unit
    // `tcpUnit` over TCP.
    bool sendCommand(int commandType, int address, const QByteArray &data = QByteArray(), int tcpUnit = 1);
    // One try of a frame the caller built and waits for itself (the survey, with its own
    // time-out and log lines): writes it over link() with the reply checks of SendModbusMessage.
    // The caller waits for ReplyStatus to leave Waiting, then calls endSingleTry(). False when
    // the link is not open or refused the frame.
    bool beginSingleTry(int commandType, const QByteArray &frame);
    void endSingleTry();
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
    // Validates the reply against CurrentCommandType, logs the success line and decodes.
    bool GetModbusRegistersData(int functionOffset, int dataOffset);

    // ---- control
    void RequestBreakProc();
    void requestBreak();  // sets BreakRequested and wakes a waiting request
    void setClosing();    // sets IsClosing and BreakRequested, wakes waits
    // Sleeps in a nested event loop until `done()` holds, `timeoutMs` passes, or the program
    // closes / a break is requested. Returns done().
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);
    // Connects tcpClient to host:port, waiting at most timeoutMs (ends on break/close).
    bool connectSocket(const QString &host, quint16 port, int timeoutMs);
    void closeSocket();

signals:
    void wake();  // something a waiting loop may care about changed
    void socketError(int error);
    // All tries of a request timed out during a batch operation: the window shows
    // "Ошибка получения данных. Устройство не отвечает." (caption "Ошибка связи").
    void deviceNotAnswering();

private:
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
