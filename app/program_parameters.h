#pragma once
// The program settings dialog: interface, time-outs and tries, regular polling, the exchange
// log and the station name. Its OK button closes with result 1 only after the field checks.
#include "app/file_open_dialog.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);

    QGroupBox *InterfaceGroup;
    QRadioButton *rbEthernet, *rbModbus, *rbDatabase;
    QGroupBox *DeviceGroup;
    QLineEdit *WaitingTimeout;  // seconds
    QLineEdit *RequestLength;   // seconds
    QLineEdit *NumberOfTryouts;
    QGroupBox *ContinuousRepeatGroup;
    QCheckBox *ProgContinuousRepeat;
    QLineEdit *Period;  // seconds
    QCheckBox *CheckDisplayAlarmWindow;
    QGroupBox *ProtocolGroup;
    QCheckBox *CheckWriteProtocol;
    QCheckBox *CheckShowProtocolOnScreen;
    QLineEdit *EditProtocolFileName;
    QPushButton *ButtonSetProtocolFileName;
    QGroupBox *ObjectGroup;
    QLineEdit *StationName;
    QPushButton *ProgramParamsOKButton, *ProgramParamsCancelButton;

    FileOpenDialog OpenProtocolDataDialog;

    enum FieldKind { IntegerField, RealField };

    void ProgramParamsOKButtonClick();
    void ProgramParamsCancelButtonClick() { done(2); }
    void WriteProtocolChanged();
    void ButtonSetProtocolFileNameClick();
    void ProgContinuousRepeatClick();
    // The text of the line edit `controlName` held to kind and range; false after the box.
    bool CheckForTypeAndDiap(
        FieldKind kind, const char *controlName, double upper, double lower, const QString &description);

public slots:
    // Escape acts as the cancel button.
    void reject() override { ProgramParamsCancelButtonClick(); }

protected:
    // Enter presses only a button that has the focus.
    void keyPressEvent(QKeyEvent *e) override;
};
