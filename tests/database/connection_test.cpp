/*
 * Tests for DatabaseConnection: creating the working database with its fixed tables in WAL mode,
 * reopening it, listing tables, reporting errors, and opening data files. They also cover
 * BatchWrite commits, and paths that hold a damaged file, a link, a FIFO or a directory. TEST_F
 * cases use the fixture's open `db`, its `dir` and `path()`. Plain TEST cases build their own
 * connection in a QTemporaryDir. The helpers read schema and single values through plain
 * QSqlQuery, so the checks do not go through the methods they test.
 */
#include "db_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace {

QStringList columnsOf(DatabaseConnection &db, const QString &table)
{
    QStringList cols;
    QSqlQuery q(db.database());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions returning
    // void.
    EXPECT_TRUE(q.exec("PRAGMA table_info(" + table + ")"));
    while (q.next()) cols << q.value(1).toString();
    return cols;
}

// Returns the first column of the first row as text. A failed or empty query gives "<error>", so a
// test comparing against a real value fails visibly.
QString scalar(DatabaseConnection &db, const QString &sql)
{
    QSqlQuery q(db.database());
    if (!q.exec(sql) || !q.next()) return "<error>";
    return q.value(0).toString();
}

// A data file of our layout made by another connection, with extra SQL.
QString makeFile(const QString &path, const QStringList &extra)
{
    // The real working-database code creates the file, so it has the fixed tables. The extra SQL
    // then adds to it, and the file is moved to `path`.
    DatabaseConnection maker;
    const QString dir = QFileInfo(path).absolutePath();
    EXPECT_TRUE(maker.openWorking(dir).ok);
    for (const QString &sql : extra) EXPECT_TRUE(maker.execute(sql)) << maker.lastError().toStdString();
    maker.close();
    // QFile::rename does not overwrite an existing target, so any old file is removed first.
    QFile::remove(path);
    EXPECT_TRUE(QFile::rename(DatabaseConnection::workingDatabasePath(dir), path));
    // The WAL and shared-memory sidecars of the working name are removed, so none are left in the
    // directory after the rename.
    QFile::remove(DatabaseConnection::workingDatabasePath(dir) + "-wal");
    QFile::remove(DatabaseConnection::workingDatabasePath(dir) + "-shm");
    return path;
}

}  // namespace

TEST_F(DbFixture, NewWorkingDatabaseHasTheFixedTablesInWalMode)
{
    EXPECT_TRUE(QFileInfo::exists(path("ORB_KTZRPN_DATABASE.db")));
    // Exactly the three fixed tables are listed, in sorted order.
    EXPECT_EQ(db.tableNames(),
        (QStringList {"ktzvkcontrolconfigparameters", "ktzvkdeviceconfigparameters", "ktzvkeventcodes"}));
    EXPECT_EQ(scalar(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(columnsOf(db, "ktzvkeventcodes"), (QStringList {"VIVEDIntCode", "VIVEDStrCode"}));

    const QStringList device = columnsOf(db, "ktzvkdeviceconfigparameters");
    for (const char *c : {"VIVEDRecNumber", "VIVEDDeviceSerialNumber", "VIVEDUseWinterSummerTime",
             "VIVEDModbusDeviceAddress", "KTZVKRS485Speed", "KTZVKRS485Parity", "KTZVKRS485DataBits",
             "KTZVKRS485StopBits", "VIVEDEthernetIPAddressByte3", "VIVEDEthernetSubnetMaskByte0",
             "VIVEDEthernetMACAddressByte5", "VIVEDEthernetPortNumber", "VIVEDUseDHCP", "VIVEDDeviceType",
             "VIVEDDeviceProgramVersion", "VIVEDDeviceProgramVersionName"})
        EXPECT_TRUE(device.contains(c)) << c;
    // Only 16 of the 27 columns are checked by name; the count pins the rest.
    EXPECT_EQ(device.size(), 27);

    const QStringList control = columnsOf(db, "ktzvkcontrolconfigparameters");
    // 2 + 4 + 84 + 7 = 97 columns in all.
    EXPECT_EQ(control.size(), 2 + 4 + 3 * 28 + 7);
    for (const char *c : {"KTZRPNDrivesNumber", "KTZRPNPhaseNumber", "KTZRPNWarningOilTemperatureUp0",
             "KTZRPNN0_2", "KTZRPNDT3HCoeff1", "KTZRPNAreDiscretesUsed2", "KTZRPNOtpSensor20mAValue0",
             "KTZRPNCoefBPhaseC", "KTZRPNCurrentCoeff"})
        EXPECT_TRUE(control.contains(c)) << c;
}

TEST_F(DbFixture, ConfigurationColumnsKeepTheirValueTypes)
{
    // The serial number is inserted as an integer literal.
    ASSERT_TRUE(
        db.execute("insert into ktzvkcontrolconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber,"
                   " KTZRPNWarningValMomentUp0, KTZRPNOtpNumber0) values (1, 12255420, 5.04, 19)"));
    ASSERT_TRUE(db.execute(
        "insert into ktzvkdeviceconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber,"
        " VIVEDDeviceProgramVersion, VIVEDDeviceProgramVersionName) values (1, 12255420, '0012', '****')"));
    EXPECT_EQ(
        scalar(db, "select typeof(KTZRPNWarningValMomentUp0) from ktzvkcontrolconfigparameters"), "real");
    // It comes back as "real", so the column's affinity converts integers to REAL.
    EXPECT_EQ(scalar(db, "select typeof(VIVEDDeviceSerialNumber) from ktzvkcontrolconfigparameters"), "real");
    // The leading zeros survive, so this column stores the value as text.
    EXPECT_EQ(scalar(db, "select VIVEDDeviceProgramVersion from ktzvkdeviceconfigparameters"), "0012");
}

TEST_F(DbFixture, ReopeningKeepsDataAndAddsMissingFixedTables)
{
    ASSERT_TRUE(db.execute("insert into ktzvkeventcodes values (7, 'x')"));
    ASSERT_TRUE(db.execute("drop table ktzvkcontrolconfigparameters"));
    // The file already exists, so `created` is false. The dropped fixed table is recreated, while
    // the row in ktzvkeventcodes is kept.
    const auto r = db.reopen();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(r.created);
    EXPECT_TRUE(db.hasTable("ktzvkcontrolconfigparameters"));
    EXPECT_EQ(scalar(db, "select VIVEDStrCode from ktzvkeventcodes where VIVEDIntCode=7"), "x");
}

TEST_F(DbFixture, TableNamesLeaveOutSqliteTablesAndAreSorted)
{
    // zz is created before aa, so aa coming first shows the list is sorted, not in creation order.
    ASSERT_TRUE(db.execute("create table zz (a integer primary key autoincrement)"));
    ASSERT_TRUE(db.execute("insert into zz default values"));  // makes sqlite_sequence
    ASSERT_TRUE(db.execute("create table aa (a)"));
    const QStringList names = db.tableNames();
    EXPECT_EQ(names.first(), "aa");
    EXPECT_EQ(names.last(), "zz");
    // The sqlite_sequence table made by the autoincrement insert must not be listed.
    for (const QString &n : names) EXPECT_FALSE(n.startsWith("sqlite_")) << n.toStdString();
}

TEST_F(DbFixture, ExecuteReportsErrors)
{
    EXPECT_FALSE(db.execute("drop table no_such_table"));
    EXPECT_FALSE(db.lastError().isEmpty());
    // The second statement fails because t1 already exists.
    EXPECT_FALSE(db.executeInTransaction({"create table t1 (a)", "create table t1 (a)"}));
    EXPECT_FALSE(db.hasTable("t1"));  // the first statement was rolled back too
}

TEST(DataFile, OurLayoutOpensAndReopens)
{
    QTemporaryDir dir;
    // The extra table shows that a file with tables beyond the fixed ones is still accepted.
    const QString file = makeFile(dir.filePath("dev.arp"), {"create table ktzrpnrecsarchive5 (a)"});
    DatabaseConnection db;
    const auto r = db.openDataFile(file);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(db.isWorkingDatabase());
    EXPECT_TRUE(db.hasTable("ktzrpnrecsarchive5"));
    EXPECT_TRUE(db.reopen().ok);
    // filePath() holds the absolute path, even after reopen().
    EXPECT_EQ(db.filePath(), QFileInfo(file).absoluteFilePath());
}

TEST(DataFile, FilesThatAreNotOursAreRefused)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("text.arp"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is a text file, not a database\r\n");
    text.close();
    const QString withTrigger = makeFile(dir.filePath("trigger.arp"),
        {"create table t (a)", "create trigger tr after insert on t begin delete from t; end"});
    const QString withView = makeFile(dir.filePath("view.arp"), {"create view v as select 1"});

    // Four refused inputs: a plain text file, a file with a trigger, one with a view, and a path
    // with no file. Each failure leaves an error text and a closed connection.
    for (const QString &file : {text.fileName(), withTrigger, withView, dir.filePath("missing.arp")}) {
        DatabaseConnection db;
        const auto r = db.openDataFile(file);
        EXPECT_FALSE(r.ok) << file.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_FALSE(db.isOpen());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing.arp")));  // never created
}

TEST(DataFile, ReadOnlyFileStillLoads)
{
    QTemporaryDir dir;
    const QString file = makeFile(dir.filePath("ro.arp"), {});
    // Owner read permission only; the open must still succeed.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    DatabaseConnection db;
    const auto r = db.openDataFile(file);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(db.hasTable("ktzvkeventcodes"));
    if (geteuid() != 0) {  // root writes anyway
        // The insert must fail on the unwritable file.
        EXPECT_FALSE(db.execute("insert into ktzvkeventcodes values (1, 'a')"));
    }
}

TEST(WorkingDatabase, SignalsAroundCloseAndOpen)
{
    QTemporaryDir dir;
    DatabaseConnection db;
    // Count the signals seen through the first open and a reopen.
    int opened = 0, closing = 0;
    QObject::connect(&db, &DatabaseConnection::opened, [&] { ++opened; });
    QObject::connect(&db, &DatabaseConnection::aboutToClose, [&] { ++closing; });
    const auto r = db.openWorking(dir.path());
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.created);
    // generation() must grow on reopen.
    const int gen = db.generation();
    ASSERT_TRUE(db.reopen().ok);
    EXPECT_GT(db.generation(), gen);
    // The first open had nothing to close, so `opened` is 2 and `aboutToClose` is 1.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(closing, 1);
}

TEST_F(DbFixture, BatchWriteCommitsOnEveryWayOut)
{
    // A second connection on the same working file sees only committed rows.
    DatabaseConnection other;
    ASSERT_TRUE(other.openWorking(dir.path()).ok);
    auto countOther = [&] { return scalar(other, "select count(*) from ktzvkeventcodes").toInt(); };
    {
        // The batch holds the writes open until its scope ends.
        BatchWrite batch(db);
        ASSERT_TRUE(db.execute("insert into ktzvkeventcodes values (1, 'a')"));
        {
            BatchWrite inner(db);  // nested: part of the outer one
            ASSERT_TRUE(db.execute("insert into ktzvkeventcodes values (2, 'b')"));
        }
        EXPECT_EQ(countOther(), 0);  // not committed yet
    }                                // an early return ends here too
    // Leaving the outer scope commits both rows, the nested batch's row included.
    EXPECT_EQ(countOther(), 2);

    {
        BatchWrite batch(db);
        ASSERT_TRUE(db.execute("insert into ktzvkeventcodes values (3, 'c')"));
        db.close();  // closing keeps what the batch wrote
        // After close() there is nothing left to commit, so commit() reports false.
        EXPECT_FALSE(batch.commit());
    }
    // The row written before close() is visible, so close() kept it.
    EXPECT_EQ(countOther(), 3);
}

TEST(WorkingDatabase, DamagedFileIsReportedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString file = DatabaseConnection::workingDatabasePath(dir.path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' do not start like an SQLite file.
    f.write(QByteArray(4096, 'x'));
    f.close();
    DatabaseConnection db;
    const auto r = db.openWorking(dir.path());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.created);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(db.isOpen());
    // The unchanged size shows the file was neither overwritten nor recreated.
    EXPECT_EQ(QFileInfo(file).size(), 4096);
}

TEST(WorkingDatabase, WhatIsNotARegularFileAtThePathIsReportedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString at = DatabaseConnection::workingDatabasePath(dir.path());
    // Each case makes something that is not a regular file at the working path, and then checks
    // that it is still there.
    struct Case {
        const char *name;
        std::function<void()> make;
        std::function<bool()> stillThere;
    };
    // This directory is never created, so the link below dangles.
    const QString elsewhere = dir.filePath("elsewhere/none.db");
    // An ASSERT inside these lambdas returns only from the lambda, not from the test.
    const std::vector<Case> cases = {
        {"dangling symbolic link", [&] { ASSERT_TRUE(QFile::link(elsewhere, at)); },
            [&] { return QFileInfo(at).isSymLink() && !QFileInfo::exists(elsewhere); }},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(QFile::encodeName(at).constData(), 0600), 0); },
            [&] {
                // lstat does not follow links, so it checks the path itself.
                struct stat st { };
                return lstat(QFile::encodeName(at).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
            }},
        {"directory", [&] { ASSERT_TRUE(QDir().mkpath(at + "/inside")); },
            [&] { return QFileInfo(at + "/inside").isDir(); }},
    };
    // Each case runs against an empty path and is removed again at the end, so the next case
    // starts clean.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        DatabaseConnection db;
        const auto r = db.openWorking(dir.path());
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.created);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(c.stillThere());
        // A directory needs recursive removal; the link and the FIFO are removed as files.
        QFileInfo(at).isDir() ? QDir(at).removeRecursively() : QFile::remove(at);
    }
}

TEST(WorkingDatabase, SymbolicLinkToADatabaseIsFollowedAndKept)
{
    // `store` holds the real database, and `dir` holds only a link to it.
    QTemporaryDir dir, store;
    {
        // `maker` goes out of scope before the link is made.
        DatabaseConnection maker;
        ASSERT_TRUE(maker.openWorking(store.path()).ok);
        ASSERT_TRUE(
            maker.execute("insert into ktzvkeventcodes (VIVEDIntCode, VIVEDStrCode) values (7, 'x')"));
    }
    const QString target = DatabaseConnection::workingDatabasePath(store.path());
    const QString at = DatabaseConnection::workingDatabasePath(dir.path());
    // The working path in `dir` becomes a link to the database file in `store`.
    ASSERT_TRUE(QFile::link(target, at));
    DatabaseConnection db;
    const auto r = db.openWorking(dir.path());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(r.created);
    EXPECT_EQ(scalar(db, "select VIVEDStrCode from ktzvkeventcodes where VIVEDIntCode = 7"), "x");
    db.close();
    // After close() the path is still a link with the same target, not a regular file.
    EXPECT_TRUE(QFileInfo(at).isSymLink());
    EXPECT_EQ(QFileInfo(at).symLinkTarget(), target);

    // A link to a file that is no database: refused, both kept.
    QFile text(store.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'n'));
    text.close();
    // Removing the link removes only the link; the database in `store` stays.
    QFile::remove(at);
    ASSERT_TRUE(QFile::link(text.fileName(), at));
    // The same connection is reused after close(). A link to a non-database is refused.
    EXPECT_FALSE(db.openWorking(dir.path()).ok);
    EXPECT_TRUE(QFileInfo(at).isSymLink());
    // The target's unchanged size shows it was not touched.
    EXPECT_EQ(QFileInfo(text.fileName()).size(), 4096);
}
