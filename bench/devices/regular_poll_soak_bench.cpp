// Soak of the regular poll: the main window (offscreen) selects a simulated controller over
// loopback TCP, runs its initial poll, then 10 000 regular polls as Timer2 runs them. The
// resident memory is sampled every 1 000 polls; its growth is printed beside the target of
// 1 MB as a ratio, with the CPU time and the wall time of one poll.
//
//   bench_regular_poll_soak [--polls N] [--log]
//
// --log writes the exchange log (as a site that keeps it would).
#include "app/mainform.h"
#include "app/settings.h"
#include "common/scripted_dialogs.h"
#include "devices/device_selection_controller.h"
#include "journals/journals_controller.h"
#include "tests/support/sim_child.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Growth is printed divided by this figure, so a ratio above 1 means more than 1 MB of growth.
constexpr double kGrowthTargetMb = 1.0;

// The second field of /proc/self/statm is the resident size in pages. For example, 25 600 pages ×
// 4096 bytes / 1 048 576 gives 100 MB. It returns 0 if the file cannot be read.
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    const double pages = parts.value(1).toDouble();
    return pages * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// User plus system CPU time of the whole process in seconds; the microsecond fields are added
// together, then scaled.
double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
        double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Takes the number after "requests " in the simulator's status reply, or -1 if there is none. Its
// difference around the loop gives the requests sent.
int simRequests(SimChild &sim)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("requests (\\d+)")).match(sim.command(QStringLiteral("status")));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    // The environment is set before QApplication and the window are built, so both see it.
    qputenv("ORB_KTZRPN_HOME", home.path().toLocal8Bit());
    qputenv("ORB_KTZRPN_ADMIN", "1");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int polls = 10000;
    const int at = args.indexOf(QStringLiteral("--polls"));
    // Index 0 is the program name, hence at > 0. The count is held at 1000 or more, so the sample
    // at poll 1000, where the growth figure starts, always exists.
    if (at > 0 && at + 1 < args.size()) polls = qMax(1000, args[at + 1].toInt());
    const bool logging = args.contains(QStringLiteral("--log"));
    {
        // Loopback only, should anything ever start a survey.
        QFile ini(settingsFilePath());
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QByteArray("[Protocol Parameters]\r\nisWriteProtocolChecked=") + (logging ? "1" : "0") +
                "\r\n[Ethernet Parameters]\r\nMaskByte0=127\r\nMaskByte1=0\r\nMaskByte2=0\r\n");
        // Creates the log file empty, or truncates an existing one.
        QFile log(home.filePath(QStringLiteral("logfile.txt")));
        if (log.open(QIODevice::WriteOnly)) log.close();
    }

    SimChild sim;
    if (!sim.startTcp()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.error()));
        return 1;
    }
    ScopedScriptedDialogs dialogs;
    TForm1 form;
    form.FormShow();
    form.deviceSelection->setPollPauseScale(0);
    form.journals->setDisplayPauses(false);
    MainFormState &s = form.state;
    s.settings.Port = sim.tcpPort();
    s.DeviceCount = 1;
    // The device table is indexed from 1, matching DeviceCount 1.
    DeviceEntry &d = s.DeviceTable[1];
    d.Address = 1;
    d.IPAddress = QStringLiteral("127.0.0.1");
    d.SerialNumber = 12255420;
    d.DeviceType = 9;
    d.ProgramVersion = QStringLiteral("1.04");
    d.DeviceTitle = QStringLiteral("127.0.0.1 (КТЗ-РПН)");
    // The selected tree node is what TreeViewClick acts on, and it starts the initial poll.
    auto *root = new QTreeWidgetItem(form.TreeView1, {s.settings.StationName});
    auto *node = new QTreeWidgetItem(root, {d.DeviceTitle});
    form.TreeView1->setCurrentItem(node);
    QElapsedTimer selection;
    selection.start();
    form.deviceSelection->TreeViewClick();
    const qint64 selectionMs = selection.elapsed();
    // The status text is the only success check; any other text stops the benchmark.
    if (form.statusText() != QStringLiteral("Исходные данные загружены. Устройство работает нормально.")) {
        std::fprintf(stderr, "initial poll failed: %s\n", qPrintable(form.statusText()));
        return 1;
    }
    // Only the loop below polls.
    form.Timer1->stop();
    form.Timer2->stop();
    form.TimerAlarmSignaling->stop();

    const QString done = QStringLiteral("Закончен регулярный опрос устройства КТЗ-РПН.");
    std::printf("regular poll soak: %d polls of a simulated controller over loopback TCP%s\n", polls,
        logging ? ", exchange log written" : "");
    std::printf(
        "initial poll (48 + 36 + 30 journal records): %lld ms\n", static_cast<long long>(selectionMs));
    std::printf("%8s %12s\n", "polls", "RSS MB");
    const int requestsBefore = simRequests(sim);
    const double rssStart = residentMb();
    std::printf("%8d %12.2f\n", 0, rssStart);
    double rssFirst = 0;
    int failed = 0;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int i = 1; i <= polls; ++i) {
        // Clearing the status each time keeps the previous poll's "done" text from counting as a
        // success.
        form.setStatus(QString());
        form.deviceSelection->Timer2Timer();
        if (form.statusText() != done) ++failed;
        // What the window's own loop would do between two ticks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Every 1000th poll is sampled. The first sample becomes the baseline, so memory allocated
        // while the first polls warm up is not counted as growth.
        if (i % 1000 == 0) {
            const double rss = residentMb();
            if (i == 1000) rssFirst = rss;
            std::printf("%8d %12.2f\n", i, rss);
            std::fflush(stdout);
        }
    }
    const double cpu = cpuSeconds() - cpu0;
    const double wallS = wall.elapsed() / 1000.0;
    const double rssEnd = residentMb();
    const int requests = simRequests(sim) - requestsBefore;

    const double growth = rssEnd - rssFirst;
    std::printf("failed polls: %d of %d\n", failed, polls);
    // With requests measured on the simulator's side, this shows whether a poll sends more
    // requests than expected.
    std::printf("requests per poll: %.2f\n", double(requests) / polls);
    std::printf("RSS growth from poll 1000 to %d: %.3f MB (target %.1f MB): ratio %.3f\n", polls, growth,
        kGrowthTargetMb, growth / kGrowthTargetMb);
    std::printf("RSS growth from poll 0 to %d: %.3f MB: ratio %.3f\n", polls, rssEnd - rssStart,
        (rssEnd - rssStart) / kGrowthTargetMb);
    std::printf("CPU per poll: %.3f ms (user + system); wall per poll: %.3f ms\n", 1000.0 * cpu / polls,
        1000.0 * wallS / polls);
    // Exit code 2 marks failed polls, apart from the setup failures that return 1.
    return failed == 0 ? 0 : 2;
}
