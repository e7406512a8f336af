#pragma once
// The single-request Modbus engine: sends a frame over the link of the selected device,
// waits (in a nested event loop, never spinning) for the reply, retries, logs every step.
// Runs on the window thread; receive handlers run between events of that thread.
#include "modbus/exchange_log.h"
#include "modbus/reply_dispatch.h"
#include "modbus/serial_link.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class QTcpSocket;

// A checked manual register command (function 3 or 16).
struct ManualCommand {
    int unit = 1;         // TCP unit identifier (Edit1)
    int function = 3;     // 3 or 16
    int start = 0;        // 0..65535
    int count = 1;        // 1..125 (read) or 1..123 (write)
    QVector<int> values;  // exactly `count` values for a write
};
// Parses the five fields of the manual command; nullopt when any is out of its range.
std::optional<ManualCommand> ParseManualCommand(const QString &unit, const QString &function,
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
    uint8_t ReplyStatus = 0;  // 0 waiting / no reply, 1 accepted, 2 rejected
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
    // True: the selected device has an IP address and requests go over TCP.
    bool useTcp = true;
    QTcpSocket *ClientSocket1 = nullptr;  // owned by the engine
    SerialLink *serialLink = nullptr;     // not owned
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
    bool SendCommand(int commandType, int address, const QByteArray &data = QByteArray(), int tcpUnit = 1);
    // For a frame the caller writes to the link itself (a single try with its own wait, as the
    // survey does): the reply checks then expect its serial address, or its TCP transaction
    // and unit, instead of those of the last request sent here.
    void expectReplyTo(const QByteArray &frame);
    // Runs a checked manual command; on success fills `memoLines` with the read registers.
    bool RunManualCommand(const ManualCommand &cmd, int serialAddress, QStringList *memoLines);

    // ---- receive paths (called on the window thread)
    void onSerialData(const QByteArray &chunk);
    void ClientSocket1Read();
    // Validates the reply against CurrentCommandType, logs the success line and decodes.
    bool GetModbusRegistersData(int functionOffset, int dataOffset);

    // ---- control
    void RequestBreakProc();
    void requestBreak();  // sets BreakRequested and wakes a waiting request
    void setClosing();    // sets IsClosing and BreakRequested, wakes waits
    // Sleeps in a nested event loop until `done()` holds, `timeoutMs` passes, or the program
    // closes / a break is requested. Returns done().
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);
    // Connects ClientSocket1 to host:port, waiting at most timeoutMs (ends on break/close).
    bool connectSocket(const QString &host, quint16 port, int timeoutMs);
    void closeSocket();

signals:
    void wake();  // something a waiting loop may care about changed
    void socketError(int error);

private:
    void status(const QString &text, bool red);
    void rejectSerial(const QString &line);
    void myClientSocket1Error(int error);
    void discardPendingInput();
    bool waitForEvent(int timeoutMs);

    ExchangeLog &log_;
    QByteArray tcpPending_;
    int expectedUnit_ = -1;     // unit of the TCP request in progress
    int expectedAddress_ = -1;  // serial address of the request in progress
    uint16_t expectedTransaction_ = 1;
};
