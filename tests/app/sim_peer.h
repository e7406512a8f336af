#pragma once
// The controller simulator as a child process, listening on a loopback port.
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

class SimPeer
{
public:
    ~SimPeer()
    {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.terminate();
            if (!proc_.waitForFinished(3000)) proc_.kill();
            proc_.waitForFinished(1000);
        }
    }
    // Starts ktzrpn-sim on 127.0.0.1 with a port of its choice; true once it is ready.
    bool start()
    {
        proc_.setProgram(QStringLiteral(KTZRPN_SIM_PATH));
        proc_.setArguments({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")});
        proc_.start();
        if (!proc_.waitForStarted(5000)) return false;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            proc_.waitForReadyRead(200);
            out += proc_.readAllStandardOutput();
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("tcp: 127\\.0\\.0\\.1:(\\d+)")).match(QString::fromLatin1(out));
            if (m.hasMatch()) port_ = m.captured(1).toUShort();
            if (out.contains("ready\n")) return port_ != 0;
            if (proc_.state() == QProcess::NotRunning) return false;
        }
        return false;
    }
    quint16 port() const { return port_; }

private:
    QProcess proc_;
    quint16 port_ = 0;
};
