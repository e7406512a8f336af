// The regular poll of the selected device: Timer2, a click on the page control, the
// debugging button, and the alarm indicators' blinking.
#include "config/configuration_controller.h"
#include "devices/device_selection_controller.h"
#include "devices/selection_texts.h"
#include "frame/workbench.h"
#include "livedata/live_data_controller.h"
#include "modbus/request_engine.h"
#include "service/service_controller.h"

#include <QCoreApplication>

bool DeviceSelectionController::selectedControllerName() const
{
    const DeviceEntry *d = wb_.state.selectedDevice();
    return d && d->DeviceTitle.contains(SelectionTexts::text(SelectionTexts::kDeviceFamily));
}

void DeviceSelectionController::GetAllRegularData()
{
    RequestEngine &e = wb_.engine();
    if (!wb_.state.selectedDevice() || e.isClosing()) return;
    // Each later read only while the device answers and stays selected.
    const auto goOn = [this, &e] {
        return e.deviceAnswering() && wb_.state.selectedDevice() && !e.isClosing();
    };
    sub_.configuration.KTZRPNGetDeviceConfigureInfoFromDeviceButtonClick();
    if (!goOn()) return;
    sub_.configuration.KTZRPNGetControlConfigureInfoFromDeviceButtonClick();
    if (!goOn()) return;
    sub_.service.KTZRPNGetNewTimeButtonClick();
    if (!goOn()) return;
    sub_.liveData.KTZRPNGetSignalizationDataButtonClick();
    if (!goOn()) return;
    sub_.liveData.KTZRPNGetMainWindowDataButtonClick();
}

// One regular poll without status texts and questions, then its own status text.
void DeviceSelectionController::quietRegularPoll()
{
    RequestEngine &e = wb_.engine();
    MainFormState &s = wb_.state;
    // Work that was quiet already (a data-file save waiting in a request) stays quiet.
    const bool wasQuiet = s.QuietMode;
    s.QuietMode = true;
    GetAllRegularData();
    QCoreApplication::processEvents();
    s.QuietMode = wasQuiet;
    if (e.isClosing()) return;
    if (e.deviceAnswering() && s.selectedDevice())
        wb_.setStatus(SelectionTexts::text(SelectionTexts::kRegularDone), false);
}

void DeviceSelectionController::Timer2Timer()
{
    RequestEngine &e = wb_.engine();
    const MainFormState &s = wb_.state;
    if (e.isClosing() || !selectedControllerName() || !s.settings.isMainWindowContinuousRepeatChecked ||
        !e.regularPollAllowed() || !mainPageShown())
        return;
    if (wb_.linkOpen())
        quietRegularPoll();
    else
        wb_.setStatus(SelectionTexts::text(SelectionTexts::kSocketClosed), true);
}

void DeviceSelectionController::PageControlMouseDown()
{
    if (wb_.engine().isClosing()) return;
    if (!wb_.linkOpen()) {
        wb_.setStatus(SelectionTexts::text(SelectionTexts::kSocketClosed), true);
        return;
    }
    if (selectedControllerName()) quietRegularPoll();
}

void DeviceSelectionController::KTZRPNGetAllDataButtonClick()
{
    if (wb_.engine().isClosing() || !wb_.linkOpen() || !selectedControllerName()) return;
    GetAllRegularData();
}

void DeviceSelectionController::TimerAlarmSignalingTimer()
{
    if (wb_.engine().isClosing() || !selectedControllerName() || !wb_.engine().regularPollAllowed()) return;
    sub_.liveData.blinkIndicators();
}
