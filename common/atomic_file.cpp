/*
 * Writes a file without ever leaving the target half-written: open() resolves the target through
 * symbolic links, refuses folders, devices and the program's open databases, sweeps temporaries
 * whose writer process has died, and creates a fresh temporary beside the target. writeData()
 * writes straight to that descriptor with every short write retried. commit() syncs, closes and
 * renames the temporary over the target, then syncs the folder. Any failure records a
 * FileWriteFailure and removes the temporary; cancel() and the destructor do the same when
 * commit() was never reached.
 */
#include "common/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// One process-wide write function shared by every AtomicFile; setWriteCallForTests swaps it, and
// passing null restores ::write.
AtomicFile::WriteCall writeCall = ::write;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct Resolved {
    QString path;  // absolute, the folder canonical, the last symbolic link followed
    int error = 0;
};

// Follows symbolic links to the file a rename must replace; a missing last name is fine (the
// file is made), a missing folder is not.
Resolved resolve(const QString &target)
{
    QString p = QFileInfo(target).absoluteFilePath();
    for (int hops = 0;; ++hops) {
        if (hops > 40) return {{}, ELOOP};
        struct stat st { };
        if (::lstat(native(p).constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(native(p).constData(), buf, sizeof buf - 1);
        if (n < 0) return {{}, errno};
        const QString link = QFile::decodeName(QByteArray(buf, int(n)));
        // A relative link target is read from the link's own folder, so "a/l -> ../b" becomes "b"
        // beside "a".
        p = QDir::cleanPath(QDir::isAbsolutePath(link) ? link : QFileInfo(p).absolutePath() + '/' + link);
    }
    const QFileInfo fi(p);
    char real[PATH_MAX];
    if (!::realpath(native(fi.absolutePath()).constData(), real)) return {{}, errno};
    const QString folder = QFile::decodeName(real);
    return {folder + (folder.endsWith('/') ? QString() : QStringLiteral("/")) + fi.fileName(), 0};
}

// Compares device and inode, which catches hard links. It is false when either path cannot be
// stat'ed, so a target that does not exist yet is matched only by name.
bool sameFile(const QString &a, const QString &b)
{
    struct stat x {
    }, y {};
    return ::stat(native(a).constData(), &x) == 0 && ::stat(native(b).constData(), &y) == 0 &&
        x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return QStringLiteral("directory");
    if (S_ISFIFO(mode)) return QStringLiteral("FIFO");
    if (S_ISCHR(mode)) return QStringLiteral("character device");
    if (S_ISBLK(mode)) return QStringLiteral("block device");
    if (S_ISSOCK(mode)) return QStringLiteral("socket");
    return QStringLiteral("special file");
}

QString russianKind(const QString &kind)
{
    if (kind == QLatin1String("directory")) return QStringLiteral("папка");
    if (kind == QLatin1String("FIFO")) return QStringLiteral("именованный канал (FIFO)");
    if (kind == QLatin1String("character device")) return QStringLiteral("символьное устройство");
    if (kind == QLatin1String("block device")) return QStringLiteral("блочное устройство");
    if (kind == QLatin1String("socket")) return QStringLiteral("сокет");
    return QStringLiteral("особый файл");
}

// Only ESRCH counts as gone. EPERM means the process exists but belongs to someone else, so its
// temporary is kept.
bool processGone(qint64 pid)
{
    return pid > 0 && pid <= INT_MAX && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Temporaries of `name` in `folder` whose writer no longer runs: a killed save.
void removeLeftovers(const QString &folder, const QString &name)
{
    DIR *dir = ::opendir(native(folder).constData());
    if (!dir) return;
    QStringList gone;
    while (const dirent *e = ::readdir(dir)) {
        const QString entry = QFile::decodeName(e->d_name);
        qint64 pid = 0;
        if (AtomicFile::isTemporaryName(entry, name, &pid) && processGone(pid)) gone << entry;
    }
    ::closedir(dir);
    // Removal waits until the directory listing is closed, and only regular files are unlinked, so
    // a name that happens to match but is a link or folder is left alone.
    for (const QString &entry : gone) {
        const QByteArray path = native(folder + '/' + entry);
        struct stat st { };
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.constData());
    }
}

// The empty suffix stands for the file itself, so loops over this list handle the base name and
// the SQLite companions alike.
const char *const kCompanions[] = {"", "-wal", "-shm", "-journal"};

}  // namespace

bool ProtectedFiles::covers(const QString &target) const
{
    const Resolved t = resolve(target);
    // When resolving fails, the plain absolute path is still compared, so an unresolvable target
    // is checked by name and inode rather than skipped.
    const QString path = t.error ? QFileInfo(target).absoluteFilePath() : t.path;
    for (const QString &db : databases) {
        if (db.isEmpty()) continue;
        const Resolved r = resolve(db);
        const QString base = r.error ? QFileInfo(db).absoluteFilePath() : r.path;
        for (const char *suffix : kCompanions) {
            const QString companion = base + QLatin1String(suffix);
            if (path == companion || sameFile(path, companion)) return true;
        }
    }
    return false;
}

QString FileWriteFailure::text() const
{
    switch (kind) {
    case None:
        return {};
    case Protected:
        return QStringLiteral("%1 is an open database of the program; it is not written over").arg(path);
    case NotRegular:
        return QStringLiteral("%1 is a %2, not a regular file; it is not written over").arg(path, detail);
    case System:
        break;
    }
    return QStringLiteral("cannot write %1: %2").arg(path, detail);
}

QString FileWriteFailure::russianText() const
{
    switch (kind) {
    case None:
        return {};
    case Protected:
        return QStringLiteral("Файл %1 — открытая база данных программы, он не может быть перезаписан.")
            .arg(path);
    case NotRegular:
        return QStringLiteral("%1 — %2, а не обычный файл; он не может быть перезаписан.")
            .arg(path, russianKind(detail));
    case System:
        break;
    }
    return QStringLiteral("Файл %1 не записан: %2.").arg(path, detail);
}

AtomicFile::AtomicFile(const QString &target, const ProtectedFiles &protectedFiles)
    : target_(target), protected_(protectedFiles)
{ }

AtomicFile::~AtomicFile()
{
    cancel();
}

void AtomicFile::setWriteCallForTests(WriteCall call)
{
    writeCall = call ? call : ::write;
}

// Example: for target "data.db", "data.db.arp.1234.aB3xYz-wal" chops "-wal", leaving
// "1234.aB3xYz"; the dot is at index 4 with six characters after it, so it matches and pid becomes
// 1234. A PID of zero or one that does not parse is rejected.
bool AtomicFile::isTemporaryName(const QString &fileName, const QString &targetName, qint64 *pid)
{
    const QString head = targetName + QStringLiteral(".arp.");
    if (!fileName.startsWith(head)) return false;
    QString rest = fileName.mid(head.size());
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        if (rest.endsWith(QLatin1String(suffix))) rest.chop(int(std::strlen(suffix)));
    const int dot = rest.indexOf('.');
    if (dot <= 0 || rest.size() - dot - 1 != 6) return false;
    bool ok = false;
    const qint64 n = rest.left(dot).toLongLong(&ok);
    if (!ok || n <= 0) return false;
    for (const QChar c : rest.mid(dot + 1))
        if (!(c.isDigit() || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    if (pid) *pid = n;
    return true;
}

// Always returns false so callers can return it directly. It also drops the temporary, so after
// any failure fd_ is -1 and commit() refuses.
bool AtomicFile::fail(FileWriteFailure::Kind kind, const QString &detail)
{
    failure_.kind = kind;
    failure_.path = target_;
    failure_.detail = detail;
    setErrorString(failure_.text());
    removeTemporary();
    return false;
}

bool AtomicFile::failErrno(int error)
{
    return fail(FileWriteFailure::System, systemText(error));
}

bool AtomicFile::open()
{
    if (target_.isEmpty()) return failErrno(ENOENT);
    const Resolved r = resolve(target_);
    if (r.error) return failErrno(r.error);
    final_ = r.path;
    const QByteArray finalName = native(final_);
    struct stat st { };
    const bool exists = ::stat(finalName.constData(), &st) == 0;
    // stat follows links, so a link pointing at a device is also refused. A missing target is
    // allowed through.
    if (exists && !S_ISREG(st.st_mode)) return fail(FileWriteFailure::NotRegular, kindOf(st.st_mode));
    if (protected_.covers(final_)) return fail(FileWriteFailure::Protected, {});

    const QFileInfo fi(final_);
    removeLeftovers(fi.absolutePath(), fi.fileName());
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // O_EXCL together with O_NOFOLLOW means an existing name, a planted link included, is never
    // opened; on EEXIST a new random tail is tried, up to 102 attempts in all.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        QString tail;
        for (int i = 0; i < 6; ++i) tail += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
        temporary_ = final_ + QStringLiteral(".arp.%1.").arg(qint64(::getpid())) + tail;
        fd_ = ::open(
            native(temporary_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0) {
            const int e = errno;
            temporary_.clear();
            if (e != EEXIST || attempt > 100) return failErrno(e);
        }
    }
    // A file written anew keeps the old one's permissions.
    if (exists) ::fchmod(fd_, st.st_mode & 07777);
    // Unbuffered: each QIODevice::write reaches writeData at once, so a failure is reported from
    // the write call itself rather than later.
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 AtomicFile::writeData(const char *data, qint64 size)
{
    if (fd_ < 0) return -1;
    qint64 done = 0;
    // A write interrupted by a signal is retried. A write that returns 0 is treated as ENOSPC so
    // the loop cannot spin forever.
    while (done < size) {
        const ssize_t n = writeCall(fd_, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failErrno(n < 0 ? errno : ENOSPC);
            return -1;
        }
        done += n;
    }
    return done;
}

bool AtomicFile::commit()
{
    if (fd_ < 0) {
        if (failure_.kind == FileWriteFailure::None) failErrno(EBADF);
        return false;
    }
    QIODevice::close();
    // The bytes must be on disk before the rename, or a crash could leave the target replaced by
    // an empty or partial file.
    if (::fsync(fd_) != 0) return failErrno(errno);
    const int fd = fd_;
    // fd_ is cleared before close so that a failing close does not lead removeTemporary to close
    // the same descriptor a second time.
    fd_ = -1;
    if (::close(fd) != 0) return failErrno(errno);
    if (::rename(native(temporary_).constData(), native(final_).constData()) != 0) return failErrno(errno);
    // Cleared only after the rename succeeds, so a later cancel() never unlinks the file that now
    // sits at the target's name.
    temporary_.clear();
    // The rename itself reaches the disk with the folder.
    const int dir =
        ::open(native(QFileInfo(final_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void AtomicFile::cancel()
{
    if (isOpen()) QIODevice::close();
    removeTemporary();
}

void AtomicFile::removeTemporary()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (temporary_.isEmpty()) return;
    // Companions are unlinked too, for a SQLite writer that filled the temporary and may have left
    // its journal files beside it.
    for (const char *suffix : kCompanions) ::unlink(native(temporary_ + QLatin1String(suffix)).constData());
    temporary_.clear();
}

// The destructor cancels an uncommitted file. If open, write or commit fails, failure() holds that
// failure's kind; on success it is None.
FileWriteFailure writeWholeFile(
    const QString &path, const QByteArray &bytes, const ProtectedFiles &protectedFiles)
{
    AtomicFile f(path, protectedFiles);
    if (f.open() && f.write(bytes) == bytes.size()) f.commit();
    return f.failure();
}
