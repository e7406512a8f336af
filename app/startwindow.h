#pragma once
// The start window: the choice between connected devices and a saved data file.
#include <QDialog>

#include <functional>

class QPushButton;
class QRadioButton;
class QGroupBox;

class TForm4 : public QDialog
{
    Q_OBJECT
public:
    // Modal results of the three big buttons.
    enum Result { DevicesMode = 6, FileMode = 7, ExitProgram = 2 };

    explicit TForm4(QWidget *parent = nullptr);

    // 0 checks Ethernet, 1 checks RS-485, anything else checks neither.
    void presetInterface(int deviceRequestInterfaceType);

    // Run the Ethernet / COM-port settings dialogs of the main window.
    std::function<void()> runEthernetSettings;
    std::function<void()> runComPortSettings;

    QPushButton *DeviceRequestModeButton;
    QGroupBox *RequestParamsGroup;
    QRadioButton *EthernetRequestModeRadioButton;
    QRadioButton *ModbusRequestModeRadioButton;
    QPushButton *SetEthernetParamsButton;
    QPushButton *SetModbusParamsButton;
    QPushButton *FileWorkModeButton;
    QPushButton *ProgramExitButton;

    void DeviceRequestModeButtonClick() { done(DevicesMode); }
    void FileWorkModeButtonClick() { done(FileMode); }
    void ProgramExitButtonClick() { done(ExitProgram); }
    void SetEthernetParamsButtonClick();
    void SetModbusParamsButtonClick();

public slots:
    // The window has no close box: Escape does not close it either.
    void reject() override { }
};
