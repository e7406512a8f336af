#pragma once
// The programmer's one window: device search, HEX file choice, firmware write with its
// progress, and the controller's settings pages built from the description it sends.
#include "programmer/hid_device.h"
#include "programmer/packet_image.h"
#include "programmer/programmer_settings.h"
#include "programmer/transfer.h"

#include <QMainWindow>
#include <QPointer>
#include <QVector>

class AboutWindow;
class ProgrammerWorker;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;

class BurnixMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Reads parameters.ini from `home` (see burnixHome()).
    BurnixMainWindow(HidDevice &hid, const QString &home, QWidget *parent = nullptr);
    ~BurnixMainWindow() override;

    // Programmer state.
    ProgrammerSettings Settings;
    QString FirmwareFileName;
    PacketImage FirmwareImage;
    QVector<HidDeviceInfo> DevicePaths;
    int FoundDeviceIndex = -1;
    bool SettingsReadMode = false;
    bool SettingsWriteMode = false;
    QByteArray SettingsBuffer;  // the settings description; its size is the final length
    quint32 SettingsValue = 0;  // from the device's settings header
    quint16 SettingsPacketCount = 0;

    bool transferRunning() const;
    // Each report read waits this long (1000 ms); tests shorten it.
    void setReadTimeoutMs(int ms) { readTimeoutMs_ = ms; }

    // Handlers.
    void Button1Click();  // "Сохранить настройки"
    void Button2Click();  // "Обновить прошивку", and every transfer start
    void Button3Click();  // "..."
    void Button4Click();  // "Прочитать настройки"
    void N3Click();       // "Выход"
    void N6Click();       // "Поиск..."
    void aboutClick();    // "О программе..."
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    void Timer5Timer();

    bool LoadHexFile();
    void BuildSettingsPages();
    void RemoveSettingsPages();
    void StartSettingsRead();
    void WriteSettingsToDevice();

signals:
    void transferEnded(int end);  // a TransferEnd

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate(const QString &home);
    void buildControls();
    void startTransfer(TransferKind kind);
    void onWorkerFinished();
    void showTransferMessages(TransferKind kind, const TransferResult &r);
    void stopWorker();
    void showBusy();

    HidDevice &hid_;
    int readTimeoutMs_ = 1000;
    bool shownOnce_ = false;
    bool closing_ = false;  // no follow-up transfers once the window closes
    ProgrammerWorker *worker_ = nullptr;
    TransferKind lastKind_ = TransferKind::FirmwareWrite;

    QGroupBox *GroupBox1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QProgressBar *CGauge1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;
    QTimer *Timer3 = nullptr;
    QTimer *Timer4 = nullptr;
    QTimer *Timer5 = nullptr;
    AboutWindow *about_ = nullptr;

    // The dynamic settings controls, in the order built.
    QVector<QPointer<QWidget>> pages_;
    QVector<QPointer<QLabel>> labels_;
    QVector<QPointer<QSpinBox>> numbers_;
    QVector<int> numberOffsets_;
    QVector<QPointer<QCheckBox>> checkBoxes_;
    QVector<int> checkBoxOffsets_;
    QVector<QPointer<QComboBox>> lists_;
    QVector<int> listOffsets_;
};
