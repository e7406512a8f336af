// Pictures of the page "Осциллограммы" with the device's list and a drawn oscillogram, and of
// the page "БД осциллограмм" with a stored one, for the documentation:
//   xvfb-run -s "-screen 0 1280x1024x24" oscillograms_screenshots OUTPUT_DIR
#include "app/mainform.h"
#include "oscillograms/oscillograms_controller.h"
#include "tests/support/sim_child.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Processes events in slices of at most 10 ms until ms milliseconds have passed; the do-while runs
// at least one slice even for ms = 0.
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (t.elapsed() < ms);
}

void save(QWidget &w, const QString &file)
{
    // The 300 ms pump lets pending layout and chart painting finish before grab; each saved path
    // is printed on stdout.
    pump(300);
    w.grab().save(file);
    std::printf("%s\n", qPrintable(file));
}
}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: oscillograms_screenshots OUTPUT_DIR\n", stderr);
        // Exit code 2 for a usage error, 1 when the simulator or the socket fails.
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir home;
    // ORB_KTZRPN_HOME points at a temporary directory removed when main returns.
    qputenv("ORB_KTZRPN_HOME", home.path().toLocal8Bit());

    SimChild sim;
    // Port 0 lets the simulator pick a free port, which is read back with tcpPort.
    if (!sim.start({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")})) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.error()));
        return 1;
    }
    TForm1 form;
    form.resize(1180, 700);
    // Device entry 1 is filled by hand with the simulator's address instead of being selected
    // through the window.
    DeviceEntry &d = form.state.DeviceTable[1];
    d.Address = 1;
    d.IPAddress = QStringLiteral("127.0.0.1");
    d.DeviceTitle = QStringLiteral("КТЗ-РПН 12255420");
    d.SerialNumber = 12255420;
    RequestEngine &e = form.engine();
    e.setBatchOperationActive(false);
    if (!e.connectSocket(QStringLiteral("127.0.0.1"), sim.tcpPort(), 3000)) return 1;
    form.show();
    pump(300);
    // After the start: the device the pages belong to.
    form.state.SelectedDeviceIndex = 1;
    OscillogramsController &osc = *form.oscillograms;
    // With pauses off, the downloads below run without waiting.
    osc.setDisplayPauses(false);

    form.setActivePage(MainPage::Oscillograms);
    // The device list is read, its first line downloaded, and tab 1 of the page shown before the
    // picture is taken.
    osc.KTZRPNGetOscillogramsInfoButtonClick();
    auto *list = form.findChild<QListWidget *>(QStringLiteral("ListBox1"));
    list->setCurrentRow(0);
    osc.ListBox1Click();
    form.findChild<QTabWidget *>(QStringLiteral("OscillogramPageControl"))->setCurrentIndex(1);
    save(form, QDir(out).filePath(QStringLiteral("oscillogram_from_device.png")));

    // The bulk copy fills the stored table, whose second line is then opened on the database page.
    osc.KTZRPNGetOscillogramsToDatabaseButtonClick();
    form.setActivePage(MainPage::OscillogramsDB);
    auto *stored = form.findChild<QListWidget *>(QStringLiteral("ListBox2"));
    stored->setCurrentRow(1);
    osc.ListBox2Click();
    form.findChild<QTabWidget *>(QStringLiteral("DBOscillogramPageControl"))->setCurrentIndex(1);
    save(form, QDir(out).filePath(QStringLiteral("oscillogram_from_database.png")));
    return 0;
}
