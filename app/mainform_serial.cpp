// The main window's serial port: CommPort1 and its link to the request engine, the port
// events, OpenPortProc, and the COM-port keys as the settings dialog shows them.
#include "app/mainform.h"

#include "app/com_port_choice.h"
#include "app/parameters.h"
#include "serial/comm_port.h"
#include "serial/comm_port_serial_link.h"
#include "serial/port_list.h"

#include <QComboBox>
#include <QRadioButton>

struct MainFormSerial {
    explicit MainFormSerial(RequestEngine &e) : engine(e) { }
    RequestEngine &engine;
    TCommPort port;
    CommPortSerialLink link {port};
};

void MainFormSerialDeleter::operator()(MainFormSerial *s) const
{
    if (!s) return;
    // The window is going: nothing of it may run while the port closes.
    s->port.OnOpen = nullptr;
    s->port.OnClose = nullptr;
    s->port.OnDataReceived = nullptr;
    if (s->engine.serialLink == &s->link) s->engine.serialLink = nullptr;
    delete s;
}

namespace {
TParity ParityOf(int parity)
{
    return parity == 0 ? paOdd : parity == 1 ? paEven : paNone;
}

TStopBits StopBitsOf(int stopBits)
{
    return stopBits == 2 ? sb2_0 : stopBits == 15 ? sb1_5 : sb1_0;
}
}  // namespace

void TForm1::setupSerialPort()
{
    serial_.reset(new MainFormSerial(engine_));
    CommPort1 = &serial_->port;
    TCommPort &p = *CommPort1;
    p.setObjectName(QStringLiteral("CommPort1"));
    // The workstation's instance: port 1 at 38400 Bd, 8 data bits; the settings file then
    // sets the port, the rate and the parity at show.
    p.SetComNumber(1);
    p.SetIBuffSize(2048);
    p.SetOBuffSize(4096);
    p.SetBaudRate(cbr38400);
    p.SetDataBits(8);
    p.SetMonitorEvents(DefaultMonitorEvents);
    p.SetXoffLim(1024);
    p.SetXonChar(17);
    p.SetXoffChar(19);
    p.OnOpen = [this](TCommPort *, int) { CommPort1Open(); };
    p.OnClose = [this](TCommPort *) { CommPort1Close(); };
    // CommPort1DataReceived: every received byte goes to the engine's serial receive.
    serial_->link.deliverTo([this](const QByteArray &chunk) { engine_.onSerialData(chunk); });
    engine_.serialLink = &serial_->link;

    hooks.listSerialPorts = [this] { return SerialPortList(state.comPort.ExtraPorts); };
    hooks.applyComPortSettings = [this](const ComPortSettings &c) { ApplyComPortSettingsToCommPort(c); };
    hooks.closeSerialPort = [this] { CommPort1->ClosePort(); };
}

void TForm1::ApplyComPortSettingsToCommPort(const ComPortSettings &c)
{
    TCommPort &p = *CommPort1;
    // A change of the port closes it: only when it is another port, and closed first, so
    // that the close event names the port that was closed.
    const bool otherPort =
        c.PortPath != p.PortName() || (c.PortPath.isEmpty() && c.ComNumber != p.ComNumber());
    if (otherPort) {
        p.ClosePort();
        p.SetPortName(c.PortPath);
        if (c.PortPath.isEmpty()) p.SetComNumber(c.ComNumber);
    }
    p.SetBaud(c.Baud);  // a rate the port does not know changes nothing
    p.SetParity(ParityOf(c.Parity));
    if (c.Bits >= 5 && c.Bits <= 8) p.SetDataBits(static_cast<uint16_t>(c.Bits));
    if (c.StopBits == 1 || c.StopBits == 15 || c.StopBits == 2) p.SetStopBits(StopBitsOf(c.StopBits));
}

ComPortSettings TForm1::ComPortSettingsOfForm2() const
{
    ComPortSettings c;
    const PortChoice port = PortChoiceOf(Form2->PortNumberComboBox->currentText());
    c.ComNumber = port.number;
    c.PortPath = port.path;
    bool ok = false;
    c.Baud = Form2->Speed->currentText().toInt(&ok);
    if (!ok) c.Baud = 38400;
    c.Parity = Form2->P_None->isChecked() ? 2 : Form2->P_Even->isChecked() ? 1 : 0;
    c.Bits = Form2->Bits8->isChecked() ? 8
        : Form2->Bits7->isChecked()    ? 7
        : Form2->Bits6->isChecked()    ? 6
        : Form2->Bits5->isChecked()    ? 5
                                       : 0;
    c.StopBits = Form2->Stop2->isChecked() ? 2
        : Form2->Stop15->isChecked()       ? 15
        : Form2->Stop1->isChecked()        ? 1
                                           : 0;
    return c;
}

void TForm1::OpenPortProc()
{
    if (!OpenPortAllowed) return;
    OpenPortAllowed = false;
    TCommPort &p = *CommPort1;
    bool speedOk = false;
    const int speed = Form2->Speed->currentText().toInt(&speedOk);
    if (!p.Open()) {
        ComPortSettings c = ComPortSettingsOfForm2();
        // A parity group without a checked button leaves the parity as it is.
        if (!Form2->P_Even->isChecked() && !Form2->P_None->isChecked() && !Form2->P_Odd->isChecked())
            c.Parity = p.Parity() == paOdd ? 0 : p.Parity() == paEven ? 1 : 2;
        c.Baud = speedOk ? speed : 0;
        ApplyComPortSettingsToCommPort(c);
    }
    if (speedOk) p.SetBaud(speed);
    p.SetOpen(!p.Open());
    OpenPortAllowed = true;
}

// Both port events run the same code: the port's state in the status bar and the log.
void TForm1::CommPort1Open()
{
    CommPort1Close();
}

void TForm1::CommPort1Close()
{
    const bool open = CommPort1->Open();
    // The port is a device path here, shown where the number of a COM port would be.
    const QString port = CommPort1->DevicePath();
    setStatus(QStringLiteral(" COM-порт %1 %2")
                  .arg(port, open ? QStringLiteral("открыт") : QStringLiteral("закрыт")),
        false);
    if (!engine_.BatchOperationActive) {
        log_.addTimeLine();
        log_.AddProtocolString(QStringLiteral("COM-порт ") + port +
            (open ? QStringLiteral(" успешно открыт.") : QStringLiteral(" успешно закрыт.")));
        log_.AddProtocolString(QString());
    }
    // A request waiting on a closed port ends as interrupted.
    if (!open) engine_.requestBreak();
    engine_.SerialLinkBusy = !open;
}

void TForm1::FillPortNumberComboBox()
{
    QComboBox *box = Form2->PortNumberComboBox;
    box->clear();
    const QStringList ports = hooks.listSerialPorts ? hooks.listSerialPorts() : QStringList();
    box->addItems(ports);
    if (ports.isEmpty()) return;
    ComPortSettings current;
    current.ComNumber = CommPort1->ComNumber();
    current.PortPath = CommPort1->DevicePath();
    const int at = StoredPortItem(ports, current);
    box->setCurrentIndex(at >= 0 ? at : 0);
}

void TForm1::ChangePortToDialogChoice()
{
    const PortChoice chosen = PortChoiceOf(Form2->PortNumberComboBox->currentText());
    const QString device =
        chosen.path.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(chosen.number - 1) : chosen.path;
    if (device == CommPort1->DevicePath()) return;  // the same port is neither opened nor closed
    CommPort1->ClosePort();  // before the change, so that the close event names the old port
    CommPort1->SetPortName(chosen.path);
    if (chosen.path.isEmpty()) CommPort1->SetComNumber(chosen.number);
    OpenPortProc();
}
