/*
 * Drives the programmer's window through handlers called by the user, by single-shot timers and by
 * a worker thread. startTransfer opens the found HID device and starts a ProgrammerWorker; its
 * finished signal is queued back to onWorkerFinished, which shows the outcome, closes the device,
 * clears the mode flags and arms the follow-up timer. The first show searches for the device, and
 * a match leads through Timer5 to StartSettingsRead. worker_, the open device, the mode flags and
 * lastKind_ are the state shared between a transfer's start, its end and its restart.
 */
#include "programmer/main_window.h"

#include "common/detailed_boxes.h"
#include "common/dialogs.h"
#include "programmer/about_window.h"
#include "programmer/device_search.h"
#include "programmer/hex_file.h"
#include "programmer/programmer_worker.h"
#include "programmer/transfer_job.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace {
using burnix::kErrorCaption;

// Timers start stopped and fire once per start; each Timer handler below also stops its own timer
// before it acts.
QTimer *oneShot(QObject *parent, const char *name, int ms)
{
    auto *t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setSingleShot(true);
    t->setInterval(ms);
    return t;
}
}  // namespace

BurnixMainWindow::BurnixMainWindow(HidDevice &hid, const QString &home, QWidget *parent)
    : QMainWindow(parent), hid_(hid)
{
    setObjectName(QStringLiteral("Form1"));
    // buildControls must run first: FormCreate uses the gauge and Timer1 that it creates, and
    // replaces Timer1's 2000 ms with the configured pause.
    buildControls();
    FormCreate(home);
}

BurnixMainWindow::~BurnixMainWindow()
{
    stopWorker();
    hid_.close();
}

void BurnixMainWindow::FormCreate(const QString &home)
{
    FirmwareFileName.clear();
    CGauge1->setValue(0);
    Settings = readProgrammerSettings(home);
    setWindowTitle(QStringLiteral("USB программатор"));
    FirmwareImage.reset(Settings.PaketDataLength);
    Timer1->setInterval(Settings.PauseBeforeSecondWriteLength);
    RemoveSettingsPages();
}

void BurnixMainWindow::buildControls()
{
    auto *fileMenu = menuBar()->addMenu(QStringLiteral("Файл"));
    fileMenu->setObjectName(QStringLiteral("N1"));
    auto *search = fileMenu->addAction(QStringLiteral("Поиск..."), this, [this] { N6Click(); });
    search->setObjectName(QStringLiteral("N6"));
    auto *quit = fileMenu->addAction(QStringLiteral("Выход"), this, [this] { N3Click(); });
    quit->setObjectName(QStringLiteral("N3"));
    auto *helpMenu = menuBar()->addMenu(QStringLiteral("Помощь"));
    helpMenu->setObjectName(QStringLiteral("N4"));
    auto *about = helpMenu->addAction(QStringLiteral("О программе..."), this, [this] { aboutClick(); });
    about->setObjectName(QStringLiteral("N5"));

    auto *central = new QWidget(this);
    setCentralWidget(central);

    GroupBox1 = new QGroupBox(QStringLiteral("Конфигурация"), central);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    PageControl1 = new QTabWidget(GroupBox1);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    auto button = [&](QPushButton *&b, const char *name, const QString &text, QWidget *parent) {
        b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
    };
    button(Button4, "Button4", QStringLiteral("Прочитать настройки"), central);
    Button4->setGeometry(144, 272, 193, 25);
    button(Button1, "Button1", QStringLiteral("Сохранить настройки"), central);
    Button1->setGeometry(344, 272, 193, 25);

    GroupBox2 = new QGroupBox(central);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    Label2 = new QLabel(QStringLiteral("Файл прошивки:"), GroupBox2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(16, 8, 200, 16);
    Edit1 = new QLineEdit(GroupBox2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setGeometry(16, 26, 521, 21);
    Edit1->setText(QStringLiteral("Нажмите кнопку \"...\" для выбора файла прошивки"));
    button(Button3, "Button3", QStringLiteral("..."), GroupBox2);
    Button3->setGeometry(544, 26, 25, 21);
    button(Button2, "Button2", QStringLiteral("Обновить прошивку"), GroupBox2);
    Button2->setGeometry(16, 56, 193, 25);

    CGauge1 = new QProgressBar(central);
    CGauge1->setObjectName(QStringLiteral("CGauge1"));
    CGauge1->setRange(0, 100);
    CGauge1->setAlignment(Qt::AlignCenter);
    CGauge1->setStyleSheet(
        QStringLiteral("QProgressBar { background: palette(window); color: green; font-weight: bold;"
                       " border: 1px solid gray; text-align: center; }"
                       "QProgressBar::chunk { background: #00c000; }"));

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });

    // Delays in milliseconds; onWorkerFinished arms Timer1 to Timer4, and N6Click arms Timer5.
    Timer1 = oneShot(this, "Timer1", 2000);
    Timer2 = oneShot(this, "Timer2", 300);
    Timer3 = oneShot(this, "Timer3", 100);
    Timer4 = oneShot(this, "Timer4", 200);
    Timer5 = oneShot(this, "Timer5", 1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
    connect(Timer4, &QTimer::timeout, this, [this] { Timer4Timer(); });
    connect(Timer5, &QTimer::timeout, this, [this] { Timer5Timer(); });

    about_ = new AboutWindow(this);

    setMinimumSize(709, 450);
    resize(715, 450);
    if (const QScreen *s = screen()) move(s->availableGeometry().center() - rect().center());
}

void BurnixMainWindow::resizeEvent(QResizeEvent *event)
{
    // Only widths follow the window: the boxes and tabs keep fixed tops and heights, and the gauge
    // takes the bottom 20 pixels; e.g. a central widget 715 pixels wide gives boxes 707 wide and
    // tabs 695 wide.
    QMainWindow::resizeEvent(event);
    const QWidget *c = centralWidget();
    const int w = c->width(), h = c->height();
    GroupBox1->setGeometry(4, 0, w - 8, 265);
    PageControl1->setGeometry(6, 20, w - 20, 265 - 26);
    GroupBox2->setGeometry(4, 302, w - 8, 90);
    CGauge1->setGeometry(0, h - 20, w, 20);
}

void BurnixMainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // The first search runs once the window is up, from the event loop.
    QTimer::singleShot(0, this, [this] { N6Click(); });
}

void BurnixMainWindow::closeEvent(QCloseEvent *event)
{
    // FormClose: stop and join a running worker before the device is closed.
    closing_ = true;
    // closing_ is set first so that an onWorkerFinished still pending arms no follow-up; stopping
    // the timers drops any follow-up already armed.
    stopWorker();
    hid_.close();
    for (QTimer *t : {Timer1, Timer2, Timer3, Timer4, Timer5}) t->stop();
    QMainWindow::closeEvent(event);
}

void BurnixMainWindow::stopWorker()
{
    if (!worker_) return;
    // Disconnecting first keeps progress and finished from reaching this window; an
    // onWorkerFinished call that still arrives finds worker_ null and returns.
    disconnect(worker_, nullptr, this, nullptr);
    worker_->requestStop();
    // wait blocks until the thread has ended, so the delete below never destroys a running thread.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
}

bool BurnixMainWindow::transferRunning() const
{
    // Checking the device as well covers the gap in onWorkerFinished between clearing worker_ and
    // closing the device.
    return worker_ != nullptr || hid_.isOpen();
}

void BurnixMainWindow::showBusy()
{
    dialogs().error(kErrorCaption, burnix::kBusy);
}

// ---- device search ----------------------------------------------------------------------

void BurnixMainWindow::N6Click()
{
    FoundDeviceIndex = -1;
    DevicePaths.clear();
    const auto devices = hid_.enumerate();
    if (!devices) {
        dialogs().error(kErrorCaption, burnix::kPnpFailed);
        return;
    }
    DevicePaths = *devices;
    // A match arms Timer5, which starts the settings read one second later; no match shows an
    // error with a hint.
    FoundDeviceIndex = matchDevice(DevicePaths, Settings.DeviceNames);
    if (FoundDeviceIndex >= 0)
        Timer5->start();
    else
        errorWithDetails(kErrorCaption, noDeviceMessage(Settings.DeviceNames), noDeviceHint());
}

void BurnixMainWindow::N3Click()
{
    close();
}

void BurnixMainWindow::aboutClick()
{
    dialogs().execDialog(about_);
}

// ---- firmware file ------------------------------------------------------------------------

void BurnixMainWindow::Button3Click()
{
    const QString file = dialogs().openFileName(
        QStringLiteral("Открыть"), QString(), QStringLiteral("hex-файл (*.hex);;Все файлы (*)"));
    if (file.isEmpty()) return;
    Edit1->setText(file);
    FirmwareFileName = file;
    // The edit keeps the chosen path even when loading fails; only the cleared name makes a later
    // firmware write stop with the no-file error.
    if (!LoadHexFile()) FirmwareFileName.clear();
}

bool BurnixMainWindow::LoadHexFile()
{
    const HexLoadResult r = loadHexFile(FirmwareFileName, Settings.PaketDataLength, FirmwareImage);
    if (!r.ok) dialogs().error(kErrorCaption, r.error);
    return r.ok;
}

// ---- transfers ------------------------------------------------------------------------------

void BurnixMainWindow::Button2Click()
{
    if (transferRunning()) {
        showBusy();
        return;
    }
    const TransferKind kind = SettingsWriteMode ? TransferKind::SettingsWrite
        : SettingsReadMode                      ? TransferKind::SettingsRead
                                                : TransferKind::FirmwareWrite;
    startTransfer(kind);
}

void BurnixMainWindow::startTransfer(TransferKind kind)
{
    // A transfer that does not start leaves no mode behind for the firmware button.
    auto abandon = [this] { SettingsReadMode = SettingsWriteMode = false; };
    // The file is parsed again at each firmware write, so changes made to it since it was chosen
    // are used; a file that no longer parses clears the name.
    if (kind == TransferKind::FirmwareWrite) {
        if (FirmwareFileName.isEmpty()) {
            dialogs().error(kErrorCaption, burnix::kNoFile);
            return;
        }
        if (!LoadHexFile()) {
            FirmwareFileName.clear();
            return;
        }
    }
    // Every kind except a settings write removes the settings pages; a read also empties the
    // previous description before the new one arrives.
    if (kind != TransferKind::SettingsWrite) RemoveSettingsPages();
    if (kind == TransferKind::SettingsRead) SettingsBuffer.clear();

    // The index is checked against the list from the last search; a failed open clears both mode
    // flags, so the next button press writes firmware.
    if (FoundDeviceIndex < 0 || FoundDeviceIndex >= DevicePaths.size() ||
        !hid_.open(DevicePaths.at(FoundDeviceIndex).path)) {
        dialogs().error(kErrorCaption, burnix::kOpenFailed);
        abandon();
        return;
    }

    // The job takes the current image, settings and read time-out; lastKind_ lets Timer1 repeat
    // the same kind after a device reset.
    const TransferJob job = makeTransferJob(kind, FirmwareImage, Settings, readTimeoutMs_);
    lastKind_ = kind;

    worker_ = new ProgrammerWorker(hid_, job, this);
    connect(worker_, &ProgrammerWorker::progressChanged, CGauge1, &QProgressBar::setValue);
    // Queued, so onWorkerFinished runs in this window's thread from the event loop rather than in
    // the worker thread that emits finished.
    connect(worker_, &QThread::finished, this, &BurnixMainWindow::onWorkerFinished, Qt::QueuedConnection);
    worker_->start();
}

void BurnixMainWindow::onWorkerFinished()
{
    // worker_ is null when stopWorker has already joined and deleted the worker.
    if (!worker_) return;
    // finished is emitted just before the thread ends; waiting makes sure it has ended before its
    // result is taken.
    worker_->wait();
    const TransferResult r = worker_->result();
    const TransferKind kind = worker_->job().kind;
    worker_->deleteLater();
    worker_ = nullptr;

    if (r.end == TransferEnd::SettingsRead) {
        SettingsBuffer = r.settings;
        SettingsValue = r.settingsValue;
        SettingsPacketCount = r.settingsPacketCount;
    }
    // The transfer counts as running until its message is closed, as before.
    showTransferMessages(kind, r);

    // These steps run only after the message box closes: the gauge clears 300 ms later, and
    // closing the device and clearing the modes lets a new transfer start.
    Timer2->start();
    hid_.close();
    SettingsReadMode = SettingsWriteMode = false;
    if (closing_) return;  // the window was closed while the message was up

    // The follow-up depends on how the transfer ended: a completed firmware write arms Timer4 (200
    // ms, then Button4Click), a settings read arms Timer3 (100 ms, then the pages are built), and
    // an expected reset arms Timer1 with the configured pause.
    switch (r.end) {
    case TransferEnd::Complete:
        if (kind == TransferKind::FirmwareWrite) Timer4->start();
        break;
    case TransferEnd::SettingsRead:
        Timer3->start();
        break;
    case TransferEnd::ResetExpected:
        Timer1->start(Settings.PauseBeforeSecondWriteLength);
        break;
    default:
        break;
    }
    emit transferEnded(static_cast<int>(r.end));
}

void BurnixMainWindow::showTransferMessages(TransferKind kind, const TransferResult &r)
{
    const TransferOutcome o = transferOutcome(kind, r, Settings.MaxNumberOfSerialEvents, FirmwareFileName);
    if (o.caption.isEmpty()) return;
    if (o.failed)
        dialogs().error(o.caption, o.text);
    else
        dialogs().info(o.caption, o.text);
}

void BurnixMainWindow::Timer1Timer()
{
    // Restart of the transfer the device reset interrupted (a firmware write reloads the file).
    Timer1->stop();
    if (transferRunning()) {
        showBusy();
        return;
    }
    // Restores the mode of the interrupted transfer so that Button2Click starts the same kind
    // again; a firmware write reloads its file there.
    SettingsReadMode = lastKind_ == TransferKind::SettingsRead;
    SettingsWriteMode = lastKind_ == TransferKind::SettingsWrite;
    Button2Click();
}

void BurnixMainWindow::Timer2Timer()
{
    Timer2->stop();
    CGauge1->setValue(0);
}

void BurnixMainWindow::Timer3Timer()
{
    Timer3->stop();
    BuildSettingsPages();
}

void BurnixMainWindow::Timer4Timer()
{
    Timer4->stop();
    Button4Click();
}

void BurnixMainWindow::Timer5Timer()
{
    Timer5->stop();
    StartSettingsRead();
}
