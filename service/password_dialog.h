#pragma once
// The access-code window: one field that takes only an integer 0..65535, "Применить"
// (modal result 1) and "Отменить" (modal result 2). The caller reads Edit1 and empties it.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TForm9 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);

    static constexpr int ApplyResult = 1;
    static constexpr int QuitResult = 2;

    QLineEdit *Edit1;
    QPushButton *OKButton;
    QPushButton *QuitButton;

    void OKButtonClick();
    void QuitButtonClick();
    void Edit1Change(const QString &text);

    void reject() override;  // Escape: as "Отменить"

protected:
    void showEvent(QShowEvent *e) override;
};
