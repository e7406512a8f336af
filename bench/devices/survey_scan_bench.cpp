// Prints the time of an Ethernet survey of 127.0.0.1..254 with 200 silent addresses (their
// connects hang until the time-out) and three simulated controllers, beside the figure of a
// survey that waits for each address in turn (1 s per silent address), as a ratio.
//
//   bench_survey_scan [--silent N] [--sequential]
//
// --sequential also runs the survey with one connect at a time and prints its real time.
#include "devices/survey_scanner.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"
#include "tests/devices/silent_hosts.h"
#include "tests/support/sim_child.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Counting : SurveyObserver { };

struct Run {
    double seconds = 0;
    int devices = 0;
    int inFlight = 0;
};

Run survey(quint16 port, int connectsInFlight)
{
    ExchangeLog log;
    RequestEngine engine(log);
    engine.setBatchOperationActive(false);
    engine.setStatusHandler([](const QString &, bool) {});
    MainFormState state;
    state.settings.NumbersOfIPAddresses.clear();
    state.settings.Port = port;
    state.settings.DevicesRequestLength = 200;
    state.IPAddressPrefix = QStringLiteral("127.0.0.");
    Counting observer;
    const ConfigState config;
    SurveyScanner scanner(engine, state, config, observer);
    scanner.connectsInFlight = connectsInFlight;
    QElapsedTimer t;
    t.start();
    state.DeviceCount = 0;
    scanner.ethernetScan();
    return {t.elapsed() / 1000.0, state.DeviceCount, scanner.connectsInFlightSeen()};
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int silentCount = 200;
    const int at = args.indexOf(QStringLiteral("--silent"));
    if (at > 0 && at + 1 < args.size()) silentCount = qBound(0, args[at + 1].toInt(), 240);
    const bool sequential = args.contains(QStringLiteral("--sequential"));

    const quint16 port = SilentHosts::freePort();
    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("scenario.json"));
    QFile f(scenario);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(QStringLiteral(
        R"({"devices": [{"tcp": "127.0.0.2:%1"}, {"tcp": "127.0.0.3:%1"}, {"tcp": "127.0.0.4:%1"}]})")
                .arg(port)
                .toUtf8());
    f.close();
    SimChild sim;
    if (!sim.start({QStringLiteral("--scenario"), scenario})) {
        std::fprintf(stderr, "bench_survey_scan: the simulator did not start: %s\n", qPrintable(sim.error()));
        return 1;
    }
    SilentHosts silent;
    for (int n = 10; n < 10 + silentCount; ++n)
        if (!silent.add(QStringLiteral("127.0.0.%1").arg(n), port)) {
            std::fprintf(stderr, "bench_survey_scan: cannot make 127.0.0.%d silent\n", n);
            return 1;
        }

    const Run parallel = survey(port, kEthernetConnectsInFlight);
    // The one-after-the-other survey waits the whole connect time-out for each silent address;
    // the refused ones and the three controllers take milliseconds.
    const double anchor = silentCount * kEthernetConnectTimeoutMs / 1000.0;
    std::printf("Ethernet survey of 127.0.0.1..254: %d silent addresses, 3 controllers, %d refusing\n",
        silentCount, kEthernetScanLastByte - silentCount - 3);
    std::printf("  parallel connects (up to %d in flight, %d seen): %.2f s, %d devices found\n",
        kEthernetConnectsInFlight, parallel.inFlight, parallel.seconds, parallel.devices);
    std::printf("  one address after the other (anchor, %d x %.1f s):  %.1f s\n", silentCount,
        kEthernetConnectTimeoutMs / 1000.0, anchor);
    std::printf("  ratio parallel / anchor: %.4f (%.0fx faster)\n",
        anchor > 0 ? parallel.seconds / anchor : 0.0, parallel.seconds > 0 ? anchor / parallel.seconds : 0.0);
    if (sequential) {
        const Run one = survey(port, 1);
        std::printf(
            "  measured one connect at a time: %.1f s, %d devices found; ratio parallel / measured: %.4f\n",
            one.seconds, one.devices, one.seconds > 0 ? parallel.seconds / one.seconds : 0.0);
    }
    return parallel.devices == 3 ? 0 : 1;
}
