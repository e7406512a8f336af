// The one file writer of the programs: every target it must not write over refused with words,
// a failing write (a full disk through the write seam) reported with the system's words, the old
// file and the database unchanged, and no temporary left, neither its own nor a killed writer's.
#include "common/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/device_node_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace {

// Known bytes placed as the database; every case checks they survive unchanged.
const QByteArray kDatabase = "SQLite format 3, the working database";
// The contents a target holds before a write, checked afterwards for writes that were refused or
// failed.
const QByteArray kOld = "old contents\r\n";

// Installed through the write seam. Every call fails with ENOSPC and writes nothing, as write(2)
// does on a full disk.
ssize_t diskFull(int, const void *, size_t)
{
    errno = ENOSPC;
    return -1;
}

// The write seam set for one case.
struct FullDisk {
    // The seam holds only while the object lives. Its destructor resets it to nullptr, so a later
    // write in the same scope uses the normal call.
    FullDisk() { AtomicFile::setWriteCallForTests(diskFull); }
    ~FullDisk() { AtomicFile::setWriteCallForTests(nullptr); }
};

// A file that cannot be opened reads as "<unreadable>", so it never equals the expected bytes.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// True only if the file opened and every byte was written.
bool put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every name below `dir` that is one of the writer's temporaries.
QStringList temporaries(const QString &dir)
{
    // Searches recursively, including hidden and system entries, for any name containing ".arp.".
    // It descends into real folders only, never through a symbolic link, so a link loop or a link
    // out of the tree is not followed.
    QStringList found;
    for (const QFileInfo &fi :
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
        if (fi.fileName().contains(QLatin1String(".arp."))) found << fi.filePath();
        if (fi.isDir() && !fi.isSymLink()) found << temporaries(fi.filePath());
    }
    return found;
}

// Uses lstat, so a link to a FIFO does not count. This checks that the target itself was not
// replaced by a regular file.
bool isFifo(const QString &path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Each test gets a new temporary folder holding the database with known bytes and an empty "sub"
// folder.
class AtomicFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(put(db(), kDatabase));
        ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    }
    QString db() const { return dir.filePath("ORB_KTZRPN_DATABASE.db"); }
    QString path(const QString &name) const { return dir.filePath(name); }
    // The set of paths the writers are told to protect: the database, an empty entry and
    // loaded.arp. The cases expect the database's -wal, -shm and -journal to be refused as well.
    ProtectedFiles open() const { return ProtectedFiles {{db(), QString(), path("loaded.arp")}}; }

    QTemporaryDir dir;
};

// The writers: one buffer at once, and a stream of pieces as the exports write.
const std::vector<
    std::pair<const char *, std::function<FileWriteFailure(const QString &, const ProtectedFiles &)>>>
    kWriters = {
        {"whole",
            [](const QString &p, const ProtectedFiles &f) { return writeWholeFile(p, "new contents", f); }},
        {"streamed",
            [](const QString &p, const ProtectedFiles &f) {
                // Streamed writer: opens, writes 100 pieces of 1000 bytes and commits. It returns
                // the recorded failure at the first step that fails, and otherwise returns
                // failure() after commit, which a successful write leaves at None.
                AtomicFile file(p, f);
                if (!file.open()) return file.failure();
                for (int i = 0; i < 100; ++i)
                    if (file.write(QByteArray(1000, 'x')) != 1000) return file.failure();
                file.commit();
                return file.failure();
            }},
};

// Runs every refusal case with both writers. Each time it checks the failure kind, that the words
// and the target appear in both texts, and that the database, the target and the FIFO are
// unchanged with no temporary left.
TEST_F(AtomicFileTest, EveryTargetItMustNotWriteIsRefusedWithWordsAndNothingChanges)
{
    struct Case {
        const char *name;
        std::function<QString()> make;  // the target, made as the case needs
        FileWriteFailure::Kind kind;
        const char *words;
    };
    // Checked once: the read-only folder case is only added when the test does not run as root.
    const bool root = ::geteuid() == 0;
    // The words expected for a device node come from makeSpecialFile itself, called once on a
    // probe path. In the cases, the same call used as a truth value builds the node.
    const char *const nodeWords = makeSpecialFile(path("probe"));
    // Each case builds its target inside a fresh folder. An empty result means the setup failed,
    // and the loop turns that into a failed ASSERT.
    std::vector<Case> cases = {
        {"working database", [&] { return db(); }, FileWriteFailure::Protected, "open database"},
        {"its -wal", [&] { return put(db() + "-wal", kOld) ? db() + "-wal" : QString(); },
            FileWriteFailure::Protected, "open database"},
        {"its -shm, not there yet", [&] { return db() + "-shm"; }, FileWriteFailure::Protected,
            "open database"},
        {"its -journal through a relative path",
            [&] {
                // The path goes through "sub/..", so it never matches the protected name as a
                // plain string.
                return put(db() + "-journal", kOld) ? dir.path() + "/sub/../ORB_KTZRPN_DATABASE.db-journal"
                                                    : QString();
            },
            FileWriteFailure::Protected, "open database"},
        {"the loaded data file",
            [&] { return put(path("loaded.arp"), kOld) ? path("loaded.arp") : QString(); },
            FileWriteFailure::Protected, "open database"},
        {"a link to the database",
            [&] { return QFile::link(db(), path("link.csv")) ? path("link.csv") : QString(); },
            FileWriteFailure::Protected, "open database"},
        {"a chain of relative links to the -journal",
            [&] {
                // two.txt leads through sub/one to the -journal. No -journal exists in this case's
                // fresh folder, so the chain dangles and must still be refused.
                return QFile::link("../ORB_KTZRPN_DATABASE.db-journal", path("sub/one")) &&
                        QFile::link("sub/one", path("two.txt"))
                    ? path("two.txt")
                    : QString();
            },
            FileWriteFailure::Protected, "open database"},
        {"a hard link to the database",
            [&] {
                // A hard link has a different name for the same file, so comparing paths alone
                // would not refuse it.
                return ::link(QFile::encodeName(db()).constData(),
                           QFile::encodeName(path("hard.txt")).constData()) == 0
                    ? path("hard.txt")
                    : QString();
            },
            FileWriteFailure::Protected, "open database"},
        {"a FIFO",
            [&] {
                // Only the FIFO's kind is checked afterwards, because opening it to read its
                // contents could block.
                return ::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600) == 0 ? path("fifo")
                                                                                        : QString();
            },
            FileWriteFailure::NotRegular, "is a FIFO, not a regular file"},
        {"a device node", [&] { return makeSpecialFile(path("node")) ? path("node") : QString(); },
            FileWriteFailure::NotRegular, nodeWords},
        {"a link to a device",
            [&] {
                return makeSpecialFile(path("node")) && QFile::link("node", path("node.cfg"))
                    ? path("node.cfg")
                    : QString();
            },
            FileWriteFailure::NotRegular, nodeWords},
        {"a folder", [&] { return path("sub"); }, FileWriteFailure::NotRegular,
            "is a directory, not a regular file"},
        {"a missing folder", [&] { return path("missing/x.txt"); }, FileWriteFailure::System,
            "No such file or directory"},
        {"a link loop",
            [&] {
                // Two links pointing at each other, which the system rejects with ELOOP.
                return QFile::link(path("loop2"), path("loop1")) && QFile::link(path("loop1"), path("loop2"))
                    ? path("loop1")
                    : QString();
            },
            FileWriteFailure::System, "Too many levels of symbolic links"},
    };
    // Permissions refuse nothing to root.
    if (!root)
        cases.push_back({"a read-only folder",
            [&] {
                // The file exists but its folder loses write permission, so a replace inside it
                // fails.
                QDir(dir.path()).mkdir("ro");
                put(path("ro/x.txt"), kOld);
                QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                return path("ro/x.txt");
            },
            FileWriteFailure::System, "Permission denied"});

    // Every writer is run against every case, each in a fresh folder.
    for (const auto &[writer, write] : kWriters) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(writer) + ": " + c.name);
            QTemporaryDir fresh;
            // After the swap, fresh holds the previous folder and deletes it at the end of this
            // iteration. SetUp then fills the new one.
            dir.swap(fresh);
            SetUp();
            const QString target = c.make();
            ASSERT_FALSE(target.isEmpty());
            const bool fifo = isFifo(target);
            // Contents are recorded only for regular files, so a FIFO is never opened here.
            const QByteArray before = QFileInfo(target).isFile() ? contents(target) : QByteArray();

            const FileWriteFailure f = write(target, open());
            EXPECT_EQ(f.kind, c.kind);
            EXPECT_TRUE(f.text().contains(QLatin1String(c.words))) << f.text().toStdString();
            EXPECT_TRUE(f.text().contains(target)) << f.text().toStdString();
            EXPECT_FALSE(f.russianText().isEmpty());
            EXPECT_EQ(contents(db()), kDatabase);
            if (QFileInfo(target).isFile()) {
                EXPECT_EQ(contents(target), before);
            }
            EXPECT_EQ(isFifo(target), fifo);
            // No temporary may be left anywhere in the tree, whether the case was refused early or
            // failed during the write.
            EXPECT_EQ(temporaries(dir.path()), QStringList());
            // Write permission is given back to "ro" after every case so its folder can be
            // deleted. Where no "ro" exists, the call just fails.
            QFile::setPermissions(
                path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }
}

// For each writer, a write that fails for lack of space must keep the old file and report the
// system's words; once the space is back, the same write replaces the file.
TEST_F(AtomicFileTest, AFullDiskKeepsTheOldFileAndSaysSo)
{
    for (const auto &[writer, write] : kWriters) {
        SCOPED_TRACE(writer);
        const QString target = path("settings.ini");
        ASSERT_TRUE(put(target, kOld));
        {
            FullDisk full;
            const FileWriteFailure f = write(target, open());
            EXPECT_EQ(f.kind, FileWriteFailure::System);
            // The exact form of the text: "cannot write ", the target, ": ", then the system's
            // words.
            EXPECT_EQ(f.text(), "cannot write " + target + ": No space left on device");
        }
        EXPECT_EQ(contents(target), kOld);
        EXPECT_EQ(temporaries(dir.path()), QStringList());
        // And with room again the same writer replaces it.
        EXPECT_EQ(write(target, open()).kind, FileWriteFailure::None);
        EXPECT_NE(contents(target), kOld);
        EXPECT_EQ(temporaries(dir.path()), QStringList());
    }
}

// Checks that writing through a symbolic link replaces the file it points at, keeps the link, and
// keeps that file's permission bits.
TEST_F(AtomicFileTest, ALinkKeepsPointingAtTheFileWrittenAndItsModeIsKept)
{
    ASSERT_TRUE(put(path("sub/real.txt"), kOld));
    ASSERT_TRUE(
        QFile::setPermissions(path("sub/real.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::link("sub/real.txt", path("link.txt")));
    // Written through the link: the link must stay a link, the file it names must get the new
    // bytes, and its 0600 mode must survive the replace.
    ASSERT_EQ(writeWholeFile(path("link.txt"), "new").kind, FileWriteFailure::None);
    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_EQ(contents(path("sub/real.txt")), "new");
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(path("sub/real.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Checks that a writer dropped without commit leaves the old file and removes its temporary.
TEST_F(AtomicFileTest, ACancelledOrDroppedWriterLeavesTheOldFile)
{
    const QString target = path("marks.json");
    ASSERT_TRUE(put(target, kOld));
    {
        AtomicFile f(target);
        ASSERT_TRUE(f.open());
        // While open, the writer's temporary file already exists on disk.
        EXPECT_TRUE(QFileInfo::exists(f.temporaryPath()));
        // The writer goes out of scope after a partial write and without commit.
        f.write("half");
    }
    EXPECT_EQ(contents(target), kOld);
    EXPECT_EQ(temporaries(dir.path()), QStringList());
}

// Checks that a successful write of a file removes the temporaries a dead process left for that
// same file and keeps every other name.
TEST_F(AtomicFileTest, TheTemporariesOfAKilledWriterGoAtTheNextWrite)
{
    // A process that has ended: its pid names no process now.
    const pid_t child = ::fork();
    // The child exits at once. After waitpid has reaped it, its pid names no running process.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const QString dead = QString::number(child);
    // The test's parent process is still running, so its pid marks the temporaries of a live
    // writer.
    const QString alive = QString::number(::getppid());  // a writer still at work
    // Removed: same base name "d.arp", dead pid, a six-character suffix, with or without a
    // -journal or -wal ending.
    const QStringList left = {"d.arp.arp." + dead + ".a1B2c3", "d.arp.arp." + dead + ".a1B2c3-journal",
        "d.arp.arp." + dead + ".Zz9Yy8-wal"};
    // Kept: a live pid, another base name, the five-character suffix "short", a pid field that is
    // not all digits, and a name without the pattern.
    const QStringList kept = {"d.arp.arp." + alive + ".a1B2c3", "other.arp.arp." + dead + ".a1B2c3",
        "d.arp.arp." + dead + ".short", "d.arp.arp.x" + dead + ".a1B2c3", "d.arp.backup"};
    for (const QString &name : left + kept) ASSERT_TRUE(put(path(name), kOld));
    // Writing d.arp successfully is what triggers the cleanup of its stale temporaries.
    ASSERT_EQ(writeWholeFile(path("d.arp"), "new").kind, FileWriteFailure::None);
    for (const QString &name : left) EXPECT_FALSE(QFileInfo::exists(path(name))) << name.toStdString();
    for (const QString &name : kept) EXPECT_TRUE(QFileInfo::exists(path(name))) << name.toStdString();
}

TEST(AtomicFileNames, TheTemporaryPatternIsOursAlone)
{
    qint64 pid = 0;
    // Accepted form: the base name, ".arp.", a pid, ".", then six letters or digits, optionally
    // followed by "-journal". The pid is returned through the last argument.
    EXPECT_TRUE(AtomicFile::isTemporaryName("a.csv.arp.123.AbC9xy", "a.csv", &pid));
    EXPECT_EQ(pid, 123);
    EXPECT_TRUE(AtomicFile::isTemporaryName("a.csv.arp.123.AbC9xy-journal", "a.csv"));
    // Rejected: a five- or seven-character suffix, pid 0, an empty pid, a pid with a letter, a "-"
    // in the suffix, another base name, and a name outside the pattern.
    for (const char *name :
        {"a.csv", "a.csv.arp.123.AbC9x", "a.csv.arp.123.AbC9xyz", "a.csv.arp.0.AbC9xy", "a.csv.arp..AbC9xy",
            "a.csv.arp.12a.AbC9xy", "a.csv.arp.123.AbC-xy", "b.csv.arp.123.AbC9xy", "a.csv.XXXXXX"})
        EXPECT_FALSE(AtomicFile::isTemporaryName(name, "a.csv")) << name;
}

}  // namespace
