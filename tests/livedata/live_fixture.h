#pragma once
// The real main window on the offscreen platform, connected over loopback TCP to a
// simulated controller whose registers the test sets through its control channel. Modal
// windows run through a script that may act while they are "shown".
#include "app/mainform.h"
#include "common/scripted_dialogs.h"
#include "livedata/indicator_widgets.h"
#include "livedata/live_data_controller.h"
#include "livedata/main_window_page.h"
#include "livedata/widget_style.h"
#include "modbus/command_table.h"
#include "tests/app/app_test_env.h"
#include "tests/support/sim_child.h"

#include <QDialog>
#include <QPushButton>

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <functional>
#include <memory>
#include <utility>

// Scripted dialogs whose modal windows can be handled by the test while they are open.
class ModalScript : public ScopedScriptedDialogs
{
public:
    std::function<int(QDialog *)> onDialog;
    QStringList dialogs;  // objectNames of the modal windows shown

    int execDialog(QDialog *d) override
    {
        dialogs << d->objectName();
        if (onDialog) return onDialog(d);
        return ScriptedDialogs::execDialog(d);
    }
};

inline QString u(const char *s)
{
    return QString::fromUtf8(s);
}

class LiveDataTest : public AppTestEnv
{
protected:
    void SetUp() override
    {
        AppTestEnv::SetUp();
        ASSERT_TRUE(sim.start({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")}))
            << sim.error().toStdString();
        writeIni(QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"));
        writeCp1251(pathOf(QStringLiteral("logfile.txt")), QString());
        form = std::make_unique<TForm1>();
        form->FormShow();
        RequestEngine &e = form->engine();
        e.setBatchOperationActive(false);
        e.setRespondWaitingTimeout(500);
        e.setNumberOfTryouts(2);
        form->state.CurrentDeviceAddress = 1;
        ASSERT_TRUE(e.connectSocket(QStringLiteral("127.0.0.1"), sim.tcpPort(), 3000));
    }
    void TearDown() override
    {
        form.reset();
        AppTestEnv::TearDown();
    }

    // Sets registers of the simulated controller (pinned where they would move).
    void set(std::initializer_list<std::pair<int, int>> regs)
    {
        for (const auto &[reg, value] : regs)
            ASSERT_EQ(
                sim.command(QStringLiteral("set %1 %2").arg(reg).arg(value)).left(2), QStringLiteral("ok"))
                << reg;
    }
    // The control block as the device selection leaves it.
    void readConfig() { ASSERT_TRUE(form->engine().sendCommand(CmdReadControlConfig, 1)); }
    // Requests the simulator has served so far.
    int requests()
    {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("requests (\\d+)"))
                                              .match(sim.command(QStringLiteral("status")));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    LiveDataController &live() { return *form->LiveData; }
    MainWindowPage &page() { return *form->LiveData->page(); }
    QString text(const QString &edit) { return page().edit(edit) ? page().edit(edit)->text() : u("<нет>"); }
    QWidget *pageWidget() { return form->page(MainPage::MainWindow); }
    QLabel *label(const QString &name) { return pageWidget()->findChild<QLabel *>(name); }
    bool grey(const QString &labelName)
    {
        QLabel *l = label(labelName);
        EXPECT_NE(l, nullptr) << labelName.toStdString();
        return l && l->palette().color(QPalette::WindowText) == QColor(128, 128, 128);
    }
    // The number as the page writes it with the locale's decimal separator.
    static QString local(const char *number)
    {
        return u(number).replace(QLatin1Char('.'), QLocale().decimalPoint());
    }
    QString logText() const { return readCp1251(pathOf(QStringLiteral("logfile.txt"))); }

    ModalScript dlg;
    SimChild sim;
    std::unique_ptr<TForm1> form;
};

// Control block registers: drive d starts at 829 + 30 d.
namespace Reg {
constexpr int DrivesNumber = 826, PhaseNumber = 827, UnitSensors = 828;
constexpr int drive(int d, int offset)
{
    return 829 + 30 * d + offset;
}
constexpr int OtpNumber = 2, CurrentSensorType = 7, MomentSensorType = 8, Discretes = 18, ShkafSensor = 19,
              OilSensorType = 20;
// Main window: header 4000..4007, drive d from 4008 + 110 d.
constexpr int ShkafTemperature = 4000, AirTemperature = 4001, ObmCurrentA = 4002, CommResourceA = 4005;
constexpr int data(int d, int offset)
{
    return 4008 + 110 * d + offset;
}
constexpr int Oil = 0, DriveTemp = 1, Rpn = 2, Mech = 3, SwNumber = 4, SwFull = 104, Signals = 106,
              DriveCurrent = 107, ValMoment = 108, SwitchTime = 109;
// Signalization words.
constexpr int Status = 16, SelfDiag1 = 17, SelfDiag2 = 18, PhaseWarnings = 19, WarningsA = 20, WarningsB = 21,
              AlarmWord = 26, DriveAlarms = 27;
}  // namespace Reg
