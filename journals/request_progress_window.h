#pragma once
// The request progress window TForm7: caption, step text (Label1), " Пожалуйста, подождите."
// (Label2), a count text (Label3), a bar, the elapsed time and the cancel button "Завершить
// опрос". Shown modeless while the main window is disabled, so it has no parent: a disabled
// parent would disable its cancel button too. Used by the journal downloads and the initial
// poll of a device selection.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TForm7 : public QDialog
{
    Q_OBJECT
public:
    // `centreOn`: the window it is centred on when shown (not its parent).
    explicit TForm7(QWidget *centreOn = nullptr);
    static const char *const kInitialPollCaption;

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *ElapsedLabel;  // "Время загрузки: N сек.", hidden until a time is given
    QProgressBar *ProgressBar;
    QPushButton *CancelRequestButton;

    void setCaption(const QString &text);
    void setLabel1(const QString &text);
    void setLabel3(const QString &text);
    // `done` of `total`; a total of 0 or less hides the bar.
    void setBar(int done, int total);
    // Seconds since the start; negative hides the label.
    void setElapsed(qint64 seconds);
    // Shows it (modeless) centred on the window given at construction, in front.
    void showCentred();
    // Hides it and gives back the caption of the initial poll, bar and time hidden: a
    // download's own caption must not show up in the next user of the window.
    void finish();

signals:
    // The cancel button, Escape or the window's close: the owner sets BreakRequested.
    void cancelRequested();

public slots:
    void reject() override;

private:
    QWidget *centreOn_;
};
