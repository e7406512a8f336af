#pragma once
// A working database in a temporary folder, written straight through SQLite, for the
// ktzrpn-cli actions that read it (run with --data-dir set to the folder).
#include "database/database_connection.h"
#include "schema/journal_tables.h"
#include "tests/support/cli_run.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

class CliDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &db), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(db); }

    QString dbPath() const { return dir.filePath("ORB_KTZRPN_DATABASE.db"); }
    void exec(const QString &sql)
    {
        char *error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
    }
    CliRun run(const QStringList &words)
    {
        return runCliProcess(words + QStringList {"--data-dir", dir.path()});
    }

    QTemporaryDir dir;
    sqlite3 *db = nullptr;
};

// The same with the workstation's fixed tables, and devices added by `device()`.
class CliWorkingDatabaseTest : public CliDatabaseTest
{
protected:
    void SetUp() override
    {
        CliDatabaseTest::SetUp();
        DatabaseConnection maker;
        ASSERT_TRUE(maker.openWorking(dir.path()).ok);
        maker.close();
    }
    // The device's journal tables, `records` measurements and its configuration rows (unless
    // left out).
    void device(quint32 serial, int records, bool configuration = true)
    {
        const DeviceTableNames names = DeviceTableNames::forSerial(serial);
        for (Journal j : kAllJournals) exec(CreateSQLQuery(createMode(j), names.name(j)));
        exec("begin");
        for (int i = 1; i <= records; ++i)
            exec(QString("insert into %1 (KTZRPNRecordNumber, KTZRPNRecordDateTime) values (%2, %3)")
                     .arg(quoteIdentifier(names.RecsArchiveTableName))
                     .arg(i)
                     .arg(40000 + i));
        exec("commit");
        for (const char *table : {"ktzvkdeviceconfigparameters", "ktzvkcontrolconfigparameters"}) {
            if (!configuration) break;
            exec(QString("insert into %1 (VIVEDRecNumber, VIVEDDeviceSerialNumber) values (1, %2)")
                     .arg(table)
                     .arg(serial));
        }
    }
};
