#pragma once
// A special file for the tests of writers that must refuse one: a character device of
// /dev/null's numbers where the test may make one (root), else a Unix socket. Never a system
// node: a writer that failed to refuse would replace it.
#include <QFile>
#include <QString>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

// Makes it at `path` unless something is there; the words a refusal names it with.
inline const char *makeSpecialFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st { };
    if (::lstat(name.constData(), &st) == 0)
        return S_ISCHR(st.st_mode) ? "is a character device, not a regular file"
                                   : "is a socket, not a regular file";
    if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        return "is a character device, not a regular file";
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, name.constData(), sizeof a.sun_path - 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s >= 0) {
        ::bind(s, reinterpret_cast<const sockaddr *>(&a), sizeof a);
        ::close(s);
    }
    return "is a socket, not a regular file";
}
