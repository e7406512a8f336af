// The survey in database mode: the devices of the stored measurement tables, with what the
// configuration table knows of them, and a table list longer than the device table.
#include "database/database_connection.h"
#include "devices/device_listing.h"
#include "tests/devices/survey_fixture.h"

namespace {

using DatabaseSurvey = SurveyTest;

// Only the ktzrpnrecsarchive tables yield devices; the events table is ignored. The configuration
// row for 12255420 supplies address 7 and version 1.04. The "abc" suffix becomes serial 1, with
// address 1, type 9 and version 1.00 taken as defaults.
TEST_F(DatabaseSurvey, TwoTablesOneWithANonNumericSuffix)
{
    // Interface 2 is the database mode, so no link is opened.
    TForm1 &f = showForm(2);
    DatabaseConnection &db = *f.database();
    ASSERT_TRUE(db.executeInTransaction({u("CREATE TABLE \"ktzrpnrecsarchive12255420\" (x INTEGER)"),
        u("CREATE TABLE \"ktzrpnrecsarchiveabc\" (x INTEGER)"),
        u("CREATE TABLE \"ktzrpneventsarchive555\" (x INTEGER)"),
        u("INSERT INTO ktzvkdeviceconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber, "
          "VIVEDModbusDeviceAddress, VIVEDDeviceType, VIVEDDeviceProgramVersion) VALUES (1, 12255420, 7, 9, "
          "'1.04')")}));
    survey();

    // DeviceTable is used from index 1, and two entries come from the two measurement tables.
    ASSERT_EQ(f.state.DeviceCount, 2);
    const DeviceEntry &a = f.state.DeviceTable[1];
    EXPECT_EQ(a.SerialNumber, 12255420);
    EXPECT_EQ(a.Address, 7);
    EXPECT_EQ(a.ProgramVersion, u("1.04"));
    EXPECT_EQ(a.DeviceTitle, u("12255420 (КТЗ-РПН)"));
    // A device found in the database has no IP address.
    EXPECT_TRUE(a.IPAddress.isEmpty());
    const DeviceEntry &b = f.state.DeviceTable[2];
    EXPECT_EQ(b.SerialNumber, 1);
    EXPECT_EQ(b.Address, 1);
    EXPECT_EQ(b.DeviceType, 9);
    EXPECT_EQ(b.ProgramVersion, u("1.00"));
    EXPECT_EQ(b.DeviceTitle, u("1 (КТЗ-РПН)"));

    // No summary box in database mode; the log has it.
    EXPECT_TRUE(messages(u("Информация")).isEmpty());
    EXPECT_TRUE(
        logText().contains(u("Число устройств КТЗ-РПН равно 2. Устройство 12255420 (КТЗ-РПН) имеет адрес 7. "
                             "Устройство 1 (КТЗ-РПН) имеет адрес 1.")));
    EXPECT_EQ(treeTexts(), (QStringList {u("ПС Тестовая"), u("  12255420 (КТЗ-РПН)"), u("  1 (КТЗ-РПН)")}));
    EXPECT_EQ(
        f.statusText(), u("Закончено получение информации об устройствах. Число устройств КТЗ-РПН = 2."));
    // step->calls stays empty, so database mode reads no configuration from any device.
    EXPECT_TRUE(step->calls.isEmpty());
    EXPECT_FALSE(f.Form8->isVisible());
}

// 515 tables with serials 1001 to 1515 are created in order. The table keeps 511, so the last
// entry is 1000 + 511 = 1511 and the last four tables are dropped.
TEST_F(DatabaseSurvey, TheDeviceTableStopsAt511AndSaysSo)
{
    TForm1 &f = showForm(2);
    QStringList create;
    for (int i = 1; i <= 515; ++i)
        create << u("CREATE TABLE \"ktzrpnrecsarchive%1\" (x INTEGER)").arg(1000 + i);
    ASSERT_TRUE(f.database()->executeInTransaction(create));
    survey();

    EXPECT_EQ(f.state.DeviceCount, 511);
    EXPECT_EQ(f.state.DeviceTable[511].SerialNumber, 1511);
    // The warning goes both to a box captioned "Предупреждение" and to the log.
    const QString said = u("Число устройств превышает 511. В список включены первые 511 устройств.");
    EXPECT_EQ(messages(u("Предупреждение")), QStringList {said});
    EXPECT_TRUE(logText().contains(said));
    ASSERT_EQ(f.TreeView1->topLevelItemCount(), 1);
    EXPECT_EQ(f.TreeView1->topLevelItem(0)->childCount(), 511);
}

// updateStoredDeviceIdentity returns false while no configuration row has the serial, and true
// once such a row exists. storedDeviceRow reports found false for an absent serial but still gives
// version 1.00.
TEST(DeviceListingRows, IdentityUpdateNeedsTheRow)
{
    QTemporaryDir dir;
    DatabaseConnection db;
    // The database lives under the temporary directory, so each run starts without stored rows.
    ASSERT_TRUE(db.openWorking(dir.path()).ok);
    EXPECT_FALSE(updateStoredDeviceIdentity(db, 5, 9, u("1.04")));
    ASSERT_TRUE(
        db.execute(u("INSERT INTO ktzvkdeviceconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber, "
                     "VIVEDDeviceType, VIVEDDeviceProgramVersion) VALUES (3, 5, 0, '')")));
    EXPECT_TRUE(updateStoredDeviceIdentity(db, 5, 9, u("1.04")));
    const StoredDeviceRow row = storedDeviceRow(db, 5);
    EXPECT_TRUE(row.found);
    EXPECT_EQ(row.type, 9);
    EXPECT_EQ(row.version, u("1.04"));
    EXPECT_FALSE(storedDeviceRow(db, 6).found);
    EXPECT_EQ(storedDeviceRow(db, 6).version, u("1.00"));
}

}  // namespace
