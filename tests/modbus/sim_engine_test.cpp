// Our engine and ktzrpn-cli against the simulator, whose frames come from libmodbus.
#include "engine_fixture.h"

#include "modbus/frames.h"
#include "tests/support/sim_child.h"

#include <QProcess>

TEST_F(EngineTest, EveryTableCommandIsAcceptedBySimulatorOverTcp)
{
    SimChild sim;
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0"}));
    engine.setRespondWaitingTimeout(1000);
    ASSERT_TRUE(engine.connectSocket("127.0.0.1", sim.tcpPort(), 2000));
    int decoded = 0;
    for (const CommandRow &row : CommandTable) {
        if (row.startRegister < 0) continue;
        engine.decoders().set(row.type, [&](const QByteArray &, int) { ++decoded; });
        QByteArray data;
        if (row.kind == KindWrite) {
            if (row.type == CmdWriteDeviceConfig || row.type == CmdWriteControlConfig ||
                row.type == CmdWriteDeviceTime)
                continue;  // written with real values by the configuration and clock tests
            data = QByteArray::fromHex("0001");  // record / oscillogram number 1
        }
        EXPECT_TRUE(engine.sendCommand(row.type, 1, data)) << row.identifier;
    }
    EXPECT_EQ(decoded, 27);  // 23 reads and 4 writes
    // The identity of the default controller: type 9, serial 12255420, version 1.04.
    ASSERT_TRUE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    EXPECT_EQ(engine.replyBuffer().mid(kTcpDataOffset, 8), QByteArray::fromHex("0009 00BB 00BC 0068"));
}
