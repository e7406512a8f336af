#pragma once
// The service window: each action button records its code and closes the window with modal
// result 6; "Закрыть окно сервисных функций" closes it with modal result 7. The action runs
// after the window has closed (ServiceController). Six read-only edits show the phase
// coefficients.
#include "config/config_records.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// One button of the window: its action code, objectName and caption.
struct ServiceButton {
    int code;
    const char *objectName;
    const char *caption;
};

class TForm14 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm14(QWidget *parent = nullptr);

    static constexpr int ActionResult = 6;
    static constexpr int CloseResult = 7;

    // Every action button, group by group.
    static const QVector<ServiceButton> &buttons();

    // CoefA phase A, B, C, CoefB phase A, B, C, rounded to 3 decimals.
    void showCoefficients(const PhaseCoefficients &c);
    QLineEdit *coefficientEdit(int ab, int phase) const { return coefficientEdits_[ab][phase]; }
    QPushButton *button(int code) const;

signals:
    // An action button was pressed (before the window closes).
    void actionChosen(int code);

private:
    QLineEdit *coefficientEdits_[2][3] = {};
};
