#pragma once
// The offer to download a journal whose count in the device differs from the records on its
// page (TForm5): caption and memo filled at show time; "Загрузить" (Enter) gives 1,
// "Отменить" (Escape) gives 2.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TForm5 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);

    // 1 measurements, 2 events, 3 switchings; the counts of the chosen journal.
    int JournalKind = 0;
    int RecordsOnDevice = -1;
    int RecordsOnTab = -1;

    QPlainTextEdit *Memo1;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

    void Form5InfoShow();
    void ButtonOKClick() { done(1); }
    void ButtonCancelClick() { done(2); }

public slots:
    void reject() override { ButtonCancelClick(); }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool handleKey(int key);
};
