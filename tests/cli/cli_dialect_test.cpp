// One dialect for the three command-line programs, ktzrpn-cli, burnix-cli and ktzrpn-sim:
// --help and each action's own page (ACTION --help), -V, --json wherever it stands, a usage
// error as one line on standard error (and one JSON object with --json), -q with -v refused,
// failures of the same cause spelled alike, and a bash completion made from each program's own
// table that completes every action and its words.
#include "cli/cli_actions.h"
#include "programmer/burnix_cli_actions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// status stays -1 when the program does not start, does not finish within the time limit, or ends
// by a signal. In the first two cases out and err stay empty.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

struct Program {
    QString name;  // as it names itself in its messages
    QString path;
    QStringList actions;  // empty: a program without actions
};

// Action names come from each program's own table, so a new action is tested without changing this
// code. The tests below depend on the order: [0] is ktzrpn-cli, [1] is burnix-cli and [2] is
// ktzrpn-sim.
QList<Program> programs()
{
    QStringList cli, burnix;
    for (const CliAction &a : cliActions()) cli << QLatin1String(a.name);
    for (const BurnixCliAction &a : burnixCliActions()) burnix << QLatin1String(a.name);
    return {{"ktzrpn-cli", KTZRPN_CLI_PATH, cli}, {"burnix-cli", BURNIX_CLI_SIM, burnix},
        {"ktzrpn-sim", KTZRPN_SIM_PATH, {}}};
}

class CliDialect : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    ProgramRun run(const QString &program, const QStringList &args, const QByteArray &input = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A headless run: no session's runtime folder, and nothing of the user's own.
        env.remove("XDG_RUNTIME_DIR");
        // The home and temporary-folder variables all point into the test's folder, so any files
        // the programs write land there.
        env.insert("TMPDIR", dir.path());
        env.insert("ORB_KTZRPN_HOME", dir.path());
        env.insert("BURNIX_HOME", dir.path());
        env.insert("BURNIX_SIM_DIR", dir.path());
        env.insert("BURNIX_SIM_PRODUCTS", "");
        p.setProcessEnvironment(env);
        p.start(program, args);
        ProgramRun r;
        if (!p.waitForStarted(5000)) return r;
        // Standard input is closed after the input is written, so a program that reads to end of
        // input does not wait forever.
        p.write(input);
        p.closeWriteChannel();
        // The program gets 5 s to start and 30 s to finish. After that it is killed and reaped,
        // and -1 is returned.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        // A crash counts as -1, because the exit code means nothing after a signal.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // The one JSON object of standard output.
    static QJsonObject onlyObject(const ProgramRun &r, const std::string &what)
    {
        // Empty lines are dropped, so a trailing newline does not count. With no line, value(0) is
        // empty, which parses to a non-object and fails the check.
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), 1) << what << ": " << r.out.toStdString();
        const QJsonDocument doc = QJsonDocument::fromJson(lines.value(0).toUtf8());
        EXPECT_TRUE(doc.isObject()) << what << ": " << r.out.toStdString();
        return doc.object();
    }

    // A usage error: status 2, one line "NAME: REASON (see --help)" on standard error, and with
    // --json one failure object of kind usage.
    void expectUsageError(const Program &p, const QStringList &args)
    {
        const std::string what = (p.name + QLatin1Char(' ') + args.join(QLatin1Char(' '))).toStdString();
        const ProgramRun r = run(p.path, args);
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(p.name + QStringLiteral(": "))) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(QStringLiteral(" (see --help)\n"))) << what << ": " << r.err.toStdString();
        // Without --json, standard output must stay empty. With it, there must be exactly one
        // failure object.
        if (!args.contains(QStringLiteral("--json"))) {
            EXPECT_TRUE(r.out.isEmpty()) << what << ": " << r.out.toStdString();
            return;
        }
        const QJsonObject o = onlyObject(r, what);
        EXPECT_EQ(o.value("ok"), QJsonValue(false)) << what;
        EXPECT_EQ(o.value("error").toString(), "usage") << what;
        EXPECT_FALSE(o.value("message").toString().isEmpty()) << what;
    }

    // What the program's completion offers for the words (the last is the one completed).
    QStringList complete(const Program &p, const QStringList &words)
    {
        // The script printed by --completion is loaded into bash. The code then sets COMP_WORDS
        // and COMP_CWORD as bash does on Tab and calls the function named _ plus the program name
        // with dashes turned to underscores, for example _ktzrpn_cli. The replies come back one
        // per line.
        const ProgramRun script = run(p.path, {"--completion"});
        EXPECT_EQ(script.status, 0) << p.name.toStdString();
        const QString function =
            QStringLiteral("_") + QString(p.name).replace(QLatin1Char('-'), QLatin1Char('_'));
        QString line = QStringLiteral("COMP_WORDS=(") + p.name;
        // Each word is single-quoted so that an empty word still counts as a word. A word must not
        // contain a single quote.
        for (const QString &w : words) line += QStringLiteral(" '") + w + QLatin1Char('\'');
        // COMP_CWORD equals the number of words because index 0 is the program's name. For
        // {"config", ""} it is 2, which is the empty word being completed.
        line += QStringLiteral(")\nCOMP_CWORD=%1\n%2\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n")
                    .arg(words.size())
                    .arg(function);
        const ProgramRun r =
            run(QStringLiteral("bash"), {"--norc", "--noprofile"}, (script.out + line).toUtf8());
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        // Any output on standard error, such as a syntax error in the script, fails the test.
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
};

TEST_F(CliDialect, HelpVersionAndUsageErrorsAlike)
{
    // The version is three dot-separated numbers, for example 1.4.0.
    static const QRegularExpression version(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
    for (const Program &p : programs()) {
        const std::string name = p.name.toStdString();
        const ProgramRun help = run(p.path, {"--help"});
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: ") + p.name + QLatin1Char(' '))) << name;
        for (const char *option : {"--json", "-q, --quiet", "-v, --verbose", "-V, --version"})
            EXPECT_TRUE(help.out.contains(QLatin1String(option))) << name << " --help names " << option;
        EXPECT_TRUE(help.err.isEmpty()) << name << ": " << help.err.toStdString();

        // -V, alone or among other words; the project's version, also as JSON.
        for (const QStringList &args : {QStringList {"-V"}, QStringList {"--version"}}) {
            const ProgramRun v = run(p.path, args);
            EXPECT_EQ(v.status, 0) << name;
            EXPECT_TRUE(v.out.startsWith(p.name + QLatin1Char(' '))) << name << ": " << v.out.toStdString();
            // What follows the name and a space, once trimmed of its newline, must be the version
            // alone.
            EXPECT_TRUE(version.match(v.out.mid(p.name.size() + 1).trimmed()).hasMatch())
                << v.out.toStdString();
            EXPECT_TRUE(v.err.isEmpty()) << name << ": " << v.err.toStdString();
        }
        const ProgramRun v = run(p.path, {"-V", "--json"});
        const QJsonObject o = onlyObject(v, name + " -V --json");
        EXPECT_EQ(o.value("ok"), QJsonValue(true)) << name;
        EXPECT_TRUE(version.match(o.value("version").toString()).hasMatch()) << v.out.toStdString();
        // All three programs must report the same project version, KTZRPN_VERSION.
        EXPECT_EQ(o.value("version").toString(), QStringLiteral(KTZRPN_VERSION)) << name;

        // Usage errors: an unknown option, -q with -v, --json before or after.
        expectUsageError(p, {"--no-such-option"});
        expectUsageError(p, {"--json", "--no-such-option"});
        expectUsageError(p, {"--no-such-option", "--json"});
        expectUsageError(p, {"-q", "-v", "--json"});
        // An unknown action is a usage error even with --help, which otherwise exits 0. This
        // applies only to programs that have actions.
        if (!p.actions.isEmpty()) {
            expectUsageError(p, {"no-such-action", "--json"});
            expectUsageError(p, {"no-such-action", "--help"});
        }
    }
}

TEST_F(CliDialect, EveryActionHasItsOwnHelpAndRefusesBogusWords)
{
    for (const Program &p : programs()) {
        const ProgramRun whole = run(p.path, {"--help"});
        for (const QString &action : p.actions) {
            const std::string what = (p.name + QLatin1Char(' ') + action).toStdString();
            // Both forms, ACTION --help and -h ACTION, must print the action's own page.
            for (const QStringList &args : {QStringList {action, "--help"}, QStringList {"-h", action}}) {
                const ProgramRun h = run(p.path, args);
                EXPECT_EQ(h.status, 0) << what;
                EXPECT_TRUE(h.out.startsWith(QStringLiteral("usage: %1 [OPTIONS] %2").arg(p.name, action)))
                    << what << ": " << h.out.toStdString();
                // Its own page, not the whole one again: no other action's line.
                EXPECT_LT(h.out.size(), whole.out.size()) << what;
                for (const QString &other : p.actions) {
                    if (other == action) continue;
                    // The trailing space stops a match on an action whose name merely begins
                    // another's.
                    EXPECT_FALSE(h.out.contains(QStringLiteral("[OPTIONS] ") + other + QLatin1Char(' ')))
                        << what;
                }
            }
            // -V placed after an action still prints the version and exits 0.
            const ProgramRun v = run(p.path, {action, "-V"});
            EXPECT_EQ(v.status, 0) << what;
            EXPECT_TRUE(v.out.startsWith(p.name + QLatin1Char(' '))) << what;
            expectUsageError(p, {action, "bogus", "words", "more", "--json"});
        }
    }
}

TEST_F(CliDialect, AMissingInputFileIsTheSameFailureInAllThree)
{
    const QString missing = dir.filePath("missing");
    const struct {
        QString program;
        QString name;
        QStringList args;
    } cases[] = {
        {KTZRPN_CLI_PATH, "ktzrpn-cli", {"import-event-codes", missing, "--json"}},
        {BURNIX_CLI_SIM, "burnix-cli", {"flash", missing, "--json"}},
        {KTZRPN_SIM_PATH, "ktzrpn-sim", {"--scenario", missing, "--json"}},
    };
    for (const auto &c : cases) {
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        // The same cause must fail alike in all three programs: status 2, error kind "file", and
        // one line on standard error that begins with the program's name.
        const ProgramRun r = run(c.program, c.args);
        EXPECT_EQ(r.status, 2) << what;
        const QJsonObject o = onlyObject(r, what);
        EXPECT_EQ(o.value("ok"), QJsonValue(false)) << what;
        EXPECT_EQ(o.value("error").toString(), "file") << what;
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.name + QStringLiteral(": "))) << r.err.toStdString();
    }
}

TEST_F(CliDialect, AHeadlessRunHasNoWarningOfTheRuntimeFolder)
{
    // The programmer's lock is taken without a session's runtime folder.
    const ProgramRun r = run(BURNIX_CLI_SIM, {"settings", "read", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(onlyObject(r, "settings read").value("error").toString(), "no-device");
    EXPECT_FALSE(r.err.contains("XDG_RUNTIME_DIR")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("QStandardPaths")) << r.err.toStdString();
}

TEST_F(CliDialect, TheCompletionKnowsEveryActionAndItsWords)
{
    for (const Program &p : programs()) {
        // An empty word lists what can begin a command line, and that must include every action.
        const QStringList actions = complete(p, {""});
        for (const QString &action : p.actions) EXPECT_TRUE(actions.contains(action)) << action.toStdString();
        const QStringList options = complete(p, {"-"});
        for (const char *option : {"--json", "-q", "-v", "-V", "--help"})
            EXPECT_TRUE(options.contains(QLatin1String(option))) << p.name.toStdString() << " " << option;
    }
    const Program cli = programs()[0];
    const struct {
        QStringList words;
        QStringList offered;
    } cases[] = {
        {{"config", ""}, {"read", "write", "save", "load"}},
        {{"--tcp", "127.0.0.1:1502", "config", "l"}, {"load"}},
        {{"db", ""}, {"copy"}},
        {{"db", "copy", "--"}, {"--from", "--to", "--progress"}},
        {{"cmd", "CmdReadDeviceI"}, {"CmdReadDeviceIdentity"}},
        {{"oscillograms", "export", "--"}, {"--serial-number", "--format", "--station"}},
        {{"oscillograms", "--format", ""}, {"comtrade", "csv"}},
        {{"export", "--format", ""}, {"csv", "txt", "jsonl"}},
        {{"--parity", ""}, {"none", "even", "odd"}},
    };
    // For ktzrpn-cli the offers need only contain the listed words; other offers are allowed.
    for (const auto &c : cases) {
        const QStringList offered = complete(cli, c.words);
        for (const QString &w : c.offered)
            EXPECT_TRUE(offered.contains(w)) << c.words.join(' ').toStdString() << ": " << w.toStdString();
    }
    const Program burnix = programs()[1];
    // Here the offers are compared exactly. For ktzrpn-sim, "e" after --parity must narrow the
    // offers to "even" alone.
    EXPECT_EQ(complete(burnix, {"settings", ""}), (QStringList {"read", "write"}));
    EXPECT_TRUE(complete(burnix, {"flash", "--"}).contains("--progress"));
    EXPECT_EQ(complete(programs()[2], {"--parity", "e"}), QStringList {"even"});
}

}  // namespace
