#pragma once
// A program run with its standard output thrown away, for the benchmarks that time whole
// ktzrpn-cli runs: its exit, wall time, CPU time (user and system) and peak resident memory.
#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>

#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

struct QuietRun {
    bool ok = false;  // ran and exited 0
    double seconds = 0;
    double cpu = 0;
    long peakKb = 0;
};

inline QuietRun runQuietly(const char *program, const QStringList &args)
{
    std::vector<QByteArray> bytes {QByteArray(program)};
    for (const QString &a : args) bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    QuietRun r;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage {};
        if (wait4(pid, &status, 0, &usage) == pid) {
            r.seconds = t.nsecsElapsed() / 1e9;
            r.cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            r.peakKb = usage.ru_maxrss;
            r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return r;
}
