#include "common/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

BoundedFileStatus openBoundedFile(QFile &file, const QString &path, qint64 maxBytes, QString *error)
{
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return BoundedFileStatus::CannotOpen;
    }
    struct stat st { };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return BoundedFileStatus::NotRegular;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return BoundedFileStatus::TooLarge;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (error) *error = file.errorString();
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
    // The size seen at opening may be stale (a file still being written, /proc): count.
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
