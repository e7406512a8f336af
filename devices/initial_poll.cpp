// The device work of a selection: the link to the device, the initial poll behind TForm7,
// the connection failure and the end of the selection.
#include "config/configuration_controller.h"
#include "devices/device_selection_controller.h"
#include "devices/selection_texts.h"
#include "frame/link_busy_flags.h"
#include "frame/workbench.h"
#include "journals/journals_controller.h"
#include "journals/request_progress_window.h"
#include "livedata/live_data_controller.h"
#include "modbus/request_engine.h"
#include "service/service_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>

#include <functional>

namespace {

// Closes the progress window and gives the main window back on every way out.
class ProgressWindowScope
{
public:
    // Created after the progress window is shown, so every way out of the poll closes it and
    // re-enables the main window.
    ProgressWindowScope(TForm7 &form7, QWidget *main) : form7_(form7), main_(main) { }
    ~ProgressWindowScope()
    {
        form7_.finish();
        QCoreApplication::processEvents();
        main_->setEnabled(true);
    }
    ProgressWindowScope(const ProgressWindowScope &) = delete;
    ProgressWindowScope &operator=(const ProgressWindowScope &) = delete;

private:
    TForm7 &form7_;
    QWidget *main_;
};

}  // namespace

// Waits ms times pauseScale_ in a local event loop so the interface keeps running; each wake from
// the engine re-checks closing and, when endOnBreak is set, a requested break. Example: 500 ms at
// scale 0.5 waits 250 ms; a scale of 0 returns at once.
void DeviceSelectionController::pause(int ms, bool endOnBreak)
{
    RequestEngine &e = wb_.engine();
    const int wait = static_cast<int>(ms * pauseScale_);
    const auto over = [&e, endOnBreak] { return e.isClosing() || (endOnBreak && e.breakRequested()); };
    if (wait <= 0 || over()) return;
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    // The loop is the connection's context, so the handler is dropped when the loop goes out of
    // scope.
    connect(&e, &RequestEngine::wake, &loop, [&loop, over] {
        if (over()) loop.quit();
    });
    loop.exec();
}

// Returns false only when the TCP connect fails; a closing engine returns true at every step, so
// the result alone does not tell closing apart from success.
bool DeviceSelectionController::runDeviceWork()
{
    RequestEngine &e = wb_.engine();
    MainFormState &s = wb_.state;
    const DeviceEntry device = s.DeviceTable.value(s.SelectedDeviceIndex);
    sub_.liveData.KTZRPNClearMainWindowButtonClick();
    wb_.setStatus(SelectionTexts::text(SelectionTexts::kInitialPollStatus), false);
    QCoreApplication::processEvents();
    if (e.isClosing()) return true;

    // A device with an address goes over TCP; one without uses the serial port, opened only when
    // it is not open already.
    if (!device.IPAddress.isEmpty()) {
        if (e.socketConnected()) {
            e.closeSocket();
            // The old socket is closed and the event loop gets a turn before the new connect.
            pause(1, false);
        }
        // The link is held while it connects: a survey asked for meanwhile breaks the wait.
        LinkBusyFlags::set(e, BusyLinks::Both, true);
        const bool connected =
            e.keepConnecting(s.CurrentIPAddress, static_cast<quint16>(s.settings.Port), connectTimeoutMs);
        if (e.isClosing()) return true;
        // When the engine is closing the flags are left set, since the function has already
        // returned.
        LinkBusyFlags::set(e, BusyLinks::Both, false);
        if (!connected) return false;
    } else if (!(e.serialLink() && e.serialLink()->isOpen()) && frame_.openSerialPort) {
        frame_.openSerialPort();
        if (e.isClosing()) return true;
    }
    GetAllDataOnDeviceChoose();
    if (e.isClosing()) return true;

    e.setBatchOperationActive(false);
    // An answering device gives Interrupted or Loaded depending on a break; a silent one gives Not
    // loaded as an error.
    if (e.deviceAnswering())
        wb_.setStatus(
            SelectionTexts::text(e.breakRequested() ? SelectionTexts::kInterrupted : SelectionTexts::kLoaded),
            false);
    else
        wb_.setStatus(SelectionTexts::text(SelectionTexts::kNotLoaded), true);
    return true;
}

void DeviceSelectionController::GetAllDataOnDeviceChoose()
{
    RequestEngine &e = wb_.engine();
    if (e.isClosing()) return;
    QWidget *main = wb_.mainWindow();
    sub_.liveData.KTZRPNClearMainWindowButtonClick();
    // Clears any earlier progress display before the new labels are set.
    form7_.finish();
    form7_.setLabel1(SelectionTexts::text(SelectionTexts::kPollStart));
    form7_.setLabel3(QString());
    main->setEnabled(false);
    form7_.showCentred();
    pollRunning_ = true;
    ProgressWindowScope scope(form7_, main);

    // After a journal download the window is in front again, the main window still off.
    const auto toFront = [this, main] {
        main->setEnabled(false);
        form7_.raise();
        form7_.activateWindow();
    };
    struct Step {
        const char *label;
        std::function<void()> run;
    };
    // Steps run in this order: device configuration, control configuration, clock, main-window
    // data, signalisation, the three journals, then the closing pause.
    const Step steps[] = {
        {SelectionTexts::kPollDeviceConfig,
            [this] {
                showPage(static_cast<int>(MainPage::MainWindow));
                sub_.configuration.KTZRPNGetDeviceConfigureInfoFromDeviceButtonClick();
            }},
        {SelectionTexts::kPollControlConfig,
            [this] { sub_.configuration.KTZRPNGetControlConfigureInfoFromDeviceButtonClick(); }},
        {SelectionTexts::kPollClock, [this] { sub_.service.KTZRPNGetNewTimeButtonClick(); }},
        {SelectionTexts::kPollMainWindow, [this] { sub_.liveData.KTZRPNGetMainWindowDataButtonClick(); }},
        {SelectionTexts::kPollSignalization,
            [this] {
                // The alarm timer is held during the signalisation read and restarted at 300 ms
                // afterwards, unless the engine is closing.
                if (timers_.alarm) timers_.alarm->stop();
                sub_.liveData.KTZRPNGetSignalizationDataButtonClick();
                if (timers_.alarm && !wb_.engine().isClosing()) {
                    timers_.alarm->setInterval(300);
                    timers_.alarm->start();
                }
            }},
        {SelectionTexts::kPollEvents,
            [this, toFront] {
                sub_.journals.download(Journal::Events);
                toFront();
            }},
        {SelectionTexts::kPollMeasurements,
            [this, toFront] {
                sub_.journals.download(Journal::Measurements);
                toFront();
            }},
        {SelectionTexts::kPollSwitches,
            [this, toFront] {
                sub_.journals.download(Journal::Switchings);
                toFront();
            }},
        {SelectionTexts::kPollDone,
            [this] {
                QCoreApplication::processEvents();
                // Holds the final label for a second; a break ends this early.
                pause(1000, true);
            }},
    };
    bool first = true;
    for (const Step &step : steps) {
        // The first step always runs; each later one needs the device to answer, so a device
        // silent after the configuration read skips all the rest.
        if (e.isClosing() || e.breakRequested() || (!first && !e.deviceAnswering())) break;
        form7_.setLabel1(SelectionTexts::text(step.label));
        if (!first) {
            // The label already names the coming step during this 500 ms gap.
            pause(500, true);
            // A cancel pressed during the pause stops the step before it talks to the device.
            if (e.isClosing() || e.breakRequested()) break;
        }
        first = false;
        step.run();
    }
    if (e.breakRequested() && !e.isClosing()) {
        form7_.setLabel1(SelectionTexts::text(SelectionTexts::kPollBroken));
        QCoreApplication::processEvents();
        // The break is already set, so this pause ignores it and shows the broken label for the
        // full time.
        pause(500, false);
    }
    pollRunning_ = false;
}

// Restores the state after a failed connect; broken means a break ended the wait, and then no
// error message is shown.
void DeviceSelectionController::connectionFailure(const Saved &saved, bool broken)
{
    RequestEngine &e = wb_.engine();
    e.setBatchOperationActive(false);
    showPage(static_cast<int>(MainPage::MainWindow));
    e.setDeviceAnswering(false);
    wb_.setStatus(SelectionTexts::text(SelectionTexts::kNotLoaded), true);
    e.setRegularPollAllowed(true);
    running_ = false;
    restoreFlags(saved);
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    // A break that ended the wait may have started the regular poll: it stays off here.
    if (timers_.timer2) timers_.timer2->stop();
    if (!broken)
        wb_.showMessage(SelectionTexts::text(SelectionTexts::kConnectCaption),
            SelectionTexts::text(SelectionTexts::kConnectFailed), DialogIcon::Error);
    // When closing, timers are not restarted and the socket is left alone.
    if (e.isClosing()) return;
    if (timers_.timer1) timers_.timer1->start();
    if (timers_.alarm) timers_.alarm->start();
    // Drops whatever half-opened socket the failed connect left, then gives the event loop a turn.
    e.closeSocket();
    pause(1, false);
}

void DeviceSelectionController::finishSelection(const Saved &saved)
{
    RequestEngine &e = wb_.engine();
    MainFormState &s = wb_.state;
    e.setRegularPollAllowed(true);
    running_ = false;
    restoreFlags(saved);
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    if (e.isClosing()) return;
    const bool device = mode() == SelectionMode::Device;
    // The checkbox is found by object name; when it is absent, only the setting and Timer2 change.
    if (auto *repeat = wb_.mainWindow()->findChild<QCheckBox *>(QStringLiteral("ProgContinuousRepeat"))) {
        repeat->setEnabled(device);
        repeat->setChecked(device);
    }
    // Regular polling is on after every device selection, whatever the settings file said.
    s.settings.isMainWindowContinuousRepeatChecked = device;
    if (timers_.timer2) {
        // The period setting is in seconds: 5 gives a 5000 ms interval.
        timers_.timer2->setInterval(s.settings.MainWindowContinuousRepeatPeriodValue * 1000);
        if (device)
            timers_.timer2->start();
        else
            timers_.timer2->stop();
    }
    if (timers_.timer1) timers_.timer1->start();
    if (timers_.alarm) timers_.alarm->start();
    e.setBatchOperationActive(false);
}
