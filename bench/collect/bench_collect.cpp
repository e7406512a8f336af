// One simulator serves 50 controllers on 127.0.0.2..51, each with 1 000 measurement records
// and its events and switchings. Prints the wall time of one `collect --once` cycle beside the
// sum of the single `download` runs of the same journals (target: at most 0.15 x), the cycle
// after it with nothing new (target: at most 2 s), and the collection's peak resident memory
// (target: at most 200 MB).
#include "bench/quiet_run.h"
#include "tests/support/sim_child.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// Fifty controllers; the simulator must report exactly this many endpoints, and each gets host
// 127.0.0.(i+2), so the last is 127.0.0.51.
constexpr int kControllers = 50;
constexpr int kMeasurements = 1000;
constexpr int kEvents = 40;
constexpr int kSwitches = 30;
// Passed as the collect run's --jobs value and printed in the header line.
constexpr int kJobs = 8;

// One ktzrpn-cli run's figures: whether it succeeded, its wall time in seconds and its peak
// resident memory in kilobytes.
struct Run {
    bool ok = false;
    double seconds = 0;
    long peakKb = 0;
};

// ktzrpn-cli with its output thrown away; its wall time and peak resident memory.
Run runCli(const QStringList &args)
{
    // A failed run still returns its time and memory; callers fold ok into the exit status rather
    // than stopping.
    const QuietRun q = runQuietly(KTZRPN_CLI_PATH, args);
    Run r;
    r.ok = q.ok;
    r.seconds = q.seconds;
    r.peakKb = q.peakKb;
    if (!r.ok) std::fprintf(stderr, "ktzrpn-cli %s failed\n", qPrintable(args.join(' ')));
    return r;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QJsonArray devices;
    // The scenario gives port 0 for every device; the real ports are read back from
    // sim.endpoints() below, not taken from this file.
    for (int i = 0; i < kControllers; ++i)
        devices.append(QJsonObject {{"address", i + 1}, {"tcp", QString("127.0.0.%1:0").arg(i + 2)},
            {"journals",
                QJsonObject {{"measurements", kMeasurements}, {"events", kEvents}, {"switches", kSwitches}}},
            {"oscillograms", 0}});
    const QString scenario = dir.filePath("scenario.json");
    QFile s(scenario);
    // Either failure ends the bench with status 1 before the simulator is started.
    if (!dir.isValid() || !s.open(QIODevice::WriteOnly)) return 1;
    s.write(QJsonDocument(QJsonObject {{"devices", devices}}).toJson());
    s.close();
    SimChild sim;
    // A short endpoint list counts as a start failure, because the fleet and the single downloads
    // are built from these endpoints.
    if (!sim.start({"--scenario", scenario}) || int(sim.endpoints().size()) != kControllers) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.error()));
        return 1;
    }

    QJsonArray fleet;
    QStringList links;
    // Each link serves twice: as one fleet entry for collect and as the --tcp target of three
    // single downloads.
    for (const simtest::Endpoint &e : sim.endpoints()) {
        links << QString("%1:%2").arg(QString::fromStdString(e.host)).arg(e.port);
        fleet.append(QJsonObject {{"tcp", links.last()}});
    }
    const QString fleetPath = dir.filePath("fleet.json");
    QFile f(fleetPath);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(QJsonDocument(
        QJsonObject {{"devices", fleet}, {"journals", QJsonArray {"measurements", "events", "switches"}}})
                .toJson());
    f.close();

    // Separate data directories keep the single downloads from finding records the collect cycles
    // already stored, and the reverse.
    const QString collectDir = dir.filePath("collect"), singleDir = dir.filePath("single");
    QDir().mkpath(collectDir);
    QDir().mkpath(singleDir);
    const QStringList collect {"collect", "--fleet", fleetPath, "--once", "--json", "--jobs",
        QString::number(kJobs), "--data-dir", collectDir};
    // Order matters: the second run reuses collectDir after the first has filled it, so it times
    // the cycle with nothing new.
    const Run first = runCli(collect);
    const Run second = runCli(collect);

    // The sum of 50 x 3 = 150 single runs; with, say, 60 s here and 6 s for the first cycle, the
    // printed ratio is 0.1.
    double single = 0;
    bool singleOk = true;
    for (const QString &link : links)
        for (const char *kind : {"measurements", "events", "switches"}) {
            const Run r = runCli({"--tcp", link, "download", kind, "--data-dir", singleDir});
            single += r.seconds;
            singleOk = singleOk && r.ok;
        }

    std::printf("collect: %d controllers x (%d measurements, %d events, %d switchings), --jobs %d\n",
        kControllers, kMeasurements, kEvents, kSwitches, kJobs);
    std::printf("  one --once cycle          %8.3f s\n", first.seconds);
    std::printf("  %3d single downloads      %8.3f s   (anchor)\n", kControllers * 3, single);
    std::printf("  ratio                     %8.3f x   (target <= 0.15 x)\n", first.seconds / single);
    std::printf("  second cycle, nothing new %8.3f s   (target <= 2 s)\n", second.seconds);
    std::printf("  peak resident memory      %8.1f MB  (target <= 200 MB; second cycle %.1f MB)\n",
        first.peakKb / 1024.0, second.peakKb / 1024.0);
    // Status 0 only if both cycles and every single download succeeded; the targets are printed,
    // not checked.
    return first.ok && second.ok && singleOk ? 0 : 1;
}
