/*
 * Gives each test a working database opened in its own temporary directory; SetUp stops the test
 * if either fails, and path() names files beside it.
 */
#pragma once
// A working database in a fresh temporary directory.
#include "database/database_connection.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

class DbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const auto r = db.openWorking(dir.path());
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    DatabaseConnection db;
};
