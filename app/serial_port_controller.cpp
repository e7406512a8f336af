// The workstation's serial port: CommPort1 and its link to the request engine, the port
// events, OpenPortProc, and the COM-port keys as the settings dialog shows them.
#include "app/serial_port_controller.h"

#include "app/com_port_choice.h"
#include "app/parameters.h"
#include "frame/link_busy_flags.h"
#include "frame/workbench.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"
#include "serial/port_list.h"

#include <QComboBox>
#include <QRadioButton>

namespace {
TParity parityOf(int parity)
{
    return parity == 0 ? paOdd : parity == 1 ? paEven : paNone;
}

TStopBits stopBitsOf(int stopBits)
{
    return stopBits == 2 ? sb2_0 : stopBits == 15 ? sb1_5 : sb1_0;
}
}  // namespace

SerialPortController::SerialPortController(Workbench &wb, TForm2 &form2) : wb_(wb), form2_(form2)
{
    setObjectName(QStringLiteral("SerialPortController"));
    TCommPort &p = port_;
    p.setObjectName(QStringLiteral("CommPort1"));
    // The workstation's instance: port 1 at 38400 Bd, 8 data bits; the settings file then
    // sets the port, the rate and the parity at show.
    p.SetComNumber(1);
    p.SetIBuffSize(2048);
    p.SetOBuffSize(4096);
    p.SetBaudRate(cbr38400);
    p.SetDataBits(8);
    p.setMonitorEvents(kDefaultMonitorEvents);
    p.SetXoffLim(1024);
    p.SetXonChar(17);
    p.SetXoffChar(19);
    p.OnOpen = [this](TCommPort *, int) { CommPort1Open(); };
    p.OnClose = [this](TCommPort *) { CommPort1Close(); };
    // CommPort1DataReceived: every received byte goes to the engine's serial receive.
    RequestEngine &engine = wb_.engine();
    link_.deliverTo([&engine](const QByteArray &chunk) { engine.onSerialData(chunk); });
    engine.setSerialLink(&link_);
}

SerialPortController::~SerialPortController()
{
    // The window is going: nothing of it may run while the port closes.
    port_.OnOpen = nullptr;
    port_.OnClose = nullptr;
    port_.OnDataReceived = nullptr;
    if (wb_.engine().serialLink() == &link_) wb_.engine().setSerialLink(nullptr);
}

QStringList SerialPortController::portList() const
{
    return serialPortList(wb_.state.comPort.ExtraPorts, devRoot, sysRoot);
}

void SerialPortController::showStoredSettings(const ComPortSettings &stored)
{
    MainFormState &state = wb_.state;
    // Port list (the system's ports and the extra ones of the file); the port keeps
    // number 1 when no port is offered or the stored one is not among them.
    state.comPort = ComPortSettings();
    state.comPort.ExtraPorts = stored.ExtraPorts;
    form2_.PortNumberComboBox->clear();
    const QStringList ports = portList();
    form2_.PortNumberComboBox->addItems(ports);
    if (!ports.isEmpty()) {
        const int at = storedPortItem(ports, stored);
        form2_.PortNumberComboBox->setCurrentIndex(at >= 0 ? at : 0);
        if (at >= 0) {
            const PortChoice port = portChoiceOf(ports[at]);
            state.comPort.ComNumber = port.number;
            state.comPort.PortPath = port.path;
        }
    }
    TForm2::selectItem(form2_.Speed, QString::number(stored.Baud));
    state.comPort.Baud = stored.Baud;
    state.comPort.Parity = stored.Parity;
    (stored.Parity == 0          ? form2_.P_Odd
            : stored.Parity == 1 ? form2_.P_Even
                                 : form2_.P_None)
        ->setChecked(true);
    // Whatever was stored, the port works with 8 data bits and one stop bit.
    form2_.Bits8->setChecked(true);
    form2_.Stop1->setChecked(true);
    state.comPort.Bits = 8;
    state.comPort.StopBits = 1;
    applyComPortSettingsToCommPort(state.comPort);
}

void SerialPortController::applyComPortSettingsToCommPort(const ComPortSettings &c)
{
    TCommPort &p = port_;
    // A change of the port closes it: only when it is another port, and closed first, so
    // that the close event names the port that was closed.
    const bool otherPort =
        c.PortPath != p.portName() || (c.PortPath.isEmpty() && c.ComNumber != p.ComNumber());
    if (otherPort) {
        p.ClosePort();
        p.setPortName(c.PortPath);
        if (c.PortPath.isEmpty()) p.SetComNumber(c.ComNumber);
    }
    p.SetBaud(c.Baud);  // a rate the port does not know changes nothing
    p.SetParity(parityOf(c.Parity));
    if (c.Bits >= 5 && c.Bits <= 8) p.SetDataBits(static_cast<uint16_t>(c.Bits));
    if (c.StopBits == 1 || c.StopBits == 15 || c.StopBits == 2) p.SetStopBits(stopBitsOf(c.StopBits));
}

ComPortSettings SerialPortController::comPortSettingsOfForm2() const
{
    ComPortSettings c;
    const PortChoice port = portChoiceOf(form2_.PortNumberComboBox->currentText());
    c.ComNumber = port.number;
    c.PortPath = port.path;
    bool ok = false;
    c.Baud = form2_.Speed->currentText().toInt(&ok);
    if (!ok) c.Baud = 38400;
    c.Parity = form2_.P_None->isChecked() ? 2 : form2_.P_Even->isChecked() ? 1 : 0;
    c.Bits = form2_.Bits8->isChecked() ? 8
        : form2_.Bits7->isChecked()    ? 7
        : form2_.Bits6->isChecked()    ? 6
        : form2_.Bits5->isChecked()    ? 5
                                       : 0;
    c.StopBits = form2_.Stop2->isChecked() ? 2
        : form2_.Stop15->isChecked()       ? 15
        : form2_.Stop1->isChecked()        ? 1
                                           : 0;
    return c;
}

void SerialPortController::OpenPortProc()
{
    if (!OpenPortAllowed) return;
    OpenPortAllowed = false;
    TCommPort &p = port_;
    bool speedOk = false;
    const int speed = form2_.Speed->currentText().toInt(&speedOk);
    if (!p.Open()) {
        ComPortSettings c = comPortSettingsOfForm2();
        // A parity group without a checked button leaves the parity as it is.
        if (!form2_.P_Even->isChecked() && !form2_.P_None->isChecked() && !form2_.P_Odd->isChecked())
            c.Parity = p.Parity() == paOdd ? 0 : p.Parity() == paEven ? 1 : 2;
        c.Baud = speedOk ? speed : 0;
        applyComPortSettingsToCommPort(c);
    }
    if (speedOk) p.SetBaud(speed);
    p.SetOpen(!p.Open());
    OpenPortAllowed = true;
}

// Both port events run the same code: the port's state in the status bar and the log.
void SerialPortController::CommPort1Open()
{
    CommPort1Close();
}

void SerialPortController::CommPort1Close()
{
    RequestEngine &engine = wb_.engine();
    ExchangeLog &log = wb_.protocol();
    const bool open = port_.Open();
    // The port is a device path here, shown where the number of a COM port would be.
    const QString port = port_.devicePath();
    wb_.setStatus(QStringLiteral(" COM-порт %1 %2")
                      .arg(port, open ? QStringLiteral("открыт") : QStringLiteral("закрыт")),
        false);
    if (!engine.batchOperationActive()) {
        log.addTimeLine();
        log.AddProtocolString(QStringLiteral("COM-порт ") + port +
            (open ? QStringLiteral(" успешно открыт.") : QStringLiteral(" успешно закрыт.")));
        log.AddProtocolString(QString());
    }
    // A request waiting on a closed port ends as interrupted.
    if (!open) engine.requestBreak();
    LinkBusyFlags::set(engine, BusyLinks::Serial, !open);
}

void SerialPortController::fillPortNumberComboBox()
{
    QComboBox *box = form2_.PortNumberComboBox;
    box->clear();
    const QStringList ports = portList();
    box->addItems(ports);
    if (ports.isEmpty()) return;
    ComPortSettings current;
    current.ComNumber = port_.ComNumber();
    current.PortPath = port_.devicePath();
    const int at = storedPortItem(ports, current);
    box->setCurrentIndex(at >= 0 ? at : 0);
}

void SerialPortController::changePortToDialogChoice()
{
    const PortChoice chosen = portChoiceOf(form2_.PortNumberComboBox->currentText());
    const QString device =
        chosen.path.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(chosen.number - 1) : chosen.path;
    if (device == port_.devicePath()) return;  // the same port is neither opened nor closed
    port_.ClosePort();  // before the change, so that the close event names the old port
    port_.setPortName(chosen.path);
    if (chosen.path.isEmpty()) port_.SetComNumber(chosen.number);
    OpenPortProc();
}
