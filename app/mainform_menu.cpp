// The main menu's frame items, the start-window cycle, and hiding of tabs and menu items.
#include "app/mainform.h"

#include "app/parameters.h"
#include "app/program_parameters.h"
#include "app/settings_dialogs_controller.h"
#include "app/startwindow.h"
#include "datafiles/data_file_controller.h"
#include "devices/device_survey_controller.h"
#include "frame/widgets.h"
#include "service/service_controller.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

void TForm1::HideTabs()
{
    // Signals are blocked so that hiding the tabs does not call the page-change handler. The Log
    // tab stays, because FormShow controls it.
    const QSignalBlocker block(PageControl);
    for (int i = 0; i < kMainPageCount; ++i)
        if (static_cast<MainPage>(i) != MainPage::Log) setTabShown(PageControl, i, false);
}

void TForm1::HideMenu()
{
    // All nine actions are both disabled and hidden until a mode choice shows them again.
    for (QAction *a : {ChooseProgramModeMenu, SaveDataToMDBMenu, LoadDataFromMDBMenu, SaveConfigToFileMenu,
             LoadConfigFromFileMenu, ExportArchiveMenu, ExportEventsMenu, ExportSwitchMenu,
             KTZRPNServiceFunctionsMenu}) {
        a->setEnabled(false);
        a->setVisible(false);
    }
}

// Steps shared by the start-window cycle and the data-file menu item: the window back to
// its empty state and the working database reopened.
void TForm1::resetForStartWindow()
{
    setWindowTitle(QStringLiteral("ORB_KTZRPN"));
    HideTabs();
    HideMenu();
    Form3->ProgContinuousRepeat->setChecked(false);
    Form3->ProgContinuousRepeat->setEnabled(false);
    state.settings.isMainWindowContinuousRepeatChecked = false;
    TreeView1->clear();
    setStatus(QString(), false);
    resetDatabaseConnection();
    // Pending events are handled so that the cleared window is drawn before the modal start window
    // blocks.
    QCoreApplication::processEvents();
}

void TForm1::ChooseProgramModeMenuClick()
{
    if (engine_.isClosing()) return;
    // A selected device or a known device count means work is running, so the current request is
    // broken off and the repeat timer stopped first.
    if (state.SelectedDeviceIndex != 0 || state.DeviceCount != -1) {
        engine_.RequestBreakProc();
        Timer2->stop();
        QCoreApplication::processEvents();
    }
    for (;;) {
        resetForStartWindow();
        Form4->presetInterface(state.settings.DeviceRequestInterfaceType);
        const int result = execModal(Form4);
        if (engine_.isClosing()) return;
        if (result == TForm4::DevicesMode) {
            const bool eth = Form4->EthernetRequestModeRadioButton->isChecked();
            const bool rs = Form4->ModbusRequestModeRadioButton->isChecked();
            state.ProgramMode = 1;
            state.UseEthernet = eth;
            state.UseRS485 = rs;
            state.UseDatabase = !eth && !rs;
            // The stored interface type is 0 for Ethernet, 1 for RS-485 and 2 for the database,
            // and presetInterface uses it next time.
            state.settings.DeviceRequestInterfaceType = eth ? 0 : rs ? 1 : 2;
        } else if (result == TForm4::FileMode) {
            state.ProgramMode = 2;
            KTZRPNLoadDataFromMDBFileButtonClick();
        } else if (result == TForm4::ExitProgram) {
            close();
            return;
        } else {
            return;  // the window has no other way out
        }
        if (engine_.isClosing()) return;
        // Program mode 3 reopens the start window, and any other mode leaves the loop.
        if (state.ProgramMode != 3) break;
    }
    finishModeChoice();
}

// After a mode was chosen: the working database for device work, then the survey.
void TForm1::finishModeChoice()
{
    if (engine_.isClosing()) return;
    // Mode 2 keeps the connection as the data-file load left it, and modes 1 and 3 go back to the
    // working database.
    if (state.ProgramMode == 1 || state.ProgramMode == 3) resetDatabaseConnection();
    if (state.ProgramMode == 1 || state.ProgramMode == 2)
        MenuItemQuestioningClick();
    else if (state.ProgramMode == 3)
        ChooseProgramModeMenuClick();
}

// Same as choosing file mode in the start window, without showing the window.
void TForm1::LoadDataFromMDBMenuClick()
{
    if (engine_.isClosing()) return;
    resetForStartWindow();
    state.ProgramMode = 2;
    KTZRPNLoadDataFromMDBFileButtonClick();
    finishModeChoice();
}

void TForm1::SaveDataToMDBMenuClick()
{
    KTZRPNSaveDataToMDBFileButtonClick();
}

void TForm1::KTZRPNLoadDataFromMDBFileButtonClick()
{
    dataFiles->KTZRPNLoadDataFromMDBFileButtonClick();
}

void TForm1::KTZRPNSaveDataToMDBFileButtonClick()
{
    dataFiles->KTZRPNSaveDataToMDBFileButtonClick();
}

void TForm1::ExitMenuClick()
{
    close();
}

void TForm1::AboutInfoMenuClick()
{
    service->AboutInfoMenuClick();
}

void TForm1::MenuItemQuestioningClick()
{
    if (engine_.isClosing()) return;
    deviceSurvey->MenuItemQuestioningClick();
}

void TForm1::ComParamsMenuClick()
{
    settingsDialogs_->ComParamsMenuClick();
}

void TForm1::EthernetParamsMenuClick()
{
    settingsDialogs_->EthernetParamsMenuClick();
}

void TForm1::ProgramParamsMenuClick()
{
    settingsDialogs_->ProgramParamsMenuClick();
}
