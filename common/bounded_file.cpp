/*
 * Reads a file into memory only when it is a regular file no larger than a byte limit. The path is
 * checked with stat before it is opened, checked again on the opened descriptor, and then read in
 * chunks whose running total is held to the same limit. readBoundedInput also accepts "-" for
 * standard input, and boundedFileReason turns a status into the words of a refusal.
 */
#include "common/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a path that is not a regular file is, for the words of a refusal.
QString kindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return QStringLiteral("a directory");
    case S_IFIFO:
        return QStringLiteral("a FIFO");
    case S_IFCHR:
        return QStringLiteral("a character device");
    case S_IFBLK:
        return QStringLiteral("a block device");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    default:
        return QStringLiteral("a special file");
    }
}

// The limit applies to the bytes actually read, not to the reported size. On an error or overflow
// the bytes are dropped, so a caller never sees partial contents.
BoundedFileContents readAll(QFile &file, qint64 maxBytes)
{
    BoundedFileContents r;
    r.status = BoundedFileStatus::Ok;
    // The size seen at opening may be stale (a file still being written, /proc, a pipe): count.
    char chunk[65536];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0) {
            r.status = BoundedFileStatus::ReadError;
            r.error = file.errorString();
            r.bytes.clear();
            return r;
        }
        if (n == 0) break;
        if (r.bytes.size() + n > maxBytes) {
            r.status = BoundedFileStatus::TooLarge;
            r.bytes.clear();
            return r;
        }
        r.bytes.append(chunk, n);
    }
    return r;
}

}  // namespace

BoundedFileStatus checkRegularFile(const QString &path, QString *error)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // A missing path and a permission refusal both come back as CannotOpen, with the system's
        // words in error.
        if (error) *error = systemReason(errno);
        return BoundedFileStatus::CannotOpen;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error) *error = kindOf(st.st_mode);
        return BoundedFileStatus::NotRegular;
    }
    return BoundedFileStatus::Ok;
}

BoundedFileStatus openBoundedFile(QFile &file, const QString &path, qint64 maxBytes, QString *error)
{
    // A device node is not even opened: opening one may already act (a serial line's DTR).
    if (const BoundedFileStatus seen = checkRegularFile(path, error); seen != BoundedFileStatus::Ok)
        return seen;
    // O_NONBLOCK: a FIFO put there since the look would otherwise hold the open forever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = systemReason(errno);
        return BoundedFileStatus::CannotOpen;
    }
    struct stat st { };
    // Checked again on the descriptor: the path may have been replaced between the stat and the
    // open.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = kindOf(st.st_mode);
        ::close(fd);
        return BoundedFileStatus::NotRegular;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return BoundedFileStatus::TooLarge;
    }
    // Blocking reads are restored once the file is known to be regular.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // With AutoCloseHandle the QFile owns fd from here and closes it; only on this failure is it
    // closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (error) *error = file.errorString();
        ::close(fd);
        return BoundedFileStatus::CannotOpen;
    }
    return BoundedFileStatus::Ok;
}

BoundedFileContents readBoundedFile(const QString &path, qint64 maxBytes)
{
    BoundedFileContents r;
    QFile file;
    r.status = openBoundedFile(file, path, maxBytes, &r.error);
    if (r.status != BoundedFileStatus::Ok) return r;
    return readAll(file, maxBytes);
}

BoundedFileContents readBoundedInput(const QString &path, qint64 maxBytes)
{
    // "-" means standard input. Its size cannot be checked beforehand, so only readAll's running
    // count enforces the limit.
    if (path != QLatin1String("-")) return readBoundedFile(path, maxBytes);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        BoundedFileContents r;
        r.error = in.errorString();
        return r;
    }
    return readAll(in, maxBytes);
}

QString boundedFileReason(const BoundedFileContents &read, qint64 maxBytes)
{
    switch (read.status) {
    case BoundedFileStatus::Ok:
        return QString();
    case BoundedFileStatus::NotRegular:
        return QStringLiteral("not a regular file (%1)").arg(read.error);
    case BoundedFileStatus::TooLarge:
        return QStringLiteral("larger than %1 bytes").arg(maxBytes);
    case BoundedFileStatus::CannotOpen:
    case BoundedFileStatus::ReadError:
        break;
    }
    return read.error;
}
