#pragma once
// A working database in a temporary folder, written straight through SQLite, for the
// ktzrpn-cli actions that read it (run with --data-dir set to the folder).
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
