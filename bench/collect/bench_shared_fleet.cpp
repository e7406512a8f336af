// Several collectors sharing one fleet through one server: one simulator serves 150
// controllers on 127.0.0.2..151 and a private PostgreSQL server takes their records. For one,
// two and three collectors started together on the same fleet file (each into a fresh
// database), prints the wall time of the cycle, how many controllers each collector read and
// how many were read twice. On the shared 2-core machine the point is the even split and no
// double, not the speed.
#include "tests/support/pg_server.h"
#include "tests/support/sim_child.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int kControllers = 150;
constexpr int kMeasurements = 100;
constexpr int kEvents = 20;
constexpr int kSwitches = 10;
constexpr int kJobs = 4;

// False if the file cannot be opened or the write stores no bytes; the QFile closes when it leaves
// scope.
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
    QJsonArray devices;
    for (int i = 0; i < kControllers; ++i)
        devices.append(QJsonObject {{"serial", double(51000000 + i)}, {"address", i + 1},
            {"tcp", QString("127.0.0.%1:0").arg(i + 2)},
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
    QString why;
    // On failure the reason comes back through why and is printed before exiting with 1.
    PgServer *server = PgServer::shared(&why);
    if (!server) {
        std::fprintf(stderr, "server: %s\n", qPrintable(why));
        return 1;
    }
    QJsonArray fleet;
    // Fleet names T0..T149 are what the collectors print and what the readings hash counts by.
    for (size_t i = 0; i < sim.endpoints().size(); ++i) {
        const simtest::Endpoint &e = sim.endpoints()[i];
        fleet.append(QJsonObject {{"name", QString("T%1").arg(i)},
            {"tcp", QString("%1:%2").arg(QString::fromStdString(e.host)).arg(e.port)}});
    }
    const QString fleetPath = dir.filePath("fleet.json");
    if (!writeJson(fleetPath,
            QJsonObject {
                {"devices", fleet}, {"journals", QJsonArray {"measurements", "events", "switches"}}}))
        return 1;

    std::printf(
        "shared fleet: %d controllers x (%d measurements, %d events, %d switchings), --jobs %d each\n",
        kControllers, kMeasurements, kEvents, kSwitches, kJobs);
    bool allOk = true;
    // Rounds of one, two and three collectors, each writing into a database of its own so earlier
    // rounds leave nothing already stored.
    for (int n = 1; n <= 3; ++n) {
        const QString database = server->createDatabase();
        if (database.isEmpty()) return 1;
        std::vector<std::unique_ptr<QProcess>> collectors;
        QElapsedTimer t;
        t.start();
        // All collectors are started before any is waited on, so they run at once on the same
        // fleet file, told apart by --collector C1..Cn.
        for (int c = 0; c < n; ++c) {
            collectors.push_back(std::make_unique<QProcess>());
            collectors.back()->start(QStringLiteral(KTZRPN_CLI_PATH),
                {"collect", "--fleet", fleetPath, "--once", "--json", "--jobs", QString::number(kJobs),
                    "--data-dir", dir.path(), "--database", server->url(database), "--collector",
                    QString("C%1").arg(c + 1)});
        }
        // Times each controller name was read in this round, over all collectors.
        QHash<QString, int> readings;
        QStringList split;
        for (auto &p : collectors) {
            // No timeout; standard output is only read after the process exits.
            p->waitForFinished(-1);
            allOk = allOk && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
            int read = 0;
            // A line that is not a JSON object parses to an empty object and is skipped, as are
            // summary lines and lines with read_by, so only this collector's own reads count.
            for (const QByteArray &l : p->readAllStandardOutput().split('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(l).object();
                if (o.isEmpty() || o.value("summary").toBool() || o.contains("read_by")) continue;
                ++read;
                ++readings[o.value("name").toString()];
            }
            split << QString::number(read);
        }
        // Covers the start of the first collector to the exit of the last one waited on.
        const double seconds = t.nsecsElapsed() / 1e9;
        int doubles = 0;
        // A controller read k times adds k - 1: counts of 2, 1 and 3 give 1 + 0 + 2 = 3 doubles.
        for (const int k : readings) doubles += k > 1 ? k - 1 : 0;
        std::printf("  %d collector%s  cycle %7.3f s   controllers read per collector: %-12s doubles %d, "
                    "unread %d\n",
            n, n == 1 ? " " : "s", seconds, qPrintable(split.join(" / ")), doubles,
            kControllers - int(readings.size()));
        // A round passes only with no doubles and all 150 names seen; unread, printed above, is
        // 150 minus the distinct names.
        allOk = allOk && doubles == 0 && readings.size() == kControllers;
    }
    return allOk ? 0 : 1;
}
