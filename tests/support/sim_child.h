#pragma once
// The controller simulator as a child process of a Qt test: the Qt face of the one launcher
// (tests/support/sim_process.h). It reports its pty and TCP port before "ready"; control
// commands go to its standard input.
#include "tests/support/sim_process.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class SimChild
{
public:
    // Starts ktzrpn-sim with `args`; true once it printed "ready".
    bool start(const QStringList &args)
    {
        std::vector<std::string> a;
        for (const QString &s : args) a.push_back(s.toStdString());
        return proc_.start(a);
    }
    // On a loopback port of its choice, with an optional scenario file.
    bool startTcp(const QString &scenario = QString())
    {
        QStringList args {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")};
        if (!scenario.isEmpty()) args << QStringLiteral("--scenario") << scenario;
        return start(args) && tcpPort() != 0;
    }
    // Modbus RTU on a pty of its own (plus `extraArgs`).
    bool startPty(const QStringList &extraArgs = {})
    {
        return start(QStringList {QStringLiteral("--pty")} + extraArgs) && !ptyPath().isEmpty();
    }

    // Ends the simulator (its links drop, as when the device is switched off).
    int stop() { return proc_.stop(); }

    QString ptyPath() const { return QString::fromStdString(proc_.ptyPath()); }
    quint16 tcpPort() const
    {
        for (const simtest::Endpoint &e : proc_.tcp())
            if (e.host == "127.0.0.1") return static_cast<quint16>(e.port);
        return 0;
    }
    quint16 port() const { return tcpPort(); }
    // Every TCP listener, in the order of the devices.
    const std::vector<simtest::Endpoint> &endpoints() const { return proc_.tcp(); }
    // What the simulator said on standard error (why it did not start).
    QString error() const { return QString::fromStdString(proc_.errorOutput()); }

    // One control command; its reply line ("ok ..." or "error: ..."), empty on time-out.
    QString command(const QString &line)
    {
        return QString::fromStdString(proc_.command(line.toStdString())).trimmed();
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
    simtest::SimProcess proc_;
};
