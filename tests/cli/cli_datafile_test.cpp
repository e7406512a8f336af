// ktzrpn-cli datafile on a working database made in a temporary folder: the device chosen by
// --device-serial or as the only one, the file checked as the workstation loads it, and the
// working database refused as a target.
#include "database/database_connection.h"
#include "database/journal_tables.h"
#include "tests/cli/cli_database_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

class CliDataFileTest : public CliDatabaseTest
{
protected:
    void SetUp() override
    {
        CliDatabaseTest::SetUp();
        // The workstation's layout: its fixed tables.
        DatabaseConnection maker;
        ASSERT_TRUE(maker.openWorking(dir.path()).ok);
        maker.close();
    }
    // The device's journal tables, `records` measurements and its configuration rows.
    void device(quint32 serial, int records)
    {
        const DeviceTableNames names = DeviceTableNames::forSerial(serial);
        for (Journal j : kAllJournals) exec(CreateSQLQuery(createMode(j), names.name(j)));
        for (int i = 1; i <= records; ++i)
            exec(QString("insert into %1 (KTZRPNRecordNumber, KTZRPNRecordDateTime) values (%2, %3)")
                     .arg(quoteIdentifier(names.RecsArchiveTableName))
                     .arg(i)
                     .arg(40000 + i));
        for (const char *table : {"ktzvkdeviceconfigparameters", "ktzvkcontrolconfigparameters"})
            exec(QString("insert into %1 (VIVEDRecNumber, VIVEDDeviceSerialNumber) values (1, %2)")
                     .arg(table)
                     .arg(serial));
    }
    CliRun run(const QStringList &words)
    {
        return runCliProcess(words + QStringList {"--data-dir", dir.path()});
    }
    static QJsonObject json(const CliRun &r) { return QJsonDocument::fromJson(r.out.toUtf8()).object(); }
};

TEST_F(CliDataFileTest, SaveOneOfTwoDevicesThenCheckIt)
{
    device(11, 2);
    device(22, 3);
    const QString file = dir.filePath("d.arp");
    const CliRun ambiguous = run({"--json", "datafile", "save", file});
    EXPECT_EQ(ambiguous.status, 2);
    EXPECT_EQ(json(ambiguous).value("error"), "usage");

    const CliRun saved = run({"--json", "datafile", "save", file, "--serial-number", "22"});
    ASSERT_EQ(saved.status, 0) << saved.err.toStdString();
    EXPECT_EQ(json(saved).value("serial_number"), 22);
    EXPECT_EQ(json(saved).value("records"), 3);

    const CliRun checked = run({"--json", "datafile", "check", file});
    ASSERT_EQ(checked.status, 0) << checked.err.toStdString();
    EXPECT_EQ(json(checked).value("serial_number"), 22);
    QStringList tables;
    for (const QJsonValue &v : json(checked).value("tables").toArray()) tables << v.toString();
    EXPECT_EQ(tables,
        (QStringList {"ktzrpneventsarchive22", "ktzrpnoscillograms22", "ktzrpnrecsarchive22",
            "ktzrpnswitchrecsarchive22", "ktzvkcontrolconfigparameters", "ktzvkdeviceconfigparameters",
            "ktzvkeventcodes"}));
}

TEST_F(CliDataFileTest, CheckRefusesWhatTheWorkstationWouldNotLoad)
{
    device(11, 1);
    QFile text(dir.filePath("x.arp"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database\r\n");
    text.close();
    exec("create table ktzrpnrecsarchive99 (x)");  // the last measurements table, without rows
    struct Case {
        QString file;
        int serial;  // -1: not reported
    };
    const Case cases[] = {{text.fileName(), -1}, {dbPath(), 99}};
    for (const Case &c : cases) {
        const CliRun r = run({"--json", "datafile", "check", c.file});
        EXPECT_EQ(r.status, 2) << c.file.toStdString();
        EXPECT_EQ(json(r).value("error"), "file") << r.out.toStdString();
        EXPECT_EQ(json(r).value("serial_number").toInt(-1), c.serial);
    }
}

TEST_F(CliDataFileTest, TheWorkingDatabaseIsNoTarget)
{
    device(11, 1);
    sqlite3_close(db);
    db = nullptr;
    const auto hash = [this] {
        QFile f(dbPath());
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    };
    const QByteArray before = hash();
    const CliRun r = run({"--json", "datafile", "save", dbPath()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(json(r).value("error"), "file");
    EXPECT_EQ(hash(), before);
}

}  // namespace
