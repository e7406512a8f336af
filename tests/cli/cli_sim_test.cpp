// ktzrpn-cli against the simulator over a pty: decoded JSON records, a silent address.
#include "engine_fixture.h"

#include "tests/support/sim_child.h"

#include <QProcess>

TEST(CliWithSimulator, SerialDeviceAndJsonOutput)
{
    testApp();
    SimChild sim;
    ASSERT_TRUE(sim.start({"--pty"}));
    const QString pty = sim.ptyPath();

    QProcess cli;
    cli.start(QStringLiteral(KTZRPN_CLI_PATH), {"--serial", pty, "--json", "cmd", "CmdReadDeviceTime"});
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QByteArray json = cli.readAllStandardOutput();
    EXPECT_TRUE(json.contains("\"record\":\"DeviceTimeData\"")) << json.toStdString();
    cli.start(QStringLiteral(KTZRPN_CLI_PATH),
        {"--serial", pty, "--address", "7", "--timeout", "100", "--tries", "1", "read", "0", "4"});
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 1) << "no device answers at address 7";
}
