#pragma once
// The workstation's serial port: CommPort1 and its link to the request engine, the port
// events, OpenPortProc, the port list and the COM-port keys as the COM-port dialog shows them.
#include "frame/app_settings.h"
#include "serial/comm_port.h"
#include "serial/comm_port_serial_link.h"

#include <QObject>
#include <QString>
#include <QStringList>

class TForm2;
class Workbench;

class SerialPortController : public QObject
{
    Q_OBJECT
public:
    SerialPortController(Workbench &wb, TForm2 &form2);
    ~SerialPortController() override;

    TCommPort &port() { return port_; }

    bool OpenPortAllowed = true;  // guards OpenPortProc against re-entry
    void OpenPortProc();          // applies the settings of Form2 and toggles the port
    void CommPort1Open();
    void CommPort1Close();
    // The COM-port keys as the controls of Form2 give them (the rules of the settings file).
    ComPortSettings comPortSettingsOfForm2() const;
    void applyComPortSettingsToCommPort(const ComPortSettings &c);
    // Fills PortNumberComboBox with the port list and selects the port of CommPort1 (item 0
    // when it is not listed, nothing with no items).
    void fillPortNumberComboBox();
    // When the item chosen names another port than CommPort1's, switches to it (which closes
    // the port) and opens it with the dialog's settings.
    void changePortToDialogChoice();

    // At show: the port list in Form2 and the stored port settings applied to the port.
    void showStoredSettings(const ComPortSettings &stored);
    // The system's serial devices, then the extra paths of the settings file.
    QStringList portList() const;
    void closePort() { port_.ClosePort(); }

    // Where the system's serial devices are looked for; tests point them at a scratch dir.
    QString devRoot = QStringLiteral("/dev");
    QString sysRoot = QStringLiteral("/sys/class/tty");

private:
    Workbench &wb_;
    TForm2 &form2_;
    TCommPort port_;
    CommPortSerialLink link_ {port_};
};
