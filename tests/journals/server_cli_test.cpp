// ktzrpn-cli with a PostgreSQL server: two downloads of one controller's events started
// together (two processes, or the workstation's window and a process) store every record once
// and number it once; db copy of a working file into the
// server and back gives the same rows, and copies nothing twice when run again; a data file
// saved from the server holds the rows of one saved from the file.
#include "app/mainform.h"
#include "common/scripted_dialogs.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "journals/journals_controller.h"
#include "journals/request_progress_window.h"
#include "schema/journal_tables.h"
#include "tests/app/app_test_env.h"
#include "tests/app/sim_device_window.h"
#include "tests/support/cli_run.h"
#include "tests/support/db_backends.h"
#include "tests/support/sim_child.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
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

// Who downloads the same controller's events into the server at the same time: two
// ktzrpn-cli processes, or the workstation's window and one process.
enum class Downloader { Cli, Window };

struct TogetherCase {
    Downloader first;
    const char *name;
};

void PrintTo(const TogetherCase &c, std::ostream *os)
{
    *os << c.name;
}

class ServerDownload : public AppTestEnv, public ::testing::WithParamInterface<TogetherCase>
{
protected:
    void TearDown() override
    {
        form.reset();
        AppTestEnv::TearDown();
    }

    // The workstation with the server as its working database (the settings file's URL),
    // connected to the simulator, the device selected.
    void startWindow(const QString &url, quint16 port)
    {
        writeIni("[Database]\r\nUrl=" + url + "\r\n");
        form = std::make_unique<TForm1>();
        TForm1 &w = *form;
        w.show();
        ASSERT_TRUE(w.ADOConnection1->isServer()) << w.statusText().toStdString();
        w.state.QuietMode = false;
        ASSERT_TRUE(selectSimulatedDevice(w, port));
        w.journals->setDisplayPauses(false);
        // Batches small enough for the two writers' storing to take turns.
        w.journals->setStoreBatch(100);
    }

    ScopedScriptedDialogs dlg;
    std::unique_ptr<TForm1> form;
};

}  // namespace

TEST_P(ServerDownload, TwoDownloadsStartedTogetherStoreEachEventOnce)
{
    QString why;
    PgServer *server = PgServer::shared(&why);
    ASSERT_TRUE(server) << why.toStdString();
    const QString database = server->createDatabase();
    ASSERT_FALSE(database.isEmpty()) << server->error().toStdString();
    const QString url = server->url(database);
    const QString scenario = dir.filePath("scenario.json");
    QFile f(scenario);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(
        QJsonObject {{"devices", QJsonArray {QJsonObject {{"journals", QJsonObject {{"events", kEvents}}}}}}})
                .toJson());
    f.close();
    // The controller's record pointer is shared by its masters, so each download reads its
    // own copy of the same controller (one scenario: the same serial number and journal).
    SimChild sims[2];
    for (SimChild &sim : sims) ASSERT_TRUE(sim.startTcp(scenario)) << sim.error().toStdString();
    // One has newer events the other has not read yet: their numbers must follow the rows the
    // other stores meanwhile.
    ASSERT_EQ(sims[1].command(QString("add-records events %1").arg(kNewer)).left(2), "ok");
    DatabaseConnection db;
    ASSERT_TRUE(db.openWorking(dir.path(), url).ok);
    const EnsureTablesResult tables = ensureDeviceTables(db, 12255420u);
    ASSERT_TRUE(tables.ok);
    const QString table = tables.names.name(Journal::Events);
    const std::unique_ptr<QProcess> holder = server->holdTableForWriters(database, table, 2);
    ASSERT_TRUE(holder) << server->error().toStdString();
    const bool window = GetParam().first == Downloader::Window;
    if (window) startWindow(url, sims[0].tcpPort());

    std::unique_ptr<QProcess> runs[2];
    for (int i = window ? 1 : 0; i < 2; ++i) {
        runs[i] = std::make_unique<QProcess>();
        runs[i]->start(QStringLiteral(KTZRPN_CLI_PATH),
            {"--tcp", QString("127.0.0.1:%1").arg(sims[i].tcpPort()), "--data-dir", dir.path(), "--database",
                url, "download", "events", "--batch", "100"});
    }
    if (window) {
        // The button waits in the window's own loop while the process reads and stores.
        form->findChild<QPushButton *>("KTZRPNEventJournalRequestButton")->click();
        const JournalTexts &tx = journalTexts(Journal::Events);
        EXPECT_EQ(form->Form7->Label1->text(), QString::fromUtf8(tx.doneLabel));
        EXPECT_EQ(form->statusText(), QString::fromUtf8(tx.doneStatus));
        EXPECT_FALSE(form->statusIsRed());
        EXPECT_EQ(
            form->findChild<QLineEdit *>("KTZRPNNumOfEventsRecsEdit")->text(), QString::number(kEvents));
        EXPECT_TRUE(dlg.shown.isEmpty()) << dlg.shown.value(0).text.toStdString();
    }
    for (auto &p : runs) {
        if (!p) continue;
        // The window's loop may have seen the process end already.
        if (p->state() != QProcess::NotRunning) {
            ASSERT_TRUE(p->waitForFinished(120000));
        }
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        EXPECT_TRUE(out.contains(QString("%1 read").arg(kEvents)) ||
            out.contains(QString("%1 read").arg(kEvents + kNewer)))
            << out.toStdString();
    }

    if (holder->state() != QProcess::NotRunning) {
        ASSERT_TRUE(holder->waitForFinished(60000));
    }
    EXPECT_EQ(holder->readAll().trimmed(), "2") << "both downloads waited for the table at once";
    EXPECT_EQ(row(db,
                  "select count(*), count(distinct (KTZRPNRecordEventDateTime, KTZRPNRecordEventCode)), "
                  "count(distinct KTZRPNRecordEventNumber), min(KTZRPNRecordEventNumber), "
                  "max(KTZRPNRecordEventNumber) from " +
                      quoteIdentifier(table)),
        QString("%1 %1 %1 1 %1").arg(kEvents + kNewer).toStdString());
    EXPECT_FALSE(QFile::exists(DatabaseConnection::workingDatabasePath(dir.path())));
}

INSTANTIATE_TEST_SUITE_P(Server, ServerDownload,
    ::testing::Values(
        TogetherCase {Downloader::Cli, "TwoClis"}, TogetherCase {Downloader::Window, "WindowAndCli"}),
    [](const ::testing::TestParamInfo<TogetherCase> &info) { return std::string(info.param.name); });

namespace {

// Every row of every table, in a fixed order, as text (doubles in full).
QStringList dump(DatabaseConnection &db)
{
    QStringList lines;
    for (const QString &table : db.tableNames()) {
        QSqlQuery q(db.database());
        EXPECT_TRUE(q.exec("select * from " + quoteIdentifier(table) + " order by 1, 2"))
            << table.toStdString();
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                values << q.record().fieldName(i) + "=" +
                        (v.isNull()                               ? QString("null")
                                : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17)
                                                                  : v.toString());
            }
            lines << table + ": " + values.join(' ');
        }
    }
    return lines;
}

}  // namespace

TEST(ServerCopy, AFileIntoTheServerAndBackGivesTheSameRowsAndRunsAgain)
{
    QString url;
    ASSERT_TRUE(newWorkingDatabase(DbBackend::Server, &url));
    QTemporaryDir dir;
    SimChild sim;
    ASSERT_TRUE(sim.startTcp()) << sim.error().toStdString();
    const QString tcp = QString("127.0.0.1:%1").arg(sim.tcpPort());
    for (const char *kind : {"measurements", "events", "switches"}) {
        const CliRun r =
            runCliProcess({"--tcp", tcp, "--data-dir", dir.path(), "download", kind}, {}, 120000);
        ASSERT_EQ(r.status, 0) << kind << r.err.toStdString();
    }
    {
        // A saving with the link stores the device's configuration, without which no data file is made.
        const CliRun r = runCliProcess(
            {"--tcp", tcp, "--data-dir", dir.path(), "datafile", "save", dir.filePath("first.arp")}, {},
            120000);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    const QString file = "sqlite:" + DatabaseConnection::workingDatabasePath(dir.path());
    const QString back = "sqlite:" + dir.filePath("back.db");

    CliRun r =
        runCliProcess({"--data-dir", dir.path(), "db", "copy", "--from", file, "--to", url, "--progress"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("0 already there, from")) << r.out.toStdString();
    r = runCliProcess({"--data-dir", dir.path(), "db", "copy", "--from", url, "--to", back});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Again: everything is there already.
    r = runCliProcess({"--data-dir", dir.path(), "--json", "db", "copy", "--from", file, "--to", url});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // One line per table, then the summary.
    const QJsonObject again = QJsonDocument::fromJson(r.out.trimmed().split('\n').last().toUtf8()).object();
    EXPECT_EQ(again.value("copied").toInt(), 0) << r.out.toStdString();
    EXPECT_GT(again.value("already").toInt(), 0) << r.out.toStdString();

    DatabaseConnection original, copy;
    ASSERT_TRUE(original.openWorking(dir.path()).ok);
    ASSERT_TRUE(copy.openWorking(dir.path(), back).ok);
    const QStringList rows = dump(original);
    EXPECT_GT(rows.size(), 100);
    EXPECT_EQ(dump(copy), rows);
    // A data file saved from the server holds what one saved from the working file holds.
    const QString fromServer = dir.filePath("server.arp"), fromFile = dir.filePath("file.arp");
    r = runCliProcess({"--data-dir", dir.path(), "--database", url, "datafile", "save", fromServer});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = runCliProcess({"--data-dir", dir.path(), "datafile", "save", fromFile});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    DatabaseConnection serverFile, fileFile;
    ASSERT_TRUE(serverFile.openDataFile(fromServer).ok);
    ASSERT_TRUE(fileFile.openDataFile(fromFile).ok);
    const QStringList saved = dump(fileFile);
    EXPECT_GT(saved.size(), 100);
    EXPECT_EQ(dump(serverFile), saved);
    // The password never shows: there is none in the URL, and a URL with one is refused unread.
    r = runCliProcess({"--data-dir", dir.path(), "db", "copy", "--from", file, "--to",
        QString("postgresql://%1:Secret-9@localhost/any").arg(PgServer::kAdmin)});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE((r.out + r.err).contains("Secret-9")) << r.err.toStdString();
}
