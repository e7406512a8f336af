#pragma once
// The controller simulator as a child process of a test: started with the given arguments,
// it reports its pty and TCP port before "ready"; control commands go to its standard input.
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

class SimChild
{
public:
    ~SimChild()
    {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.closeWriteChannel();
            proc_.terminate();
            if (!proc_.waitForFinished(3000)) proc_.kill();
            proc_.waitForFinished(1000);
        }
    }
    // Starts ktzrpn-sim with `args`; true once it printed "ready".
    bool start(const QStringList &args)
    {
        proc_.setProgram(QStringLiteral(KTZRPN_SIM_PATH));
        proc_.setArguments(args);
        proc_.start();
        if (!proc_.waitForStarted(5000)) return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            const std::optional<QString> read = readLine(10000 - int(t.elapsed()));
            if (!read) return false;
            const QString &line = *read;
            const QRegularExpressionMatch pty =
                QRegularExpression(QStringLiteral("^pty: (\\S+)$")).match(line);
            if (pty.hasMatch()) ptyPath_ = pty.captured(1);
            const QRegularExpressionMatch tcp =
                QRegularExpression(QStringLiteral("^tcp: 127\\.0\\.0\\.1:(\\d+)")).match(line);
            if (tcp.hasMatch() && tcpPort_ == 0) tcpPort_ = tcp.captured(1).toUShort();
            if (line == QLatin1String("ready")) return true;
        }
        return false;
    }
    QString ptyPath() const { return ptyPath_; }
    quint16 tcpPort() const { return tcpPort_; }
    // What the simulator said on standard error (why it did not start).
    QString error() { return QString::fromUtf8(proc_.readAllStandardError()); }

    // One control command; its reply line ("ok ..." or "error: ..."), empty on time-out.
    QString command(const QString &line)
    {
        proc_.write(line.toUtf8() + '\n');
        proc_.waitForBytesWritten(2000);
        return readLine(5000).value_or(QString());
    }
    // The values of `count` registers from `reg`, as the device holds them now.
    QList<int> registers(int reg, int count)
    {
        const QString reply = command(QStringLiteral("get %1 %2").arg(reg).arg(count));
        QList<int> values;
        const QStringList parts = reply.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.value(0) != QLatin1String("ok")) return values;
        for (int i = 1; i < parts.size(); ++i) values << parts[i].toInt();
        return values;
    }

private:
    std::optional<QString> readLine(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!proc_.canReadLine()) {
            if (proc_.state() == QProcess::NotRunning || t.elapsed() >= timeoutMs) return std::nullopt;
            proc_.waitForReadyRead(qMax(1, timeoutMs - int(t.elapsed())));
        }
        return QString::fromUtf8(proc_.readLine()).trimmed();
    }

    QProcess proc_;
    QString ptyPath_;
    quint16 tcpPort_ = 0;
};
