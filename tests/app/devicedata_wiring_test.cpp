// The main window decodes what its engine receives and carries the configuration pages.
#include "mainform_fixture.h"
#include "tests/support/sim_child.h"

#include "config/configuration_pages.h"
#include "database/database_connection.h"
#include "database/event_codes.h"
#include "modbus/command_table.h"

#include <QFile>
#include <QLineEdit>

TEST_F(MainFormTest, ConfigurationPagesSitOnTheirPages)
{
    FrameProbe &f = make();
    ASSERT_NE(f.ConfigPages, nullptr);
    EXPECT_TRUE(f.page(MainPage::Configuration)->isAncestorOf(f.ConfigPages));
    EXPECT_NE(f.findChild<QLineEdit *>(QStringLiteral("KTZRPNSerialNumberEdit")), nullptr);
    // The phase coefficients belong to the hidden service page.
    EXPECT_TRUE(f.page(MainPage::Debug2)->isAncestorOf(f.ConfigPages->coefficientsPanel()));
}

TEST_F(MainFormTest, RepliesFromTheDeviceAreDecodedIntoTheRecords)
{
    SimChild sim;
    ASSERT_TRUE(sim.startTcp());
    FrameProbe &f = make();
    // Event texts come from the working database once it is (re)opened.
    const QString csv = pathOf("codes.csv");
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray lines;
        for (int code = 0; code < 100; ++code)
            lines += QByteArray::number(code) + ";Событие " + QByteArray::number(code) + "\n";
        file.write(lines);
    }
    ASSERT_TRUE(importEventCodesCsv(*f.ADOConnection1, csv).ok);
    f.ResetDatabaseConnection();

    RequestEngine &e = f.engine();
    e.BatchOperationActive = false;
    ASSERT_TRUE(e.connectSocket(QStringLiteral("127.0.0.1"), sim.port(), 3000));
    ASSERT_TRUE(e.SendCommand(CmdReadDeviceConfig, 1));
    EXPECT_EQ(f.state.config.DeviceConfigFromDevice.DeviceSerialNumber, 12255420);
    ASSERT_TRUE(e.SendCommand(CmdReadEventRecordsNumber, 1));
    ASSERT_GT(f.state.deviceData.EventRecordsNumber, 0);
    ASSERT_TRUE(e.SendCommand(CmdSetEventRecordNumber, 1, QByteArray::fromHex("0001")));
    ASSERT_TRUE(e.SendCommand(CmdReadEventRecord, 1));
    const EventRecord &r = f.state.deviceData.CurrentEventRecord;
    EXPECT_EQ(r.CodeText, QString::fromUtf8("Событие ") + QString::number(r.Code));
}
