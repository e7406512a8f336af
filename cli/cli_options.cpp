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
    const int colon = static_cast<int>(t.lastIndexOf(QLatin1Char(':')));
    o.host = colon < 0 ? t : t.left(colon);
    if (colon >= 0) {
        int v = 0;
        if (!intIn(t.mid(colon + 1), 1, 65535, &v)) return QStringLiteral("bad port in --tcp");
        o.port = static_cast<quint16>(v);
    }
    return o.host.isEmpty() ? QStringLiteral("empty host in --tcp") : QString();
}

QString takeBaud(const QString &value, CliOptions &o)
{
    TBaudRate rate;
    int v = 0;
    if (!intIn(value, 1, 1000000, &v) || !baudRateFromValue(v, &rate))
        return QStringLiteral("--baud is one of 110 300 600 1200 2400 4800 9600 14400 19200 38400 56000 "
                              "57600 115200 128000 256000");
    o.baud = v;
    o.baudGiven = true;
    return QString();
}

QString takeParity(const QString &value, CliOptions &o)
{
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

// The options the actions of the table take as their own ("--batch=" takes a value).
struct OwnOption {
    QString name;
    bool valued;
};

QList<OwnOption> ownOptionsOf(const CliAction &a)
{
    QList<OwnOption> list;
    for (const QString &w : QString::fromLatin1(a.options).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool valued = w.endsWith(QLatin1Char('='));
        list.append({w.mid(2, w.size() - 2 - (valued ? 1 : 0)), valued});
    }
    return list;
}
}  // namespace

QString parseCliArguments(const QStringList &arguments, CliOptions &o)
{
    static const QRegularExpression negative(QStringLiteral("^-\\d+$"));
    QStringList args;
    bool words = false;
    for (const QString &a : arguments) {
        if (a == QLatin1String("--")) words = true;
        // --json counts wherever it stands, so that even bad arguments are reported in JSON.
        if (!words && a == QLatin1String("--json")) o.json = true;
        args << (!args.isEmpty() && negative.match(a).hasMatch() ? kWordMark + a : a);
    }

    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption tcp(QStringLiteral("tcp"), QString(), QStringLiteral("HOST"));
    const QCommandLineOption serial(QStringLiteral("serial"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption baud(QStringLiteral("baud"), QString(), QStringLiteral("N"));
    const QCommandLineOption parity(QStringLiteral("parity"), QString(), QStringLiteral("P"));
    const QCommandLineOption address(QStringLiteral("address"), QString(), QStringLiteral("N"));
    const QCommandLineOption unit(QStringLiteral("unit"), QString(), QStringLiteral("N"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QString(), QStringLiteral("MS"));
    const QCommandLineOption tries(QStringLiteral("tries"), QString(), QStringLiteral("N"));
    const QCommandLineOption log(QStringLiteral("log"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption database(QStringLiteral("database"), QString(), QStringLiteral("URL"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList {QStringLiteral("V"), QStringLiteral("version")});
    const QCommandLineOption quiet(QStringList {QStringLiteral("q"), QStringLiteral("quiet")});
    const QCommandLineOption verbose(QStringList {QStringLiteral("v"), QStringLiteral("verbose")});
    p.addOptions({tcp, serial, baud, parity, address, unit, timeout, tries, log, dataDir, database, json,
        help, version, quiet, verbose});
    // Every action's own options are known to the parser; an action given one it does not
    // take is told below.
    QStringList own;
    for (const CliAction &a : cliActions())
        for (const OwnOption &opt : ownOptionsOf(a)) {
            if (own.contains(opt.name)) continue;
            own << opt.name;
            p.addOption(opt.valued ? QCommandLineOption(opt.name, QString(), QStringLiteral("V"))
                                   : QCommandLineOption(opt.name));
        }
    if (!p.parse(args)) return p.errorText();

    o.help = p.isSet(help);
    o.version = p.isSet(version);
    if (p.isSet(quiet) && p.isSet(verbose)) return QStringLiteral("give one of -q and -v, not both");
    if (p.isSet(quiet)) o.verbosity = CliOutput::Verbosity::Quiet;
    if (p.isSet(verbose)) o.verbosity = CliOutput::Verbosity::Verbose;
    if (p.isSet(tcp) && p.isSet(serial)) return QStringLiteral("give one of --tcp and --serial, not both");
    QString why;
    auto value = [&p](const QCommandLineOption &opt) { return unmarked(p.value(opt)); };
    if (p.isSet(tcp) && !(why = takeTcp(value(tcp), o)).isEmpty()) return why;
    if (p.isSet(serial)) {
        o.serialPath = value(serial);
        if (o.serialPath.isEmpty()) return QStringLiteral("empty path in --serial");
    }
    if (p.isSet(baud) && !(why = takeBaud(value(baud), o)).isEmpty()) return why;
    if (p.isSet(parity) && !(why = takeParity(value(parity), o)).isEmpty()) return why;
    if (p.isSet(address)) {
        if (!intIn(value(address), 0, 247, &o.address)) return QStringLiteral("--address is 0..247");
        o.addressGiven = true;
    }
    if (p.isSet(unit) && !intIn(value(unit), 0, 255, &o.unit)) return QStringLiteral("--unit is 0..255");
    if (p.isSet(timeout)) {
        if (!intIn(value(timeout), 1, 600000, &o.timeout)) return QStringLiteral("--timeout is 1..600000 ms");
        o.timeoutGiven = true;
    }
    if (p.isSet(tries) && !intIn(value(tries), 1, 10, &o.tries)) return QStringLiteral("--tries is 1..10");
    if (p.isSet(log)) o.logPath = value(log);
    if (p.isSet(dataDir)) {
        o.dataDir = value(dataDir);
        o.dataDirGiven = true;
        if (o.dataDir.isEmpty()) return QStringLiteral("empty folder in --data-dir");
        // A mistyped folder must not quietly become a new, empty database.
        if (!QFileInfo(o.dataDir).isDir()) return QStringLiteral("no directory ") + o.dataDir;
    }
    if (p.isSet(database)) {
        o.database = value(database);
        o.databaseGiven = true;
        DatabaseUrl url;
        if (!(why = DatabaseUrl::parse(o.database, url)).isEmpty())  // never repeats a password
            return QStringLiteral("--database: ") + why;
    }

    for (const QString &w : p.positionalArguments()) o.action << unmarked(w);
    const CliAction *action = o.action.isEmpty() ? nullptr : findCliAction(o.action.first());
    QStringList accepted;
    if (action)
        for (const OwnOption &opt : ownOptionsOf(*action)) {
            accepted << opt.name;
            if (!p.isSet(opt.name)) continue;
            o.action << QStringLiteral("--") + opt.name;
            if (opt.valued) o.action << unmarked(p.value(opt.name));
        }
    for (const QString &name : own)
        if (p.isSet(name) && !accepted.contains(name))
            return action ? QStringLiteral("%1 does not take --%2").arg(QLatin1String(action->name), name)
                          : QStringLiteral("--%1 belongs to an action").arg(name);
    return QString();
}

QString settingsDatabaseUrl(const QString &dataDir)
{
    IniFile ini;
    if (!ini.load(QDir(dataDir).filePath(QStringLiteral("ORB_KTZRPN.ini")))) return QString();
    return ini.readString(QStringLiteral("Database"), QStringLiteral("Url"), QString()).trimmed();
}

QString cliDataDirectory()
{
    return dataDirectory(
        {"ORB_KTZRPN_HOME", QStringLiteral("ORB_KTZRPN.ini"), QStringLiteral("ORB_KTZRPN")}, true);
}
