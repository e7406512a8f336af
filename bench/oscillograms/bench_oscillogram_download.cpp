// Downloads one oscillogram (the count, the wanted number, the date-time block and 20 packets
// of 100 registers) from ktzrpn-sim over loopback TCP with the workstation's own download, and
// prints the time beside libmodbus doing the same requests (target: within 1.3 x); then draws
// its 2 000 points on the line chart beside a bare QCustomPlot graph given the same points.
#include "charts/line_chart.h"
#include "modbus/request_engine.h"
#include "oscillograms/oscillogram_download.h"
#include "oscillograms/oscillogram_progress.h"
#include "tests/support/sim_child.h"

#include <QApplication>
#include <QElapsedTimer>

#include <modbus.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kRounds = 40;

double libmodbusSeconds(quint16 port)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx || modbus_connect(ctx) != 0) return -1;
    modbus_set_slave(ctx, 1);
    uint16_t regs[100];
    QElapsedTimer t;
    t.start();
    for (int round = 0; round < kRounds; ++round) {
        // The same requests as ours: the date-time block and each packet followed by the
        // wanted number read back and read once more.
        bool ok = modbus_read_registers(ctx, 1100, 3, regs) == 3 && modbus_write_register(ctx, 1101, 1) == 1;
        for (int n = -1; ok && n < kOscillogramPackets; ++n) {
            const int start = n < 0 ? 1103 : 1112 + 100 * n, count = n < 0 ? 9 : 100;
            ok = modbus_read_registers(ctx, start, count, regs) == count &&
                modbus_read_registers(ctx, 1101, 1, regs) == 1 &&
                modbus_read_registers(ctx, start, count, regs) == count;
        }
        if (!ok) {
            std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
            modbus_free(ctx);
            return -1;
        }
    }
    const double s = t.nsecsElapsed() / 1e9 / kRounds;
    modbus_close(ctx);
    modbus_free(ctx);
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SimChild sim;
    if (!sim.startTcp()) {
        std::fprintf(stderr, "simulator did not start: %s\n", qPrintable(sim.error()));
        return 1;
    }
    // The first run warms the simulator up; the second is the anchor.
    libmodbusSeconds(sim.tcpPort());
    const double anchor = libmodbusSeconds(sim.tcpPort());
    if (anchor <= 0) return 1;
    std::printf("libmodbus, one oscillogram (65 requests):      %8.2f ms\n", anchor * 1e3);

    ExchangeLog log;
    RequestEngine engine(log);
    engine.setBatchOperationActive(false);
    if (!engine.connectSocket("127.0.0.1", sim.tcpPort(), 3000)) return 1;
    OscillogramProgress quiet;
    OscillogramDownloadSetup setup;
    setup.wanted = 1;
    OscillogramDownloadResult r;
    QElapsedTimer t;
    t.start();
    for (int round = 0; round < kRounds; ++round) {
        r = OscillogramDownload(engine, quiet).download(setup);
        if (!r.loaded()) {
            std::fprintf(stderr, "download failed\n");
            return 1;
        }
    }
    const double ours = t.nsecsElapsed() / 1e9 / kRounds;
    std::printf("download of one oscillogram, exchange log off: %8.2f ms  %.2f x libmodbus (target 1.3 x)\n",
        ours * 1e3, ours / anchor);
    engine.closeSocket();

    QVector<double> x(kOscillogramSamples);
    for (int j = 0; j < kOscillogramSamples; ++j) x[j] = j * kOscillogramSampleStep;
    const QVector<double> &y = r.oscillogram.samples;

    QCustomPlot bare;
    bare.resize(900, 500);
    QCPGraph *g = bare.addGraph();
    t.restart();
    for (int round = 0; round < kRounds; ++round) {
        g->setData(x, y, true);
        bare.rescaleAxes();
        bare.replot();
    }
    const double bareDraw = t.nsecsElapsed() / 1e9 / kRounds;

    LineChart chart;
    chart.resize(900, 500);
    LineSeries s = chart.addSeries(QStringLiteral("I_1"), Qt::red);
    t.restart();
    for (int round = 0; round < kRounds; ++round) {
        s.clear();
        s.setPoints(x, y);
        chart.layoutChart();
    }
    const double draw = t.nsecsElapsed() / 1e9 / kRounds;
    std::printf("bare QCustomPlot graph, 2 000 points:          %8.2f ms\n", bareDraw * 1e3);
    std::printf("line chart drawing the oscillogram:            %8.2f ms  %.2f x the bare graph\n",
        draw * 1e3, draw / bareDraw);
    return 0;
}
