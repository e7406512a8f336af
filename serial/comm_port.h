#pragma once
// TCommPort: the workstation's serial port component. One terminal device opened for
// non-blocking I/O, a receive and a transmit ring, and five threads: status (watches the
// modem lines), read (waits on the device's input and fills the receive ring), write
// (empties the transmit ring; PutBlock writes itself while the ring is empty), and two event
// threads that run OnDataReceived and the line-event handlers on the thread that owns the
// component (the window thread), each waiting until its handler has run.
//
// All operations are called on the owning thread. The port is chosen by device path
// (setPortName); without one, ComNumber n names /dev/ttyS(n-1).
#include "serial/comm_port_types.h"
#include "serial/line_settings.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct PortCore;
class WindowCaller;
class TStatusThread;
class TReadThread;
class TWriteThread;
class TReadEventThread;
class TStatusEventThread;

class TCommPort : public QObject
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TCommPort *sender)>;
    using TErrorEvent = std::function<void(TCommPort *sender, int error)>;
    using TDataEvent = std::function<void(TCommPort *sender, int count)>;

    explicit TCommPort(QObject *parent = nullptr);
    ~TCommPort() override;  // closes the port without raising OnClose

    // Events; unassigned ones are skipped. They run on the owning thread only. Line events
    // without a handler are not even sent there; a line-event handler assigned while the port
    // is open counts from the next PutBlock, GetBlock or delivery.
    TNotifyEvent OnCTSSignal, OnDCDSignal, OnDSRSignal, OnRxDSignal, OnTxDSignal, OnRingSignal, OnBreakSignal,
        OnRxEventSignal;
    TErrorEvent OnErrorSignal;  // error: the last system error code (errno)
    TDataEvent OnDataReceived;  // count: InBuffUsed at delivery
    TErrorEvent OnOpen;         // error: errno after the open (0 normally)
    TNotifyEvent OnClose;

    // Port choice. Setting either closes the port and does not reopen it.
    int ComNumber() const { return comNumber_; }
    void SetComNumber(int number);
    QString portName() const { return portName_; }
    void setPortName(const QString &devicePath);
    QString devicePath() const;

    bool Open() const { return core_ != nullptr; }
    void SetOpen(bool open);
    bool IsEnabled() const { return Open(); }
    void OpenPort();
    void ClosePort();

    bool DTR() const { return dtr_; }
    bool RTS() const { return rts_; }
    void SetDTR(bool on);
    void SetRTS(bool on);
    void SetBreak(bool on);
    void SendBreak(int ticks);  // break for ticks x 55 ms
    void PowerOn();
    void PowerOff();
    bool CTS() const;
    bool DSR() const;
    bool DCD() const;
    bool Ring() const;
    // Line 1 = CTS, 2 = DSR, 3 = ring, 4 = carrier, read now; false when closed or absent.
    bool GetModemState(int line) const;

    unsigned InSize() const { return inSize_; }
    unsigned OutSize() const { return outSize_; }
    void SetIBuffSize(unsigned size);  // reopens an open port
    void SetOBuffSize(unsigned size);
    unsigned GetInBuffUsed() const;
    unsigned GetInBuffFree() const;
    unsigned GetOutBuffUsed() const;
    unsigned GetOutBuffFree() const;
    unsigned GetOutQueCount() const;

    int GetBaud() const { return baudRateValue(settings_.rate); }
    void SetBaud(int baud);  // rates of TBaudRate only; anything else is ignored
    TBaudRate BaudRate() const { return settings_.rate; }
    void SetBaudRate(TBaudRate rate);
    TComControl Control() const { return settings_.control; }
    void SetComControl(TComControl control);
    TParity Parity() const { return settings_.parity; }
    void SetParity(TParity parity);
    TStopBits StopBits() const { return settings_.stopBits; }
    void SetStopBits(TStopBits stopBits);
    uint16_t DataBits() const { return static_cast<uint16_t>(settings_.dataBits); }
    void SetDataBits(uint16_t bits);  // outside 5..8 becomes 8
    TEventStates MonitorEvents() const { return monitorEvents_; }
    void setMonitorEvents(TEventStates events);
    uint16_t XonLim() const { return xonLim_; }
    uint16_t XoffLim() const { return xoffLim_; }
    void SetXonLim(uint16_t limit);
    void SetXoffLim(uint16_t limit);  // clamped to InSize
    uint8_t XonChar() const { return settings_.xonChar; }
    uint8_t XoffChar() const { return settings_.xoffChar; }
    uint8_t EventChar() const { return eventChar_; }
    void SetXonChar(uint8_t c);
    void SetXoffChar(uint8_t c);
    void SetEventChar(uint8_t c);

    // Transmit: copies what fits into the ring; returns the bytes accepted (0 when closed).
    int PutBlock(const void *buffer, int length);
    bool PutChar(char c);
    int PutString(const char *text);
    // Receive: at most length bytes, in arrival order; 0 when closed or empty.
    int GetBlock(void *buffer, int length);
    char GetChar();
    bool CharReady() const { return GetInBuffUsed() > 0; }
    void FlushInBuffer();
    void FlushOutBuffer();

private:
    void applyFields(unsigned fields, bool quietStopBits = false);
    void reportRefused(unsigned refused, bool quietStopBits);
    bool bitsWarning();  // true when a warning was shown
    void applyModemOutputs();
    // Tells the worker threads which events have a handler now (handlers are plain members:
    // assigned while the port is open, they count from the next call into the port).
    void noteHandlers();
    void deliverData(quint64 session);
    void deliverStatus(quint64 session, TEventStates mask, int error);
    void deviceLost(quint64 session, int error);
    void closePort(bool raiseEvent);
    void reopen();

    int comNumber_ = 2;
    QString portName_;
    bool dtr_ = false;
    bool rts_ = false;
    unsigned inSize_ = 2048;
    unsigned outSize_ = 4096;
    LineSettings settings_;
    TEventStates monitorEvents_ = kDefaultMonitorEvents;
    uint16_t xonLim_ = 0;
    uint16_t xoffLim_ = 1024;
    uint8_t eventChar_ = 0;

    quint64 session_ = 0;  // counts opens, so late calls from an earlier open are ignored
    bool closing_ = false;
    bool hasLineFormat_ = true;
    std::unique_ptr<PortCore> core_;
    std::unique_ptr<WindowCaller> caller_;
    std::unique_ptr<TStatusThread> statusThread_;
    std::unique_ptr<TReadThread> readThread_;
    std::unique_ptr<TWriteThread> writeThread_;
    std::unique_ptr<TReadEventThread> readEventThread_;
    std::unique_ptr<TStatusEventThread> statusEventThread_;
};
