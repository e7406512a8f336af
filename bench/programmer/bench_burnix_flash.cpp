// Prints the time to flash a 256 KB image into the simulated boot loader beside the floor
// of the protocol: packets x (DelayBetweenPacketsTime + DelayBetweenIncomingPacketsTime),
// the pauses every packet waits whatever the device does. The ratio is what the transfer
// itself (reports, decoding, progress, thread hand-over in the simulated device) adds.
// A second run without pauses shows that cost alone, per packet.
#include "hex_builder.h"
#include "programmer/hex_file.h"
#include "programmer/transfer_job.h"
#include "simulated_boot_loader.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdio>

namespace {

constexpr int kImageBytes = 256 * 1024;

struct Flash {
    double seconds = 0;
    int packets = 0;  // data packets, the header not counted
    bool complete = false;
};

Flash flash(const PacketImage &image, const ProgrammerSettings &settings)
{
    SimulatedBootLoader sim(settings.ReportSize());
    sim.open(sim.devices.first().path);
    Transfer transfer(sim, makeTransferJob(TransferKind::FirmwareWrite, image, settings, 1000));
    const std::atomic<bool> stop {false};
    QElapsedTimer t;
    t.start();
    const TransferResult r = transfer.run(stop, [](int) {});
    Flash f;
    f.seconds = t.nsecsElapsed() / 1e9;
    f.packets = image.PacketCount;
    f.complete = r.end == TransferEnd::Complete && sim.packetNumbers().size() == image.PacketCount + 1;
    return f;
}

}  // namespace

int main()
{
    ProgrammerSettings settings;  // the defaults of parameters.ini: 60 data bytes a packet
    PacketImage image;
    const HexLoadResult loaded = parseHexText(hexFile(kImageBytes), settings.PaketDataLength, image);
    if (!loaded.ok) {
        std::fprintf(stderr, "image: %s\n", qPrintable(loaded.error));
        return 1;
    }

    settings.DelayBetweenPacketsTime = 1;
    settings.DelayBetweenIncomingPacketsTime = 1;
    const Flash paced = flash(image, settings);
    settings.DelayBetweenPacketsTime = 0;
    settings.DelayBetweenIncomingPacketsTime = 0;
    const Flash bare = flash(image, settings);
    if (!paced.complete || !bare.complete) {
        std::fprintf(stderr, "a transfer did not complete\n");
        return 1;
    }

    const int perPacketMs = 1 + 1;
    const double floor = (paced.packets + 1) * perPacketMs / 1000.0;  // the header waits too
    std::printf("256 KB image, %d packets of %d bytes + header\n", paced.packets, settings.PaketDataLength);
    std::printf("floor: packets x %d ms of protocol pauses:           %7.2f s\n", perPacketMs, floor);
    std::printf("flash into the simulated boot loader, same pauses:   %7.2f s  %.2f x floor\n", paced.seconds,
        paced.seconds / floor);
    std::printf("the same without pauses:                             %7.3f s  (%.1f us a packet)\n",
        bare.seconds, bare.seconds * 1e6 / (bare.packets + 1));
    return 0;
}
