#pragma once
// The COM-port settings dialog: port, speed and parity (the data and stop bits are fixed at 8
// and 1). Its OK button closes with result 1 only with a speed chosen.
#include <QDialog>

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QPushButton;
class QRadioButton;

class TForm2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    QComboBox *PortNumberComboBox;
    QComboBox *Speed;
    QGroupBox *ParityGroup;
    QRadioButton *P_Even, *P_Odd, *P_None;
    QGroupBox *BitsGroup;
    QRadioButton *Bits5, *Bits6, *Bits7, *Bits8;
    QGroupBox *StopBitsGroup;
    QRadioButton *Stop1, *Stop15, *Stop2;
    QPushButton *ParamsOKButton, *ParamsCancelButton;

    // Modal result 1 only with a speed that reads as an integer.
    void ParamsOKButtonClick();
    void ParamsCancelButtonClick() { done(2); }

    // Escape acts as the cancel button.
    void reject() override { ParamsCancelButtonClick(); }

    // The items of `Speed`, in order.
    static const QStringList &speedItems();
    // Selects the item equal to `text`, or none when there is no such item.
    static void selectItem(QComboBox *box, const QString &text);

protected:
    // Enter presses only a button that has the focus.
    void keyPressEvent(QKeyEvent *e) override;
};
