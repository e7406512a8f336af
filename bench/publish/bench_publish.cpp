// One simulator serves 50 controllers on 127.0.0.2..51, each with 1 000 measurement records,
// 40 events and 30 switchings; a mosquitto broker listens on a free loopback port with a
// password. Prints the wall time of a first `collect --once` cycle into a new database without
// publishing and with it (every event and switching one QoS 1 message, each controller's
// state, alarms and status retained), alternating, and the ratio (target: publishing adds at
// most 5 %).
#include "bench/quiet_run.h"
#include "tests/support/sim_child.h"
#include "tests/support/test_broker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kControllers = 50;
constexpr int kMeasurements = 1000;
constexpr int kEvents = 40;
constexpr int kSwitches = 30;
constexpr int kJobs = 8;
constexpr int kRounds = 5;

struct Run {
    double seconds = -1;  // wall time; negative when it failed
    double cpu = 0;       // user and system time of the collector
};

// ktzrpn-cli with its output thrown away.
Run runCli(const QStringList &args)
{
    const QuietRun q = runQuietly(KTZRPN_CLI_PATH, args);
    Run r;
    if (q.ok) {
        r.seconds = q.seconds;
        r.cpu = q.cpu;
    }
    if (r.seconds < 0) std::fprintf(stderr, "ktzrpn-cli %s failed\n", qPrintable(args.join(' ')));
    return r;
}

bool writeJson(const QString &path, const QJsonObject &o)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(o).toJson()) > 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TestBroker broker;
    if (const QString why = broker.start(); !why.isEmpty()) {
        std::fprintf(stderr, "broker: %s\n", qPrintable(why));
        return 1;
    }
    QJsonArray devices;
    for (int i = 0; i < kControllers; ++i)
        devices.append(QJsonObject {{"address", i + 1}, {"tcp", QString("127.0.0.%1:0").arg(i + 2)},
            {"journals",
                QJsonObject {{"measurements", kMeasurements}, {"events", kEvents}, {"switches", kSwitches}}},
            {"oscillograms", 0}});
    const QString scenario = dir.filePath("scenario.json");
    if (!dir.isValid() || !writeJson(scenario, QJsonObject {{"devices", devices}})) return 1;
    SimChild sim;
    if (!sim.start({"--scenario", scenario}) || int(sim.endpoints().size()) != kControllers) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.error()));
        return 1;
    }
    QJsonArray fleet;
    for (const simtest::Endpoint &e : sim.endpoints())
        fleet.append(QJsonObject {{"tcp", QString("%1:%2").arg(QString::fromStdString(e.host)).arg(e.port)}});
    const QJsonArray journals {"measurements", "events", "switches"};
    const QString off = dir.filePath("off.json"), on = dir.filePath("on.json");
    if (!writeJson(off, QJsonObject {{"devices", fleet}, {"journals", journals}}) ||
        !writeJson(on,
            QJsonObject {{"devices", fleet}, {"journals", journals},
                {"mqtt",
                    QJsonObject {{"url", broker.url()}, {"username", TestBroker::kUser},
                        {"password_file", broker.passwordFile()}, {"client_id", "bench"}}}}))
        return 1;

    // Alternating, each into a database of its own: the machine's load falls on both alike.
    QVector<double> plain, published, plainCpu, publishedCpu;
    for (int round = 0; round < kRounds; ++round)
        for (const bool publish : {false, true}) {
            const QString data = dir.filePath(QString("data-%1-%2").arg(round).arg(publish));
            QDir().mkpath(data);
            const Run r = runCli({"collect", "--fleet", publish ? on : off, "--once", "--json", "--jobs",
                QString::number(kJobs), "--data-dir", data});
            if (r.seconds < 0) return 1;
            (publish ? published : plain).append(r.seconds);
            (publish ? publishedCpu : plainCpu).append(r.cpu);
            std::printf("  round %d %-13s %8.3f s, CPU %6.3f s\n", round + 1,
                publish ? "published" : "not published", r.seconds, r.cpu);
            std::fflush(stdout);
        }
    for (QVector<double> *v : {&plain, &published, &plainCpu, &publishedCpu}) std::sort(v->begin(), v->end());
    // The machine is shared: the median and the fastest round both, each way, and the
    // collector's own CPU time, which the others' load moves less.
    const int m = kRounds / 2;
    std::printf(
        "publish: %d controllers x (%d measurements, %d events, %d switchings), --jobs %d, %d rounds\n",
        kControllers, kMeasurements, kEvents, kSwitches, kJobs, kRounds);
    std::printf("  first cycle, not published %8.3f s   (median; anchor)\n", plain[m]);
    std::printf("  first cycle, published     %8.3f s   (median; %d messages of events and switchings)\n",
        published[m], kControllers * (kEvents + kSwitches));
    std::printf("  ratio of the medians       %8.3f x   (target <= 1.05 x)\n", published[m] / plain[m]);
    std::printf("  ratio of the fastest       %8.3f x   (%.3f s beside %.3f s)\n", published[0] / plain[0],
        published[0], plain[0]);
    std::printf("  collector CPU, medians     %8.3f x   (%.3f s beside %.3f s)\n",
        publishedCpu[m] / plainCpu[m], publishedCpu[m], plainCpu[m]);
    return 0;
}
