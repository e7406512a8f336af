// The main window decodes what its engine receives and carries the configuration pages.
#include "mainform_fixture.h"
#include "tests/support/sim_child.h"

#include "config/configuration_controller.h"
#include "config/configuration_pages.h"
#include "database/database_connection.h"
#include "database/event_codes.h"
#include "modbus/command_table.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

// The configuration widgets must sit inside the Configuration page, and the coefficients panel
// must sit on the Debug2 page.
TEST_F(MainFormTest, ConfigurationPagesSitOnTheirPages)
{
    FrameProbe &f = make();
    ASSERT_NE(f.Configuration->pages(), nullptr);
    EXPECT_TRUE(f.page(MainPage::Configuration)->isAncestorOf(f.Configuration->pages()));
    EXPECT_NE(f.findChild<QLineEdit *>(QStringLiteral("KTZRPNSerialNumberEdit")), nullptr);
    // The phase coefficients belong to the hidden service page.
    EXPECT_TRUE(f.page(MainPage::Debug2)->isAncestorOf(f.Configuration->pages()->coefficientsPanel()));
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
        // Codes 0 to 99 each get the text "Событие N", which the decoded event record is compared
        // against.
        for (int code = 0; code < 100; ++code)
            lines += QByteArray::number(code) + ";Событие " + QByteArray::number(code) + "\n";
        file.write(lines);
    }
    ASSERT_TRUE(importEventCodesCsv(*f.ADOConnection1, csv).ok);
    // The import goes into the form's database, and the connection is reset so that the form takes
    // up the new texts before the commands run.
    f.resetDatabaseConnection();

    RequestEngine &e = f.engine();
    e.setBatchOperationActive(false);
    ASSERT_TRUE(e.connectSocket(QStringLiteral("127.0.0.1"), sim.port(), 3000));
    // Each sendCommand is checked as soon as it returns, so the decoded values must already be in
    // the form's records by then.
    ASSERT_TRUE(e.sendCommand(CmdReadDeviceConfig, 1));
    EXPECT_EQ(f.config().DeviceConfigFromDevice.DeviceSerialNumber, 12255420);
    ASSERT_TRUE(e.sendCommand(CmdReadEventRecordsNumber, 1));
    ASSERT_GT(f.deviceData().EventRecordsNumber, 0);
    // The record number 1 is sent as the bytes 00 01, then that record is read. Its code text must
    // come from the imported table.
    ASSERT_TRUE(e.sendCommand(CmdSetEventRecordNumber, 1, QByteArray::fromHex("0001")));
    ASSERT_TRUE(e.sendCommand(CmdReadEventRecord, 1));
    const EventRecord &r = f.deviceData().CurrentEventRecord;
    EXPECT_EQ(r.CodeText, QString::fromUtf8("Событие ") + QString::number(r.Code));
}

TEST_F(MainFormTest, ConfigurationButtonsOfTheMainWindowReachTheDevice)
{
    SimChild sim;
    ASSERT_TRUE(sim.startTcp());
    FrameProbe &f = make();
    RequestEngine &e = f.engine();
    e.setBatchOperationActive(false);
    ASSERT_TRUE(e.connectSocket(QStringLiteral("127.0.0.1"), sim.port(), 3000));
    // The selected table entry and the current address point the window's buttons at device 1 on
    // the socket opened above.
    f.state.DeviceTable[1].Address = 1;
    f.state.DeviceTable[1].IPAddress = QStringLiteral("127.0.0.1");
    f.state.SelectedDeviceIndex = 1;
    f.state.CurrentDeviceAddress = 1;

    f.findChild<QPushButton *>(QStringLiteral("KTZRPNGetDeviceConfigureInfoFromDeviceButton"))->click();
    EXPECT_EQ(f.findChild<QLineEdit *>(QStringLiteral("KTZRPNSerialNumberEdit"))->text(),
        QStringLiteral("12255420"));
    EXPECT_EQ(
        f.statusText(), QString::fromUtf8("Закончено чтение конфигурационных данных устройства КТЗ-РПН."));
    EXPECT_TRUE(f.KTZRPNGetControlConfigureInfoFromDeviceButtonClick());

    // A conversion error runs the window's break: SuppressSuccessMessages is cleared.
    f.state.SuppressSuccessMessages = true;
    // A non-number in the first IP byte makes the write fail before anything is sent. It clears
    // SuppressSuccessMessages and shows a conversion error that names the field.
    f.findChild<QLineEdit *>(QStringLiteral("KTZRPNByte1IPAddressEdit"))->setText(QStringLiteral("x"));
    EXPECT_FALSE(f.KTZRPNSetDeviceConfigureInfoToDeviceButtonClick());
    EXPECT_FALSE(f.state.SuppressSuccessMessages);
    EXPECT_TRUE(dlg.wasShown(QString::fromUtf8("Ошибка ввода данных"),
        QString::fromUtf8(
            "Произошла ошибка преобразования вводимых данных: «x» не является целым числом (поле "
            "«IP-адрес»). Проверьте правильность данных в полях ввода.")));
    // The failed conversion leaves neither link busy.
    EXPECT_FALSE(e.serialLinkBusy() || e.socketLinkBusy());
}
