#pragma once
// Loopback addresses whose connects hang instead of being refused: a listener with a full
// accept queue drops every further SYN, so a connect to it times out as to a silent host.
// Also a free port to put every simulated controller of one test on.
#include <QString>
#include <QTcpServer>
#include <QVector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class SilentHosts
{
public:
    ~SilentHosts()
    {
        for (int fd : fds_) ::close(fd);
    }
    // `ip`:`port` now swallows connects; false when the address could not be taken.
    bool add(const QString &ip, quint16 port)
    {
        int listener = -1, filler = -1;
        const bool ok = swallow(ip, port, listener, filler);
        for (int fd : {listener, filler})
            if (fd >= 0) fds_ << fd;
        return ok;
    }

    // A listener on `ip`:`port` whose accept queue one connection (`filler`) has filled.
    static bool swallow(const QString &ip, quint16 port, int &listener, int &filler)
    {
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        if (::inet_pton(AF_INET, ip.toLatin1().constData(), &addr.sin_addr) != 1) return false;
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0) return false;
        const int one = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 0) != 0)
            return false;
        // One connection fills the queue of a listener with backlog 0.
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (filler < 0) return false;
        return ::connect(filler, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }

    // A port nothing listens on at 127.0.0.1 now (and most likely on 127.0.0.N either).
    static quint16 freePort()
    {
        QTcpServer s;
        return s.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0) ? s.serverPort() : 0;
    }

private:
    QVector<int> fds_;
};
