/*
 * Opens a pseudo-terminal master in non-blocking mode and records its slave path. send, receive
 * and receiveFor move bytes on the master with poll-based waits. waitFor and pattern are free
 * helpers for event-loop polling and test data.
 */
#include "tests/support/pty_pair.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return;
    // Any failing step closes the master, leaving ok() false and slavePath() empty.
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        closeMaster();
        return;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        closeMaster();
        return;
    }
    slavePath_ = QString::fromLocal8Bit(name);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    closeMaster();
}

void PtyPair::closeMaster()
{
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

bool PtyPair::send(const QByteArray &bytes)
{
    int done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<int>(n);
        } else {
            // EAGAIN or a zero-length write means the buffer is full: wait up to two seconds for
            // room, else give up.
            if (n < 0 && errno != EAGAIN) return false;  // the slave side is closed
            pollfd p {master_, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0 || !(p.revents & POLLOUT)) return false;
        }
    }
    return true;
}

QByteArray PtyPair::receive(int n, int timeoutMs)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    char buf[4096];
    while (out.size() < n && !deadline.hasExpired()) {
        pollfd p {master_, POLLIN, 0};
        // A poll time-out or error ends the loop with whatever has arrived so far.
        if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0) break;
        // Never asks for more than is still missing, so bytes beyond n stay for the next call.
        const ssize_t k = ::read(master_, buf, std::min<qsizetype>(sizeof buf, n - out.size()));
        if (k > 0) out.append(buf, static_cast<int>(k));
    }
    return out;
}

QByteArray PtyPair::receiveFor(int timeoutMs)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    char buf[4096];
    while (!deadline.hasExpired()) {
        pollfd p {master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0) break;
        const ssize_t k = ::read(master_, buf, sizeof buf);
        if (k > 0) out.append(buf, static_cast<int>(k));
    }
    return out;
}

bool waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // One last check after expiry, so a condition that became true during the final slice
        // still counts.
        if (deadline.hasExpired()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

QByteArray pattern(int n, int first)
{
    QByteArray b(n, 0);
    // pattern(3, 254) gives the bytes FE FF 00.
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>((first + i) & 0xFF);
    return b;
}
