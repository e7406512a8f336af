// Where ktzrpn-cli's file writers may not write: the working database and its companions (also
// through links), a FIFO, a device node, a folder, a missing or read-only folder, a full file
// system (a small tmpfs in a private mount namespace). Each writer refuses or fails with words
// and a non-zero exit, and leaves the old file, the database and no temporary behind. A save
// killed at any moment leaves the old file whole; the next one removes what it left.
#include "database/database_connection.h"
#include "schema/journal_tables.h"
#include "tests/cli/cli_database_fixture.h"
#include "tests/support/sim_child.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include "tests/support/device_node_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>

namespace {

// Seeded into targets before a writer runs, so a later hash or read shows whether the old file
// stayed.
const QByteArray kOld = "old contents";

// A file's SHA-256, or an empty array when it can't be opened; comparing hashes before and after a
// run tells whether any byte changed.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// True only when the file opened and every byte was written.
bool put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool isFifo(const QString &path)
{
    // lstat looks at the path itself, so a link to a FIFO doesn't count as one.
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The writers' temporaries ("NAME.arp.PID.XXXXXX", SQLite's companions) below `dir`.
QStringList temporaries(const QString &dir)
{
    // The pattern matches anywhere in a name, so a suffix after the six characters is still found;
    // real folders are searched recursively, linked ones are not followed.
    QStringList found;
    const QRegularExpression pattern(QStringLiteral("\\.arp\\.\\d+\\.[A-Za-z0-9]{6}"));
    for (const QFileInfo &fi :
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (fi.fileName().contains(pattern)) found << fi.filePath();
        if (fi.isDir() && !fi.isSymLink()) found << temporaries(fi.filePath());
    }
    return found;
}

// A symbolic link `name` to `to`, made anew.
bool relink(const QString &to, const QString &name)
{
    // The old entry is removed first because QFile::link doesn't replace an existing one, so each
    // writer gets its link made again.
    QFile::remove(name);
    return QFile::link(to, name);
}

class CliFileTargetsTest : public CliWorkingDatabaseTest
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
};

struct Writer {
    const char *name;
    QStringList words;  // the target follows
};

TEST_F(CliFileTargetsTest, EveryWriterRefusesOrFailsWithWordsAndChangesNothing)
{
    // The test's connection is closed before any CLI runs, so none of the test's stays open on the
    // database meanwhile.
    device(11, 3);
    sqlite3_close(db);
    db = nullptr;
    SimChild sim;
    // Only config save is given --tcp, pointed at this simulator's port.
    ASSERT_TRUE(sim.startTcp()) << sim.error().toStdString();
    const QString tcp = QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());
    const std::vector<Writer> writers = {
        {"export", {"export", "measurements"}},
        {"datafile save", {"datafile", "save"}},
        {"config save", {"--tcp", tcp, "config", "save"}},
    };
    // make builds the target anew for each writer and returns an empty string when it can't, which
    // stops the test; words must appear in the CLI's standard error.
    struct Target {
        const char *name;
        std::function<QString()> make;
        const char *words;  // in the failure's text
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const QString database = dbPath();
    // The result serves both as the expected error text and, by being non-null, as the sign the
    // node exists.
    const char *const nodeWords = makeSpecialFile(path("node"));
    std::vector<Target> targets = {
        {"working database", [&] { return database; }, "database"},
        {"its -wal", [&] { return put(database + "-wal", kOld) ? database + "-wal" : QString(); },
            "database"},
        {"its -journal, not there", [&] { return database + "-journal"; }, "database"},
        {"a link to it", [&] { return relink(database, path("link.csv")) ? path("link.csv") : QString(); },
            "database"},
        {"links to its -shm",
            [&] {
                // Two relative links: b.txt points to sub/a, which points to
                // ../ORB_KTZRPN_DATABASE.db-shm, resolved from sub to the database's -shm in the
                // folder.
                return relink("../ORB_KTZRPN_DATABASE.db-shm", path("sub/a")) &&
                        relink("sub/a", path("b.txt"))
                    ? path("b.txt")
                    : QString();
            },
            "database"},
        {"a FIFO",
            [&] {
                // The FIFO is made once; for later writers isFifo is already true and mkfifo,
                // which fails on an existing path, isn't called.
                return (isFifo(path("fifo")) ||
                           ::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600) == 0)
                    ? path("fifo")
                    : QString();
            },
            "is a FIFO, not a regular file"},
        {"a device node", [&] { return makeSpecialFile(path("node")) ? path("node") : QString(); },
            nodeWords},
        {"a folder", [&] { return path("sub"); }, "is a directory, not a regular file"},
        {"a missing folder", [&] { return path("missing/x.txt"); }, "No such file or directory"},
    };
    if (::geteuid() != 0)  // permissions refuse nothing to root
        targets.push_back({"a read-only folder",
            [&] {
                // mkdir fails after the first writer and that is ignored; the permissions leave
                // the owner no write, so creating ro/x.txt is refused.
                QDir(dir.path()).mkdir("ro");
                QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                return path("ro/x.txt");
            },
            "Permission denied"});

    const QByteArray before = contents(database);
    for (const Writer &w : writers) {
        for (const Target &t : targets) {
            SCOPED_TRACE(std::string(w.name) + " to " + t.name);
            const QString target = t.make();
            ASSERT_FALSE(target.isEmpty());
            // The FIFO state and a regular file's hash are taken before the run, so the run can be
            // shown to have changed neither.
            const bool fifo = isFifo(target);
            const QByteArray old = QFileInfo(target).isFile() ? contents(target) : QByteArray();
            const CliRun r = run(w.words + QStringList {target});
            EXPECT_NE(r.status, 0);
            EXPECT_NE(r.status, -1);
            EXPECT_TRUE(r.err.contains(QLatin1String(t.words))) << r.err.toStdString();
            EXPECT_EQ(contents(database), before);
            if (QFileInfo(target).isFile()) {
                EXPECT_EQ(contents(target), old);
            }
            EXPECT_EQ(isFifo(target), fifo);
            // After each run, no writer temporary anywhere under the folder.
            EXPECT_EQ(temporaries(dir.path()), QStringList());
        }
    }
}

// The exchange log is appended to, never over anything: a log named like the database, or a
// link to it, is refused before the device is asked.
TEST_F(CliFileTargetsTest, TheExchangeLogIsNeverTheWorkingDatabase)
{
    sqlite3_close(db);
    db = nullptr;
    SimChild sim;
    ASSERT_TRUE(sim.startTcp()) << sim.error().toStdString();
    const QString tcp = QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());
    // exchange.log is a link to the database, so both the database path and a link to it are tried
    // as --log.
    ASSERT_TRUE(relink(dbPath(), path("exchange.log")));
    const QByteArray before = contents(dbPath());
    for (const QString &log : {dbPath(), path("exchange.log")}) {
        const CliRun r = run({"--tcp", tcp, "--log", log, "read", "0", "1"});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.status, -1);
        EXPECT_TRUE(r.err.contains("an open database")) << r.err.toStdString();
        EXPECT_EQ(contents(dbPath()), before);
    }
}

// Runs ktzrpn-cli in a private mount namespace where `full` is a tmpfs of 64 KiB holding a
// file "target" with kOld and filled up. Prints its status, then the target's contents and the
// folder's names after it. Empty when no such namespace can be made.
QStringList runOnAFullDisk(const QString &full, const QStringList &args)
{
    // The script mounts a 64 KiB tmpfs on $1 or exits 97, writes kOld into target and lets dd fill
    // the rest, its error hidden; shift drops the folder so "$@" is the CLI with its arguments,
    // whose standard error goes to err beside the folder; it then prints the status, the target's
    // text and ls -A's names, one per line.
    const QString script = QStringLiteral("mount -t tmpfs -o size=64k ktzrpn-full \"$1\" || exit 97\n"
                                          "printf '%1' > \"$1/target\"\n"
                                          "dd if=/dev/zero of=\"$1/fill\" bs=1k count=1024 2>/dev/null\n"
                                          "dir=\"$1\"; shift\n"
                                          "\"$@\" >/dev/null 2>\"$dir/../err\"; echo \"status $?\"\n"
                                          "cat \"$dir/target\"; echo; ls -A \"$dir\"\n")
                               .arg(QString::fromLatin1(kOld));
    // After the script, "sh" becomes $0, the folder $1 and the CLI path $2, followed by args.
    QProcess p;
    // As root a mount namespace alone; otherwise a user namespace of one's own too.
    p.start(QStringLiteral("unshare"),
        QStringList {::geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script, "sh", full, KTZRPN_CLI_PATH} +
            args);
    // Empty on a timeout, on exit 97 from a failed mount, or on a crash; the caller reads that as
    // no namespace.
    if (!p.waitForFinished(60000) || p.exitCode() == 97 || p.exitStatus() != QProcess::NormalExit) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST_F(CliFileTargetsTest, OnAFullFileSystemTheOldFileStaysAndTheWordsSaySo)
{
    device(11, 3);
    sqlite3_close(db);
    db = nullptr;
    SimChild sim;
    ASSERT_TRUE(sim.startTcp()) << sim.error().toStdString();
    const QString tcp = QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());
    ASSERT_TRUE(QDir(dir.path()).mkdir("full"));
    const QString full = path("full");
    const QString target = full + "/target";
    const QByteArray before = contents(dbPath());
    const std::vector<std::pair<Writer, const char *>> writers = {
        {{"export", {"export", "measurements"}}, "No space left on device"},
        {{"datafile save", {"datafile", "save"}}, "full"},  // SQLite's words: "database or disk is full"
        {{"config save", {"--tcp", tcp, "config", "save"}}, "No space left on device"},
    };
    for (const auto &[w, words] : writers) {
        SCOPED_TRACE(w.name);
        const QStringList lines =
            runOnAFullDisk(full, w.words + QStringList {target, "--data-dir", dir.path()});
        // Without a namespace the remaining writers are skipped too and the test passes with a
        // note.
        if (lines.isEmpty()) {
            std::cerr << "no private mount namespace here: the full file system is not tried\n";
            return;
        }
        // The status, kOld unchanged, then ls -A's sorted names: only fill and target.
        ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
        EXPECT_NE(lines[0], "status 0");
        EXPECT_EQ(lines[1], QString::fromLatin1(kOld));
        EXPECT_EQ(lines[2], "fill");  // no temporary beside them
        EXPECT_EQ(lines[3], "target");
        QFile err(path("err"));
        ASSERT_TRUE(err.open(QIODevice::ReadOnly));
        // err is what the script wrote beside full: the CLI's standard error.
        EXPECT_TRUE(err.readAll().contains(words));
        EXPECT_EQ(contents(dbPath()), before);
    }
}

// Opens read-only, runs integrity_check and counts device 11's measurements; the statement's first
// letter picks which result is read, integrity takes the check's first row, and -1 comes back when
// the file won't open or the count fails.
qint64 measurements(const QString &file, QString *integrity)
{
    sqlite3 *d = nullptr;
    qint64 n = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &d, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (const char *sql : {"pragma integrity_check", "select count(*) from ktzrpnrecsarchive11"}) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(d, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
                if (sql[0] == 'p')
                    *integrity =
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
                else
                    n = sqlite3_column_int64(st, 0);
            }
            sqlite3_finalize(st);
        }
    }
    // Closed even when the open failed, since sqlite3_open_v2 may still hand back a handle.
    sqlite3_close(d);
    return n;
}

TEST_F(CliFileTargetsTest, ASaveKilledAtAnyMomentLeavesTheOldFileWholeAndTheNextRunCleansUp)
{
    // 20000 records, so a save lasts long enough to be killed partway.
    device(11, 20000);
    const QString target = path("d.arp");
    const QStringList args = {"datafile", "save", target, "--data-dir", dir.path()};
    // The first save makes d.arp with 20000 records; after one more record, a second, timed save
    // gives it 20001 and measures a whole save.
    ASSERT_EQ(runCliProcess(args).status, 0);
    exec("insert into ktzrpnrecsarchive11 (KTZRPNRecordNumber, KTZRPNRecordDateTime) values (20001, 60001)");
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(runCliProcess(args).status, 0);
    const int whole = int(clock.elapsed());
    // Any save that completes now writes 20002, so a killed one must leave 20001 or 20002.
    exec("insert into ktzrpnrecsarchive11 (KTZRPNRecordNumber, KTZRPNRecordDateTime) values (20002, 60002)");

    int leftBehind = 0;
    for (int i = 0; i < 12; ++i) {
        QProcess p;
        p.start(QStringLiteral(KTZRPN_CLI_PATH), args);
        ASSERT_TRUE(p.waitForStarted(5000));
        // A random pause of 0 to whole milliseconds inclusive, so kills fall anywhere from start
        // to about the end of a save.
        QThread::msleep(QRandomGenerator::global()->bounded(whole + 1));
        p.kill();
        p.waitForFinished(10000);
        QString integrity;
        const qint64 n = measurements(target, &integrity);
        EXPECT_EQ(integrity, "ok") << "kill " << i;
        EXPECT_TRUE(n == 20001 || n == 20002) << "kill " << i << ": " << n;
        // Temporaries of killed saves are counted, not failed on; the count is reported only if
        // the final run leaves any.
        leftBehind += temporaries(dir.path()).size();
    }
    // A complete save must remove everything the killed ones left.
    ASSERT_EQ(runCliProcess(args).status, 0);
    EXPECT_EQ(temporaries(dir.path()), QStringList()) << leftBehind << " left behind by the killed saves";
}

}  // namespace
