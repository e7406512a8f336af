// The page's reads over Modbus RTU: the main window's serial port on the simulator's pty, the
// requests addressed to the selected device's address.
#include "app/mainform.h"
#include "common/scripted_dialogs.h"
#include "livedata/live_data_controller.h"
#include "livedata/main_window_page.h"
#include "modbus/command_table.h"
#include "serial/comm_port.h"
#include "tests/app/app_test_env.h"
#include "tests/support/sim_child.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

class LiveDataPtyTest : public AppTestEnv
{
protected:
    ScopedScriptedDialogs dlg;
    SimChild sim;
};

TEST_F(LiveDataPtyTest, ReadsOverTheSerialLineAtTheDevicesAddress)
{
    ASSERT_TRUE(sim.start({u("--pty")}));
    // The device answers at address 1 only.
    for (const auto &[reg, value] : {std::pair {826, 2}, {4008 + 2, 11}, {4118 + 2, 12}, {27, 1}, {16, 4}})
        ASSERT_TRUE(sim.command(QStringLiteral("set %1 %2").arg(reg).arg(value)).startsWith(u("ok")));
    writeIni(QStringLiteral("[Device Parameters]\r\nRespondWaitingTimeout=500\r\nNumberOfTryouts=1\r\n"
                            "[ComPort Parameters]\r\nBaud=38400\r\nExtraPorts=%1\r\nPortPath=%1\r\n")
                 .arg(sim.ptyPath()));
    TForm1 f;
    f.FormShow();
    f.engine().setBatchOperationActive(false);
    f.OpenPortProc();
    ASSERT_TRUE(f.CommPort1->Open());
    f.engine().setUseTcp(false);
    f.state.CurrentDeviceAddress = 1;
    ASSERT_TRUE(f.engine().sendCommand(CmdReadControlConfig, 1));

    ASSERT_TRUE(f.KTZRPNGetMainWindowDataButtonClick());
    ASSERT_TRUE(f.KTZRPNGetSignalizationDataButtonClick());
    MainWindowPage &page = *f.LiveData->page();
    EXPECT_EQ(page.edit(u("KTZRPNRpnNumber0Edit"))->text(), u("11"));
    EXPECT_EQ(page.edit(u("KTZRPNRpnNumber1Edit"))->text(), u("12"));
    EXPECT_TRUE(page.indicators().alarmShown);
    EXPECT_TRUE(f.deviceData().Signalization.AlarmActive);

    // Another address on the line: nobody answers, the page keeps its values.
    f.state.CurrentDeviceAddress = 2;
    EXPECT_FALSE(f.KTZRPNGetMainWindowDataButtonClick());
    EXPECT_EQ(page.edit(u("KTZRPNRpnNumber0Edit"))->text(), u("11"));
    EXPECT_TRUE(f.statusIsRed());
}

}  // namespace
