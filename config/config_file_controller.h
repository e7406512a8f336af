#pragma once
// Saving the selected device's configuration into a text file and writing such a file into
// the device: the two "Файл" menu items and the two buttons of the debugging page behind them.
// Saving reads both blocks from the device first; loading asks for the access code, checks
// the file line by line and runs the two writes of the configuration pages.
#include <QObject>

#include <functional>

class ConfigurationController;
class Workbench;

// What the frame gives the controller.
struct ConfigFileFrame {
    // Asks for the configuration-file access code; true when accepted (a wrong code is told).
    std::function<bool()> accessCode;
    // The folder the file dialogs open in.
    std::function<QString()> programDirectory;
};

class ConfigFileController : public QObject
{
    Q_OBJECT
public:
    ConfigFileController(Workbench &wb, ConfigurationController &configuration, ConfigFileFrame frame,
        QObject *parent = nullptr);

    void SaveConfigToFileMenuClick();
    void LoadConfigFromFileMenuClick();
    // True when the file was written.
    bool KTZRPNSaveConfigurationToFileButtonClick();
    // True when both blocks were written and read back equal.
    bool KTZRPNWriteConfigurationFromFileToDeviceButtonClick();

private:
    bool serialNumberAgreed(qint64 fileSerialNumber);

    Workbench &wb_;
    ConfigurationController &configuration_;
    ConfigFileFrame frame_;
};
