#pragma once
// Runs ktzrpn-cli (KTZRPN_CLI_PATH of the test binary) to its end and keeps its output. Where
// the test has an application object, the caller's thread goes on serving its event loop
// meanwhile, so a fake device living there still answers.
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

struct CliRun {
    int status = -1;  // the exit code; -1 when it crashed, did not start or ran out of time
    QString out;
    QString err;
};

inline CliRun runCliProcess(
    const QStringList &args, const QByteArray &input = QByteArray(), int timeoutMs = 60000)
{
    QProcess p;
    p.start(QStringLiteral(KTZRPN_CLI_PATH), args);
    CliRun r;
    if (!p.waitForStarted(5000)) return r;
    p.write(input);
    p.closeWriteChannel();
    if (!QCoreApplication::instance()) {
        p.waitForFinished(timeoutMs);
    } else if (p.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
