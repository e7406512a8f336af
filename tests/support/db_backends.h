#pragma once
// The database tests run on both working databases from one table of cases: an SQLite file in
// a temporary folder, and a fresh database on the private PostgreSQL server of the test
// process (tests/support/pg_server.h). A suite derives from DbBackendTest and is instantiated
// with KTZRPN_ON_BOTH_DATABASES(Suite). A server that cannot start fails the case with why.
#include "database/database_connection.h"
#include "tests/support/pg_server.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

enum class DbBackend { Sqlite, Server };

inline std::string dbBackendName(const ::testing::TestParamInfo<DbBackend> &info)
{
    return info.param == DbBackend::Sqlite ? "Sqlite" : "Server";
}

// A new, empty working database of the backend: its URL (empty: the file in the data folder),
// or a failure that says why.
inline ::testing::AssertionResult newWorkingDatabase(DbBackend backend, QString *url)
{
    url->clear();
    if (backend == DbBackend::Sqlite) return ::testing::AssertionSuccess();
    QString why;
    PgServer *server = PgServer::shared(&why);
    if (!server) return ::testing::AssertionFailure() << why.toStdString();
    const QString name = server->createDatabase();
    if (name.isEmpty()) return ::testing::AssertionFailure() << server->error().toStdString();
    *url = server->url(name);
    return ::testing::AssertionSuccess();
}

class DbBackendTest : public ::testing::TestWithParam<DbBackend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(newWorkingDatabase(GetParam(), &url));
        const auto r = db.openWorking(dir.path(), url);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }

    bool onServer() const { return GetParam() == DbBackend::Server; }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString url;  // empty: the SQLite file in dir
    DatabaseConnection db;
};

#define KTZRPN_ON_BOTH_DATABASES(suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(                                                                                \
        Db, suite, ::testing::Values(DbBackend::Sqlite, DbBackend::Server), dbBackendName)
