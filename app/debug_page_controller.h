#pragma once
// The debugging page "Протокол черновой": the manual register command, its service-code
// reaction, and the socket and break buttons.
#include <QObject>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Workbench;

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

private:
    void runServiceCodeReaction();

    Workbench &wb_;
};
