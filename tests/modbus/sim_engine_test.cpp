// Our engine and ktzrpn-cli against the simulator, whose frames come from libmodbus.
#include "engine_fixture.h"

#include "modbus/frames.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>

namespace {
class Simulator
{
public:
    ~Simulator()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            proc.waitForFinished(5000);
        }
    }
    // Starts it on a free loopback port; true once it printed "ready".
    bool start(const QStringList &args = {"--tcp", "127.0.0.1:0"})
    {
        proc.start(QStringLiteral(KTZRPN_SIM_PATH), args);
        if (!proc.waitForStarted(5000)) return false;
        QElapsedTimer t;
        t.start();
        QString out;
        while (t.elapsed() < 10000) {
            proc.waitForReadyRead(200);
            out += QString::fromUtf8(proc.readAllStandardOutput());
            const auto m = QRegularExpression("tcp: 127\\.0\\.0\\.1:(\\d+)").match(out);
            if (m.hasMatch()) port = static_cast<quint16>(m.captured(1).toUInt());
            if (out.contains("ready\n")) return port != 0;
        }
        return false;
    }
    QProcess proc;
    quint16 port = 0;
};
}  // namespace

TEST_F(EngineTest, EveryTableCommandIsAcceptedBySimulatorOverTcp)
{
    Simulator sim;
    ASSERT_TRUE(sim.start());
    engine.RespondWaitingTimeout = 1000;
    ASSERT_TRUE(engine.connectSocket("127.0.0.1", sim.port, 2000));
    int decoded = 0;
    for (const CommandRow &row : CommandTable) {
        if (row.startRegister < 0) continue;
        engine.decoders.set(row.type, [&](const QByteArray &, int) { ++decoded; });
        QByteArray data;
        if (row.kind == KindWrite) {
            if (row.type == CmdWriteDeviceConfig || row.type == CmdWriteControlConfig ||
                row.type == CmdWriteDeviceTime)
                continue;  // written with real values by the configuration and clock tests
            data = QByteArray::fromHex("0001");  // record / oscillogram number 1
        }
        EXPECT_TRUE(engine.SendCommand(row.type, 1, data)) << row.identifier;
    }
    EXPECT_EQ(decoded, 25);  // 21 reads and 4 writes
    // The identity of the default controller: type 9, serial 12255420, version 1.04.
    ASSERT_TRUE(engine.SendCommand(CmdReadDeviceIdentity, 1));
    EXPECT_EQ(engine.ReplyBuffer.mid(TcpDataOffset, 8), QByteArray::fromHex("0009 00BB 00BC 0068"));
}

TEST(CliWithSimulator, SerialDeviceAndJsonOutput)
{
    testApp();
    QProcess sim;
    sim.start(QStringLiteral(KTZRPN_SIM_PATH), {"--pty"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    QString out, pty;
    QElapsedTimer t;
    t.start();
    while (!out.contains("ready\n") && t.elapsed() < 10000) {
        sim.waitForReadyRead(200);
        out += QString::fromUtf8(sim.readAllStandardOutput());
    }
    const auto m = QRegularExpression("^pty: (\\S+)").match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    pty = m.captured(1);

    QProcess cli;
    cli.start(QStringLiteral(KTZRPN_CLI_PATH), {"--serial", pty, "--json", "cmd", "CmdReadDeviceTime"});
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QByteArray json = cli.readAllStandardOutput();
#ifdef KTZRPN_CLI_DECODERS
    EXPECT_TRUE(json.contains("\"record\": \"DeviceTimeData\"")) << json.toStdString();
#else
    EXPECT_EQ(json.count('\n'), 6);
#endif
    cli.start(QStringLiteral(KTZRPN_CLI_PATH), {"--serial", pty, "--address", "7", "--timeout", "100",
                                                "--tries", "1", "read", "0", "4"});
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 1) << "no device answers at address 7";
    sim.terminate();
    sim.waitForFinished(5000);
}
