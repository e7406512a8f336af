// burnix-cli-sim: burnix-cli on the simulated boot loader, for the tests only (it is built
// under tests/ and never installed; burnix-cli itself knows no simulated device).
// The simulated device is set up from the environment:
//   BURNIX_SIM_DIR          folder of the device's state: settings.bin, its settings
//                           description (read at start, written back at the end);
//                           packets.log, the numbers of the data packets received are appended
//   BURNIX_SIM_PRODUCTS     product strings of the HID devices present, ';' between them
//                           (default "DeviceName programmer"; empty: no device)
//   BURNIX_SIM_UNPLUG_AT    the device vanishes when this data packet is written
//   BURNIX_SIM_RESET_AT     the first arrival of this packet is answered "reset expected"
//   BURNIX_SIM_REPLY_DELAY_MS  every answer arrives this late
#include "programmer/burnix_cli.h"
#include "programmer/programmer_settings.h"
#include "simulated_boot_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}
}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("burnix-cli"));
    const ProgrammerSettings settings = readProgrammerSettings(burnixHome());
    SimulatedBootLoader sim(settings.ReportSize());
    sim.settingsChunk = settings.PaketDataLength;

    const QDir state(qEnvironmentVariable("BURNIX_SIM_DIR", QDir::currentPath()));
    QFile settingsFile(state.filePath(QStringLiteral("settings.bin")));
    if (settingsFile.open(QIODevice::ReadOnly)) sim.settingsDescription = settingsFile.readAll();
    settingsFile.close();

    if (qEnvironmentVariableIsSet("BURNIX_SIM_PRODUCTS")) {
        sim.devices.clear();
        const QStringList products =
            qEnvironmentVariable("BURNIX_SIM_PRODUCTS").split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (int i = 0; i < products.size(); ++i)
            sim.devices << HidDeviceInfo {QStringLiteral("/dev/hidraw-sim%1").arg(i), products[i], 0x1234,
                static_cast<quint16>(0x5678 + i)};
    }
    sim.unplugAtPacket = envInt("BURNIX_SIM_UNPLUG_AT", -1);
    sim.replyDelayMs = envInt("BURNIX_SIM_REPLY_DELAY_MS", 0);
    const int resetAt = envInt("BURNIX_SIM_RESET_AT", -1);
    if (resetAt >= 0) sim.on(resetAt, 1, {{resetAt, 4, {}}});

    const int status = runBurnixCli(QCoreApplication::arguments(), sim);

    if (settingsFile.open(QIODevice::WriteOnly)) settingsFile.write(sim.settingsDescription);
    QFile log(state.filePath(QStringLiteral("packets.log")));
    if (log.open(QIODevice::Append)) {
        for (int n : sim.packetNumbers()) log.write(QByteArray::number(n) + '\n');
    }
    return status;
}
