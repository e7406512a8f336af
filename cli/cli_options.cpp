/*
 * Turns the program's arguments into CliOptions: QCommandLineParser learns the global option
 * table, --completion and every action's own options, then each value is checked against its range
 * and the first failure comes back as text, an empty text meaning success. Negative numbers are
 * marked before parsing so that they stay words. The own options given are appended to the
 * action's words, and one the named action does not take is refused. Two helpers find the data
 * folder and the database URL of its settings file.
 */
#include "cli/cli_options.h"

#include "cli/cli_actions.h"

#include "common/data_directory.h"
#include "common/ini_file.h"
#include "database/database_url.h"
#include "serial/comm_port_types.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
bool intIn(const QString &text, int lo, int hi, int *v)
{
    // Bounds are inclusive; text that is not a decimal integer, or lies outside, fails and leaves
    // *v unchanged.
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < lo || n > hi) return false;
    *v = n;
    return true;
}

// Marks a negative number so that the parser keeps it as a word; taken off after parsing.
const QChar kWordMark(0xE000);

QString unmarked(QString s)
{
    return s.startsWith(kWordMark) ? s.mid(1) : s;
}

QString takeTcp(const QString &t, CliOptions &o)
{
    // The last colon splits host from port: "plc:502" gives host "plc" and port 502; without a
    // colon o.port keeps its earlier value.
    const int colon = static_cast<int>(t.lastIndexOf(QLatin1Char(':')));
    o.host = colon < 0 ? t : t.left(colon);
    if (colon >= 0) {
        int v = 0;
        if (!intIn(t.mid(colon + 1), 1, 65535, &v)) return QStringLiteral("bad port in --tcp");
        o.port = static_cast<quint16>(v);
    }
    // Checked after the port, so ":502" is refused for its empty host.
    return o.host.isEmpty() ? QStringLiteral("empty host in --tcp") : QString();
}

QString takeBaud(const QString &value, CliOptions &o)
{
    TBaudRate rate;
    int v = 0;
    // The range check comes first, then baudRateFromValue must accept the number; only the number
    // is kept, with baudGiven recording that it was chosen.
    if (!intIn(value, 1, 1000000, &v) || !baudRateFromValue(v, &rate))
        return QStringLiteral("--baud is one of 110 300 600 1200 2400 4800 9600 14400 19200 38400 56000 "
                              "57600 115200 128000 256000");
    o.baud = v;
    o.baudGiven = true;
    return QString();
}

QString takeParity(const QString &value, CliOptions &o)
{
    // Compared without case: "EVEN" is accepted and stored as 'E'.
    const QString p = value.toLower();
    if (p == QLatin1String("none"))
        o.parity = 'N';
    else if (p == QLatin1String("even"))
        o.parity = 'E';
    else if (p == QLatin1String("odd"))
        o.parity = 'O';
    else
        return QStringLiteral("--parity is none, even or odd");
    return QString();
}

}  // namespace

const std::vector<CliGlobalOption> &cliGlobalOptions()
{
    // A row gives the long name, a short letter or 0, whether a value follows, and the completion
    // hint; the parser and the bash completion read them, while cliUsage's option text is written
    // by hand.
    static const std::vector<CliGlobalOption> options = {
        {"tcp", 0, true, ""},
        {"serial", 0, true, "FILE"},
        {"baud", 0, true,
            "110|300|600|1200|2400|4800|9600|14400|19200|38400|56000|57600|115200|128000|256000"},
        {"parity", 0, true, "none|even|odd"},
        {"address", 0, true, ""},
        {"unit", 0, true, ""},
        {"timeout", 0, true, ""},
        {"tries", 0, true, ""},
        {"log", 0, true, "FILE"},
        {"data-dir", 0, true, "DIR"},
        {"database", 0, true, ""},
        {"json", 0, false, ""},
        {"help", 'h', false, ""},
        {"version", 'V', false, ""},
        {"quiet", 'q', false, ""},
        {"verbose", 'v', false, ""},
    };
    return options;
}

QString parseCliArguments(const QStringList &arguments, CliOptions &o)
{
    static const QRegularExpression negative(QStringLiteral("^-\\d+$"));
    QStringList args;
    bool words = false;
    for (const QString &a : arguments) {
        // After "--" a later --json stays a word; the marking of negative numbers still applies
        // there.
        if (a == QLatin1String("--")) words = true;
        // --json counts wherever it stands, so that even bad arguments are reported in JSON.
        if (!words && a == QLatin1String("--json")) o.json = true;
        // The first argument, the program name, is never marked. "write 10 -5" reaches the parser
        // as write, 10 and the marked -5, which compacted short-option mode would otherwise read
        // as the unknown short option 5.
        args << (!args.isEmpty() && negative.match(a).hasMatch() ? kWordMark + a : a);
    }

    QCommandLineParser p;
    // "-qv" reads as -q and -v, which the check below then refuses together.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    for (const CliGlobalOption &g : cliGlobalOptions()) {
        QStringList names {QLatin1String(g.name)};
        if (g.shortName) names.prepend(QString(QLatin1Char(g.shortName)));
        // The value name "V" only marks the option as taking a value; descriptions stay empty
        // because the help pages are built elsewhere.
        p.addOption(QCommandLineOption(names, QString(), g.valued ? QStringLiteral("V") : QString()));
    }
    // Registered here only, so --completion appears neither in the global table nor in the
    // completion script.
    p.addOption(QCommandLineOption(QStringLiteral("completion")));
    // Every action's own options are known to the parser; an action given one it does not
    // take is told below.
    QStringList own;
    for (const CliAction &a : cliActions())
        for (const CliOwnOption &opt : ownOptionsOf(a)) {
            // Several actions share names such as serial-number or progress; each name is
            // registered once.
            if (own.contains(opt.name)) continue;
            own << opt.name;
            p.addOption(opt.valued ? QCommandLineOption(opt.name, QString(), QStringLiteral("V"))
                                   : QCommandLineOption(opt.name));
        }
    // Unknown options and missing values end here with the parser's own message.
    if (!p.parse(args)) return p.errorText();

    auto set = [&p](const char *name) { return p.isSet(QLatin1String(name)); };
    o.help = set("help");
    o.version = set("version");
    o.completion = set("completion");
    if (set("quiet") && set("verbose")) return QStringLiteral("give one of -q and -v, not both");
    if (set("quiet")) o.verbosity = CliOutput::Verbosity::Quiet;
    if (set("verbose")) o.verbosity = CliOutput::Verbosity::Verbose;
    if (set("tcp") && set("serial")) return QStringLiteral("give one of --tcp and --serial, not both");
    QString why;
    // Values are unmarked before use, so "--address -1" is checked as -1 and refused by the range.
    auto value = [&p](const char *name) { return unmarked(p.value(QLatin1String(name))); };
    if (set("tcp") && !(why = takeTcp(value("tcp"), o)).isEmpty()) return why;
    if (set("serial")) {
        o.serialPath = value("serial");
        if (o.serialPath.isEmpty()) return QStringLiteral("empty path in --serial");
    }
    if (set("baud") && !(why = takeBaud(value("baud"), o)).isEmpty()) return why;
    if (set("parity") && !(why = takeParity(value("parity"), o)).isEmpty()) return why;
    if (set("address")) {
        // 0 is allowed; the help names it the broadcast address, for writes only.
        if (!intIn(value("address"), 0, 247, &o.address)) return QStringLiteral("--address is 0..247");
        o.addressGiven = true;
    }
    if (set("unit") && !intIn(value("unit"), 0, 255, &o.unit)) return QStringLiteral("--unit is 0..255");
    if (set("timeout")) {
        if (!intIn(value("timeout"), 1, 600000, &o.timeout))
            return QStringLiteral("--timeout is 1..600000 ms");
        o.timeoutGiven = true;
    }
    if (set("tries") && !intIn(value("tries"), 1, 10, &o.tries)) return QStringLiteral("--tries is 1..10");
    if (set("log")) o.logPath = value("log");
    if (set("data-dir")) {
        o.dataDir = value("data-dir");
        o.dataDirGiven = true;
        if (o.dataDir.isEmpty()) return QStringLiteral("empty folder in --data-dir");
        // A mistyped folder must not quietly become a new, empty database.
        if (!QFileInfo(o.dataDir).isDir()) return QStringLiteral("no directory ") + o.dataDir;
    }
    if (set("database")) {
        o.database = value("database");
        o.databaseGiven = true;
        DatabaseUrl url;
        // Only the error text matters here: the parsed url is dropped and o.database keeps the
        // text as given.
        if (!(why = DatabaseUrl::parse(o.database, url)).isEmpty())  // never repeats a password
            return QStringLiteral("--database: ") + why;
    }

    // The first positional word is the action name, the rest its words, all unmarked.
    for (const QString &w : p.positionalArguments()) o.action << unmarked(w);
    const CliAction *action = o.action.isEmpty() ? nullptr : findCliAction(o.action.first());
    QStringList accepted;
    if (action)
        for (const CliOwnOption &opt : ownOptionsOf(*action)) {
            accepted << opt.name;
            if (!p.isSet(opt.name)) continue;
            // Given own options follow the positional words in the row's order, as "--name" then
            // its value: "download events --batch 100" gives the words download, events, --batch,
            // 100.
            o.action << QStringLiteral("--") + opt.name;
            if (opt.valued) o.action << unmarked(p.value(opt.name));
        }
    // Any own option that was given but is not in this action's list is refused; with no action,
    // or a name not in the table, every own option given is refused.
    for (const QString &name : own)
        if (p.isSet(name) && !accepted.contains(name))
            return action ? QStringLiteral("%1 does not take --%2").arg(QLatin1String(action->name), name)
                          : QStringLiteral("--%1 belongs to an action").arg(name);
    // An unknown action name without own options still returns success here.
    return QString();
}

QString settingsDatabaseUrl(const QString &dataDir)
{
    IniFile ini;
    // A missing or unreadable ORB_KTZRPN.ini gives an empty URL, as does an absent key; the value
    // read is trimmed.
    if (!ini.load(QDir(dataDir).filePath(QStringLiteral("ORB_KTZRPN.ini")))) return QString();
    return ini.readString(QStringLiteral("Database"), QStringLiteral("Url"), QString()).trimmed();
}

QString cliDataDirectory()
{
    // Passes the environment variable, settings-file and folder names to dataDirectory; cliUsage
    // describes the result as $ORB_KTZRPN_HOME, else $XDG_DATA_HOME/ORB_KTZRPN.
    return dataDirectory(
        {"ORB_KTZRPN_HOME", QStringLiteral("ORB_KTZRPN.ini"), QStringLiteral("ORB_KTZRPN")}, true);
}
