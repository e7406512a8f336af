/*
 * Runs a throwaway PostgreSQL cluster for tests. start picks the newest installed server programs,
 * makes a temporary folder and runs initdb. It then writes a socket-only configuration and access
 * rules, starts the server with pg_ctl, launches a detached watcher that stops it if this process
 * vanishes, and creates the password role. Every external program goes through run, which fixes
 * the locale, drops password variables and, under root, runs server programs as the postgres
 * account. shared keeps one started instance per process and deletes it at exit.
 */
#include "tests/support/pg_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QVersionNumber>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

const QString PgServer::kAdmin = QStringLiteral("ktzrpn_admin");
const QString PgServer::kUser = QStringLiteral("ktzrpn_user");
const QString PgServer::kPassword = QStringLiteral("Pw-7f3c-test");

namespace {

// The server programs are never run as root: under root they run as this account.
const char kServerAccount[] = "postgres";

// Set only once shared has started a server; deleted by stopSharedAtExit.
PgServer *g_shared = nullptr;

void stopSharedAtExit()
{
    delete g_shared;  // stops the server and removes its folder
    g_shared = nullptr;
}

// Takes the bin folder of the highest numbered version that has initdb: with folders 14 and 16
// both present, 16 wins. Returns empty when no folder has initdb.
QString serverBinDir()
{
    QVersionNumber best;
    QString found;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString &v : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(v + QStringLiteral("/bin"));
        const QVersionNumber n = QVersionNumber::fromString(v);
        if (QFile::exists(bin + QStringLiteral("/initdb")) && (found.isEmpty() || n > best)) {
            best = n;
            found = bin;
        }
    }
    return found;
}

bool runningAsRoot()
{
    return geteuid() == 0;
}

}  // namespace

PgServer::PgServer() : bin_(serverBinDir())
{ }

PgServer::~PgServer()
{
    stop();
}

QString PgServer::psqlPath()
{
    const QString bin = serverBinDir();
    // Without server programs it falls back to whatever psql the search path finds.
    return bin.isEmpty() ? QStringLiteral("psql") : bin + QStringLiteral("/psql");
}

PgServer *PgServer::shared(QString *error)
{
    static bool tried = false;
    static QString why;
    // Only the first call tries to start a server; later calls get the same server or the first
    // failure's reason, with no retry.
    if (!tried) {
        tried = true;
        auto *s = new PgServer;
        if (s->start()) {
            g_shared = s;
            // Registered only on success, so the exit handler runs only for a started server.
            std::atexit(stopSharedAtExit);
        } else {
            why = s->error();
            delete s;
        }
    }
    if (!g_shared && error) *error = why;
    return g_shared;
}

QString PgServer::socketDir() const
{
    return dir_ ? dir_->path() : QString();
}

QString PgServer::url(const QString &database, const QString &user) const
{
    return QStringLiteral("postgresql://%1@localhost:%2/%3?host=%4")
        .arg(user)
        .arg(kPort)
        .arg(database, socketDir());
}

bool PgServer::run(const QString &program, const QStringList &args, QString *output, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The C locale keeps program messages in one language for error_, and the password variables
    // are removed so none from the caller's environment reaches the child.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.remove(QStringLiteral("PGPASSWORD"));
    env.remove(QStringLiteral("PGPASSFILE"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(socketDir());
    // Server programs under bin_ run as the postgres account when this process is root; psql, even
    // from bin_, and every other program run as is.
    const bool asServer = program.startsWith(bin_) && !program.endsWith(QStringLiteral("/psql"));
    if (asServer && runningAsRoot())
        p.start(QStringLiteral("runuser"),
            QStringList {
                QStringLiteral("-u"), QString::fromLatin1(kServerAccount), QStringLiteral("--"), program} +
                args);
    else
        p.start(program, args);
    if (!p.waitForStarted(10000)) {
        error_ = program + QStringLiteral(": ") + p.errorString();
        return false;
    }
    // A child that overruns its time is killed and reaped so it does not outlive the call.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        error_ = program + QStringLiteral(": no answer in time");
        return false;
    }
    const QString out = QString::fromLocal8Bit(p.readAll());
    if (output) *output = out;
    // The output is handed back even on failure, and its trimmed text goes into error_.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = QStringLiteral("%1 %2 failed: %3").arg(program, args.join(QLatin1Char(' ')), out.trimmed());
        return false;
    }
    return true;
}

bool PgServer::start()
{
    // A second start on a running server does nothing.
    if (running_) return true;
    if (bin_.isEmpty()) {
        error_ = QStringLiteral("PostgreSQL server programs not found under /usr/lib/postgresql "
                                "(scripts/setup.sh installs the package postgresql)");
        return false;
    }
    // Holds the data folder, the socket and the log; QTemporaryDir removes the folder when the
    // object goes.
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ktzrpn-pg-XXXXXX"));
    if (!dir_->isValid()) {
        error_ = QStringLiteral("no temporary folder: ") + dir_->errorString();
        return false;
    }
    const QString data = dir_->filePath(QStringLiteral("data"));
    if (runningAsRoot()) {
        const passwd *pw = getpwnam(kServerAccount);
        if (!pw) {
            error_ = QStringLiteral("running as root and no account \"postgres\" to run the server as");
            return false;
        }
        // The postgres account must own the folder to create the cluster and its socket in it.
        if (chown(QFile::encodeName(dir_->path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            error_ = QStringLiteral("cannot hand the temporary folder to the account \"postgres\"");
            return false;
        }
    }
    // --no-sync here and fsync off in the configuration below give up durability for speed, since
    // the cluster is thrown away after the run.
    if (!run(bin_ + QStringLiteral("/initdb"),
            {QStringLiteral("-D"), data, QStringLiteral("-U"), kAdmin, QStringLiteral("--auth=trust"),
                QStringLiteral("--locale=C"), QStringLiteral("--encoding=UTF8"),
                QStringLiteral("--no-sync")}))
        return false;

    // Only the socket in the private folder; the superuser without a password, everyone else
    // with one. Written by the server's account, which owns the cluster.
    const QString conf = QStringLiteral("listen_addresses = ''\nunix_socket_directories = '%1'\nport = %2\n"
                                        "fsync = off\nfull_page_writes = off\nmax_connections = 40\n")
                             .arg(dir_->path())
                             .arg(kPort);
    // kAdmin connects over the socket without a password; every other role must pass
    // scram-sha-256.
    const QString hba = QStringLiteral("local all %1 trust\nlocal all all scram-sha-256\n").arg(kAdmin);
    // The texts travel as the positional arguments $1..$3 and are never spliced into the script,
    // so quotes in them need no escaping; the configuration is appended, the access rules replace
    // the file.
    const QString script = QStringLiteral(
        "printf '%s' \"$1\" >> \"$3/postgresql.conf\" && printf '%s' \"$2\" > \"$3/pg_hba.conf\"");
    if (!run(runningAsRoot() ? QStringLiteral("runuser") : QStringLiteral("sh"),
            runningAsRoot()
                ? QStringList {QStringLiteral("-u"), QString::fromLatin1(kServerAccount),
                      QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                      QStringLiteral("sh"), conf, hba, data}
                : QStringList {QStringLiteral("-c"), script, QStringLiteral("sh"), conf, hba, data}))
        return false;

    // -w with -t 30 waits up to thirty seconds for the server to accept connections; on failure
    // the server log is appended to error_.
    if (!run(bin_ + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), data, QStringLiteral("-l"), dir_->filePath(QStringLiteral("server.log")),
                QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("start")})) {
        QFile log(dir_->filePath(QStringLiteral("server.log")));
        if (log.open(QIODevice::ReadOnly))
            error_ += QStringLiteral("\n") + QString::fromLocal8Bit(log.readAll());
        return false;
    }
    running_ = true;
    // Should this process die without its exit handlers, the server goes with it.
    const QString watch = QStringLiteral("while [ -e /proc/%1 ]; do sleep 1; done; "
                                         "\"%2/pg_ctl\" -D \"%3\" -m immediate stop >/dev/null 2>&1")
                              .arg(getpid())
                              .arg(bin_, data);
    // setsid detaches the watcher into its own session; under root it runs as the account that
    // owns the data folder.
    if (runningAsRoot())
        QProcess::startDetached(QStringLiteral("runuser"),
            {QStringLiteral("-u"), QString::fromLatin1(kServerAccount), QStringLiteral("--"),
                QStringLiteral("setsid"), QStringLiteral("sh"), QStringLiteral("-c"), watch});
    else
        QProcess::startDetached(
            QStringLiteral("setsid"), {QStringLiteral("sh"), QStringLiteral("-c"), watch});

    QString rolePassword = kPassword;
    // Single quotes are doubled to form a valid SQL string literal.
    rolePassword.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (!psql(QStringLiteral("postgres"),
            QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kUser, rolePassword))) {
        // A half-set-up server is stopped so no process stays behind.
        stop();
        return false;
    }
    return true;
}

void PgServer::stop()
{
    if (!running_) return;
    running_ = false;
    const QString why = error_;  // the reason a start failed, not the stop's
    // Fast mode ends open sessions and waits until the server is down.
    run(bin_ + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")), QStringLiteral("-m"),
            QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    error_ = why;
}

QString PgServer::createDatabase()
{
    // The name is the process id plus a per-object counter: process 4321's third call gives
    // ktzrpn_t4321_3.
    const QString name = QStringLiteral("ktzrpn_t%1_%2").arg(getpid()).arg(++databases_);
    if (!psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name))) return QString();
    return name;
}

std::unique_ptr<QProcess> PgServer::holdTableForWriters(
    const QString &database, const QString &table, int writers)
{
    // Double quotes keep the name's case in both the LOCK statement and the regclass cast.
    const QString quoted = QLatin1Char('"') + table + QLatin1Char('"');
    // Writers waiting for the lock the storing takes (the share mode lets creation through).
    const QString waiting =
        QStringLiteral("(select count(*) from pg_locks where relation = '%1'::regclass and not granted "
                       "and mode = 'ShareRowExclusiveLock' and database = (select oid from pg_database "
                       "where datname = current_database()))")
            .arg(quoted);
    // The script polls every 10 ms, at most 6000 times, until at least `writers` lock requests
    // wait ungranted; the final select prints that count, and commit releases the table. The
    // caller keeps this process, whose open transaction holds the lock meanwhile.
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("PGPASSWORD"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(psqlPath(),
        {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), socketDir(),
            QStringLiteral("-p"), QString::number(kPort), QStringLiteral("-U"), kAdmin, QStringLiteral("-d"),
            database});
    // At most a minute; the count it prints then tells the test.
    p->write(QStringLiteral("begin;\nlock table %1 in share mode;\nselect 'held';\n"
                            "do $$ begin for i in 1..6000 loop exit when %2 >= %3; "
                            "perform pg_sleep(0.01); end loop; end $$;\n"
                            "select %2;\ncommit;\n")
                 .arg(quoted, waiting)
                 .arg(writers)
                 .toUtf8());
    // Closing stdin lets psql exit after the final commit, as all statements are already in its
    // input.
    p->closeWriteChannel();
    QByteArray out;
    while (!out.contains("held") && p->waitForReadyRead(10000)) out += p->readAll();
    // Output is awaited in ten-second slices while it keeps arriving; a psql that cannot connect
    // or lock never prints held.
    if (!out.contains("held")) {
        error_ = QStringLiteral("psql did not hold %1: %2").arg(table, QString::fromLocal8Bit(out));
        p->kill();
        p->waitForFinished(2000);
        return nullptr;
    }
    return p;
}

bool PgServer::psql(const QString &database, const QString &sql, QString *output)
{
    // Refuses before start or after stop, when there is no server to reach.
    if (!running_) {
        error_ = QStringLiteral("the server is not running");
        return false;
    }
    // -X skips any startup file, -A with -t prints bare values, and ON_ERROR_STOP turns a failing
    // statement into a non-zero exit, which run reports as false.
    return run(psqlPath(),
        {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), socketDir(),
            QStringLiteral("-p"), QString::number(kPort), QStringLiteral("-U"), kAdmin, QStringLiteral("-d"),
            database, QStringLiteral("-c"), sql},
        output);
}
