// collect --metrics: the Prometheus text file after a cycle of a controller that answers and
// one that does not, checked by the Prometheus tool and read back.
#include "tests/support/cli_run.h"
#include "tests/support/sim_child.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two simulated controllers, the second silent. Only the first is put in alarm, and the second is
// named with quotes so the label escaping shows in the file.
TEST(CollectorMetricsTest, TextFileAfterACycle)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QJsonArray devices;
    for (int i = 0; i < 2; ++i)
        devices << QJsonObject {{"serial", double(12255420 + i)}, {"address", i + 1},
            {"tcp", QString("127.0.0.%1:0").arg(i + 2)}, {"silent", i == 1},
            {"journals", QJsonObject {{"measurements", 4}, {"events", 3}, {"switches", 2}}}};
    QFile scenario(dir.filePath("scenario.json"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write(QJsonDocument(QJsonObject {{"devices", devices}}).toJson());
    scenario.close();
    SimChild sim;
    ASSERT_TRUE(sim.start({"--scenario", scenario.fileName()})) << sim.error().toStdString();
    ASSERT_TRUE(sim.command("alarm @1 on").startsWith("ok"));
    QJsonArray fleetDevices;
    for (int i = 0; i < 2; ++i) {
        const simtest::Endpoint &e = sim.endpoints().at(size_t(i));
        fleetDevices << QJsonObject {{"name", i == 0 ? "T1" : "T \"2\""},
            {"tcp", QString("%1:%2").arg(QString::fromStdString(e.host)).arg(e.port)}};
    }
    QFile fleet(dir.filePath("fleet.json"));
    ASSERT_TRUE(fleet.open(QIODevice::WriteOnly));
    fleet.write(QJsonDocument(QJsonObject {{"devices", fleetDevices}, {"clock", QJsonObject {}}}).toJson());
    fleet.close();
    const QString metrics = dir.filePath("ktzrpn.prom");
    // --timeout 300 and --tries 1 keep the silent controller's failure short.
    const CliRun r = runCliProcess({"collect", "--fleet", fleet.fileName(), "--once", "--data-dir",
        dir.path(), "--timeout", "300", "--tries", "1", "--metrics", metrics});
    // Status 1: the cycle ends with one controller failed.
    ASSERT_EQ(r.status, 1) << r.err.toStdString();

    // promtool reads the file on stdin and prints its findings with errors merged in; the message
    // names the package to install when it cannot run.
    QProcess promtool;
    promtool.setStandardInputFile(metrics);
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start("promtool", {"check", "metrics"});
    ASSERT_TRUE(promtool.waitForFinished(60000)) << "promtool (Debian package prometheus) did not run";
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAll().constData();

    QFile f(metrics);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The silent controller has no serial_number label because it never answered the identity
    // read. The stored and read totals match the 3 events and 4 measurements in the scenario.
    for (const char *line : {
             "ktzrpn_collect_controller_up{controller=\"T1\",serial_number=\"12255420\"} 1\n",
             "ktzrpn_collect_controller_up{controller=\"T \\\"2\\\"\"} 0\n",
             "ktzrpn_collect_records_stored_total{controller=\"T1\",serial_number=\"12255420\",journal="
             "\"events\"} 3\n",
             "ktzrpn_collect_records_read_total{controller=\"T1\",serial_number=\"12255420\",journal="
             "\"measurements\"} 4\n",
             "ktzrpn_collect_alarm{controller=\"T1\",serial_number=\"12255420\"} 1\n",
             "ktzrpn_collect_warning{controller=\"T1\",serial_number=\"12255420\"} 0\n",
             "ktzrpn_collect_cycle_controllers{outcome=\"collected\"} 1\n",
             "ktzrpn_collect_cycle_controllers{outcome=\"failed\"} 1\n",
             "ktzrpn_collect_cycles_total 1\n",
         })
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\nin\n" << text.toStdString();
    // The failure timestamp's value varies from run to run, so only the metric name and labels are
    // matched.
    EXPECT_TRUE(
        text.contains("ktzrpn_collect_controller_last_failure_timestamp_seconds{controller=\"T \\\"2\\\"\","
                      "kind=\"no-reply\",where=\"identity\"}"))
        << text.toStdString();
    // Clock drift is in whole seconds and may be negative; cycle duration has exactly three
    // decimals.
    EXPECT_TRUE(text.contains(QRegularExpression(
        "ktzrpn_collect_clock_drift_seconds\\{controller=\"T1\",serial_number=\"12255420\"\\} -?\\d+\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("ktzrpn_collect_cycle_duration_seconds \\d+\\.\\d{3}\n")));
}

}  // namespace
