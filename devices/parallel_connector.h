#pragma once
// TCP connects to a whole address range at once: every connect runs in the background with
// its own time-out counted from its own start, at most `maxInFlight` pending at a time, and
// the caller takes the outcome of each address when it comes to it. A connected socket is
// handed over as a descriptor, so the request engine can talk over it.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

class QSocketNotifier;

class ParallelConnector : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { NotStarted, Pending, Connected, Failed };

    explicit ParallelConnector(QObject *parent = nullptr);
    ~ParallelConnector() override;

    // One host per slot (IPv4 dotted text); an empty host is never connected.
    void start(const QStringList &hosts, quint16 port, int timeoutMs, int maxInFlight);
    Outcome outcome(int slot) const;
    // The connected socket of `slot`; the caller owns it from now on (-1 when not connected).
    int takeDescriptor(int slot);
    // Closes every socket not taken and starts nothing more.
    void stop();

    int inFlight() const { return inFlight_; }
    int maxInFlightSeen() const { return maxInFlightSeen_; }

signals:
    // An outcome was settled (wakes a waiting loop).
    void settled(int slot);

private:
    struct Slot {
        QString host;
        int fd = -1;
        Outcome outcome = Outcome::NotStarted;
        QSocketNotifier *notifier = nullptr;
        qint64 deadline = 0;  // ms on clock_
    };
    void launchMore();
    void launch(int slot);
    void finish(int slot, Outcome outcome);
    void onWritable(int slot);
    void expire();
    void armTimer();

    QVector<Slot> slots_;
    quint16 port_ = 0;
    int timeoutMs_ = 1000;
    int maxInFlight_ = 1;
    int next_ = 0;
    int inFlight_ = 0;
    int maxInFlightSeen_ = 0;
    QElapsedTimer clock_;
    QTimer timer_;
};
