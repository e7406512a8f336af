#pragma once
// The debugging page "Протокол черновой": the manual register command, its service-code
// reaction, and the socket and break buttons.
#include <QObject>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Workbench;

// What a service command cleared in the device, so the workstation clears its copies.
struct DeviceDataCleared {
    bool events = false, archive = false, switches = false, oscillograms = false;
};

class DebugPageController : public QObject
{
    Q_OBJECT
public:
    explicit DebugPageController(Workbench &wb);

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    QPlainTextEdit *Memo4;
    QPushButton *KTZRPNDoModbusCommandButton, *KTZRPNOpenSocketButton, *KTZRPNCloseSocketButton,
        *KTZRPNRequestBreakButton;

    void KTZRPNDoModbusCommandButtonClick();
    void KTZRPNOpenSocketButtonClick();
    void KTZRPNCloseSocketButtonClick();
    void KTZRPNRequestBreakButtonClick();

signals:
    // After a service code ran; the owners of the journal and oscillogram views clear them.
    void deviceDataCleared(const DeviceDataCleared &cleared);

private:
    void runServiceCodeReaction();

    Workbench &wb_;
};
