// Pictures of the page "Главное окно" filled from the simulator (one drive and three drives)
// and of the signalization window, for the documentation:
//   xvfb-run -s "-screen 0 1280x1024x24" livedata_screenshots OUTPUT_DIR
#include "app/mainform.h"
#include "livedata/live_data_controller.h"
#include "livedata/samodiag_window.h"
#include "livedata/signalization_window.h"
#include "modbus/command_table.h"
#include "tests/support/sim_child.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Runs the event loop in slices of up to 10 ms until at least ms milliseconds have passed; the
// do-while gives one pass even for zero, so pending paints and socket replies are handled before a
// grab.
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (t.elapsed() < ms);
}

// Sends one "set REG VALUE" line to the simulator and reports success only when the reply begins
// with "ok".
bool set(SimChild &sim, int reg, int value)
{
    return sim.command(QStringLiteral("set %1 %2").arg(reg).arg(value)).startsWith(QLatin1String("ok"));
}
}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: livedata_screenshots OUTPUT_DIR\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // The temporary directory lives until main returns, so the path handed over in ORB_KTZRPN_HOME
    // stays valid for the whole run.
    QTemporaryDir home;
    qputenv("ORB_KTZRPN_HOME", home.path().toLocal8Bit());

    SimChild sim;
    // Port 0 lets the system pick a free port; the chosen one is read back with sim.tcpPort() when
    // connecting.
    if (!sim.start({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")})) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.error()));
        return 1;
    }
    // Sensors and inputs wired on every drive; a warning on drive 2 and a phase warning.
    const int config[][2] = {{827, 3}, {828, 3}};
    for (const auto &c : config) set(sim, c[0], c[1]);
    // Each drive's settings sit in a block of 30 registers from 829: drive 0 at 829, drive 2 at
    // 889, so drive 1's taps land at 829 + 30 + 2 = 861.
    for (int d = 0; d < 3; ++d) {
        const int base = 829 + 30 * d;
        set(sim, base + 2, 19);    // taps
        set(sim, base + 7, 1);     // current sensor 4..20 mA
        set(sim, base + 8, 1);     // torque sensor
        set(sim, base + 18, 127);  // every discrete input
        set(sim, base + 19, 1);    // drive cabinet sensor
    }
    set(sim, 16, 2);
    set(sim, 19, 2);
    set(sim, 23, 1);

    TForm1 form;
    // A fixed size before showing, so every picture has the same dimensions.
    form.resize(1180, 700);
    RequestEngine &e = form.engine();
    e.setBatchOperationActive(false);
    form.state.CurrentDeviceAddress = 1;
    if (!e.connectSocket(QStringLiteral("127.0.0.1"), sim.tcpPort(), 3000)) return 1;
    form.show();
    pump(300);
    form.setActivePage(MainPage::MainWindow);
    form.state.DeviceTable[1].DeviceTitle = QStringLiteral("КТЗ-РПН 12255420");
    form.state.SelectedDeviceIndex = 1;

    // Two passes: register 826 gets the drive count, the control configuration is read again, then
    // signalization and main-window data; any failed read ends the program with 1.
    for (int drives : {1, 3}) {
        set(sim, 826, drives);
        if (!e.sendCommand(CmdReadControlConfig, 1)) return 1;
        if (!form.LiveData->KTZRPNGetSignalizationDataButtonClick()) return 1;
        if (!form.LiveData->KTZRPNGetMainWindowDataButtonClick()) return 1;
        pump(300);
        // drives 1 gives main_window_1_drive.png, drives 3 gives main_window_3_drives.png.
        const QString file = QDir(out).filePath(
            QStringLiteral("main_window_%1_drive%2.png").arg(drives).arg(drives == 1 ? "" : "s"));
        form.grab().save(file);
        std::printf("%s\n", qPrintable(file));
    }

    // Filled straight from the signalization data and configuration left by the three-drive pass,
    // then shown non-modally so it can be grabbed.
    TForm13 *w = form.LiveData->signalizationWindow();
    w->setWords(form.deviceData().Signalization, form.config().ControlConfigFromDevice);
    w->show();
    pump(300);
    const QString file = QDir(out).filePath(QStringLiteral("signalization_window.png"));
    w->grab().save(file);
    std::printf("%s\n", qPrintable(file));
    // done(1) closes it before the next window is shown.
    w->done(1);

    TForm12 *sd = form.LiveData->selfDiagnosisWindow();
    // Given two fixed words rather than words read from the simulator.
    sd->setWords(0x0421, 0x0009, form.config().ControlConfigFromDevice);
    sd->show();
    pump(300);
    const QString sdFile = QDir(out).filePath(QStringLiteral("self_diagnosis_window.png"));
    sd->grab().save(sdFile);
    std::printf("%s\n", qPrintable(sdFile));
    sd->done(1);
    return 0;
}
