// Two ktzrpn-cli downloads of one controller's events into one PostgreSQL server, started
// together: every record stored once and numbered once.
#include "database/database_connection.h"
#include "tests/support/pg_server.h"
#include "tests/support/sim_child.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kEvents = 1500;
constexpr int kNewer = 300;

// The first row's values as text, "a b c".
std::string row(DatabaseConnection &db, const QString &sql)
{
    QSqlQuery q(db.database());
    QStringList values;
    if (q.exec(db.sql(sql)) && q.next())
        for (int i = 0; i < q.record().count(); ++i) values << q.value(i).toString();
    return values.join(' ').toStdString();
}

}  // namespace

TEST(ServerDownload, TwoDownloadsStartedTogetherStoreEachEventOnce)
{
    QString why;
    PgServer *server = PgServer::shared(&why);
    ASSERT_TRUE(server) << why.toStdString();
    const QString name = server->createDatabase();
    ASSERT_FALSE(name.isEmpty()) << server->error().toStdString();
    QTemporaryDir dir;
    const QString scenario = dir.filePath("scenario.json");
    QFile f(scenario);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject {{"devices",
                              QJsonArray {QJsonObject {{"journals", QJsonObject {{"events", kEvents}}}}}}})
                .toJson());
    f.close();
    // The controller's record pointer is shared by its masters, so each download reads its
    // own copy of the same controller (one scenario: the same serial number and journal).
    SimChild sims[2];
    for (SimChild &sim : sims) ASSERT_TRUE(sim.startTcp(scenario)) << sim.error().toStdString();
    // One has newer events the other has not read yet: their numbers must follow the rows the
    // other stores meanwhile.
    ASSERT_EQ(sims[1].command(QString("add-records events %1").arg(kNewer)).left(2), "ok");

    std::unique_ptr<QProcess> runs[2];
    for (int i = 0; i < 2; ++i) {
        runs[i] = std::make_unique<QProcess>();
        runs[i]->start(QStringLiteral(KTZRPN_CLI_PATH),
            {"--tcp", QString("127.0.0.1:%1").arg(sims[i].tcpPort()), "--data-dir", dir.path(), "--database",
                server->url(name), "download", "events"});
    }
    for (auto &p : runs) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        EXPECT_TRUE(out.contains(QString("%1 read").arg(kEvents)) || out.contains(QString("%1 read").arg(kEvents + kNewer)))
            << out.toStdString();
    }

    DatabaseConnection db;
    ASSERT_TRUE(db.openWorking(dir.path(), server->url(name)).ok);
    const QString table = "\"ktzrpneventsarchive12255420\"";
    EXPECT_EQ(row(db,
                  "select count(*), count(distinct (KTZRPNRecordEventDateTime, KTZRPNRecordEventCode)), "
                  "count(distinct KTZRPNRecordEventNumber), min(KTZRPNRecordEventNumber), "
                  "max(KTZRPNRecordEventNumber) from " +
                      table),
        QString("%1 %1 %1 1 %1").arg(kEvents + kNewer).toStdString());
    EXPECT_FALSE(QFile::exists(DatabaseConnection::workingDatabasePath(dir.path())));
}
