#pragma once
// A pseudo-terminal pair for the serial tests: the component opens the slave by path, the
// test plays the device on the master.
#include <QByteArray>
#include <QString>

#include <functional>

class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return master_ >= 0; }
    int master() const { return master_; }
    QString slavePath() const { return slavePath_; }

    // Writes everything to the master (the device's transmit side).
    bool send(const QByteArray &bytes);
    // Reads exactly n bytes from the master within timeoutMs; fewer on time-out.
    QByteArray receive(int n, int timeoutMs = 2000);
    // Bytes that arrive within timeoutMs (for "nothing more came").
    QByteArray receiveFor(int timeoutMs);
    void closeMaster();

private:
    int master_ = -1;
    QString slavePath_;
};

// Runs the window thread's event loop until pred() holds or timeoutMs passes.
bool waitFor(const std::function<bool()> &pred, int timeoutMs = 3000);

// Bytes 0, 1, 2, ... n-1 (mod 256) starting at `first`.
QByteArray pattern(int n, int first = 0);

#include <ostream>
// Readable QString values in test failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
