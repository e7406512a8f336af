#pragma once
// The Ethernet settings dialog: the first three bytes of the devices' addresses, their TCP
// port and the last bytes the survey skips. Enter anywhere acts as the OK button.
#include <QDialog>

class QKeyEvent;
class QLineEdit;
class QPushButton;

class TForm11 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm11(QWidget *parent = nullptr);

    QLineEdit *EditMaskByte0, *EditMaskByte1, *EditMaskByte2;
    QLineEdit *EditMaskByte3;  // "xxx": the byte the survey runs through
    QLineEdit *EditEthernetPort;
    QLineEdit *EditBadAddresses;
    QPushButton *ButtonOK, *ButtonCancel;

    void ButtonOKClick();
    void ButtonCancelClick() { done(2); }
    // Enter (code 13) runs the OK handler; true when the key was Enter.
    bool FormKeyDown(QKeyEvent *e);
    // The text of the line edit `controlName` as an integer in lower..upper; false after the box.
    bool CheckForTypeAndDiap(const char *controlName, const QString &description, int upper, int lower);

public slots:
    // Escape acts as the cancel button.
    void reject() override { ButtonCancelClick(); }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
};
