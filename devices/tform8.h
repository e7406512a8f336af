#pragma once
// Survey progress window "Определение подключенных устройств": mode line, "Пожалуйста,
// подождите.", the address being probed, the count, a bar and "Прервать опрос". Shown
// modeless while the main window is disabled, so it has no parent (a disabled parent would
// disable its cancel button too).
#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class TForm8 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm8(QWidget *centreOn = nullptr);

    QLabel *Label1;  // mode line
    QLabel *Label2;  // "Пожалуйста, подождите."
    QLabel *Label3;  // address being probed
    QLabel *Label4;  // count
    QProgressBar *ProgressBar1;
    QPushButton *CancelDevicesRequestButton;

    // Run by "Прервать опрос".
    std::function<void()> onCancel;

    // The labels' texts; each change recentres them.
    void setLabels(const QString &l1, const QString &l2, const QString &l3, const QString &l4);
    void setLabel3(const QString &text);
    void setLabel4(const QString &text);
    void setProgress(int percent);
    // Shows the window centred on the window given at construction, on top.
    void showCentred();

private:
    void CancelDevicesRequestButtonClick();
    void recentre();

    QWidget *centreOn_;
};
