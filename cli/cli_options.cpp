#include "cli/cli_options.h"

#include "cli/cli_actions.h"

#include "app/ini_file.h"
#include "common/data_directory.h"
#include "database/database_url.h"
#include "serial/comm_port_types.h"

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

const QStringList kValued = {"--tcp", "--serial", "--baud", "--parity", "--address", "--unit", "--timeout",
    "--tries", "--log", "--data-dir", "--database"};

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

QString takeValue(const QString &name, const QString &value, CliOptions &o)
{
    int v = 0;
    if (name == "--tcp") return takeTcp(value, o);
    if (name == "--serial") {
        o.serialPath = value;
        return value.isEmpty() ? QStringLiteral("empty path in --serial") : QString();
    }
    if (name == "--baud") {
        TBaudRate rate;
        if (!intIn(value, 1, 1000000, &v) || !baudRateFromValue(v, &rate))
            return QStringLiteral("--baud is one of 110 300 600 1200 2400 4800 9600 14400 19200 38400 56000 "
                                  "57600 115200 128000 256000");
        o.baud = v;
        return QString();
    }
    if (name == "--parity") {
        const QString p = value.toLower();
        if (p == "none")
            o.parity = 'N';
        else if (p == "even")
            o.parity = 'E';
        else if (p == "odd")
            o.parity = 'O';
        else
            return QStringLiteral("--parity is none, even or odd");
        return QString();
    }
    if (name == "--address") {
        if (!intIn(value, 0, 247, &o.address)) return QStringLiteral("--address is 0..247");
        o.addressGiven = true;
        return QString();
    }
    if (name == "--unit")
        return intIn(value, 0, 255, &o.unit) ? QString() : QStringLiteral("--unit is 0..255");
    if (name == "--timeout") {
        if (!intIn(value, 1, 600000, &o.timeout)) return QStringLiteral("--timeout is 1..600000 ms");
        o.timeoutGiven = true;
        return QString();
    }
    if (name == "--tries")
        return intIn(value, 1, 10, &o.tries) ? QString() : QStringLiteral("--tries is 1..10");
    if (name == "--log") {
        o.logPath = value;
        return QString();
    }
    if (name == "--database") {
        DatabaseUrl url;
        const QString why = DatabaseUrl::parse(value, url);  // never repeats a password
        o.database = value;
        o.databaseGiven = true;
        return why.isEmpty() ? QString() : QStringLiteral("--database: ") + why;
    }
    o.dataDir = value;  // --data-dir
    o.dataDirGiven = true;
    if (value.isEmpty()) return QStringLiteral("empty folder in --data-dir");
    // A mistyped folder must not quietly become a new, empty database.
    return QFileInfo(value).isDir() ? QString() : QStringLiteral("no directory ") + value;
}
// An option of the action already named, handed to it as a word.
bool ownOption(const QStringList &action, const QString &name)
{
    const CliAction *a = action.isEmpty() ? nullptr : findCliAction(action.first());
    return a && QString::fromLatin1(a->options).split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(name);
}
}  // namespace

QString parseCliArguments(const QStringList &arguments, CliOptions &o)
{
    bool tcp = false, serial = false;
    static const QRegularExpression number(QStringLiteral("^-\\d+$"));
    for (int i = 1; i < arguments.size(); ++i) {
        QString a = arguments[i];
        // Negative register values ("-1") are words of the action, not options.
        // So is "-" (standard output).
        if (!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-") || number.match(a).hasMatch()) {
            o.action << a;
            continue;
        }
        if (a == "--") {
            o.action << arguments.mid(i + 1);
            break;
        }
        QString value;
        bool inlineValue = false;
        const int eq = static_cast<int>(a.indexOf(QLatin1Char('=')));
        if (a.startsWith("--") && eq > 0) {
            value = a.mid(eq + 1);
            a = a.left(eq);
            inlineValue = true;
        }
        if (a == "--json") {
            o.json = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (ownOption(o.action, a)) {
            // The action's own meaning wins (export's --serial is a serial number).
            o.action << a;
            if (inlineValue) o.action << value;
        } else if (kValued.contains(a)) {
            if (!inlineValue) {
                if (i + 1 >= arguments.size()) return a + QStringLiteral(" needs a value");
                value = arguments[++i];
            }
            if (a == "--tcp") tcp = true;
            if (a == "--serial") serial = true;
            const QString why = takeValue(a, value, o);
            if (!why.isEmpty()) return why;
        } else {
            return QStringLiteral("unknown option ") + a;
        }
    }
    if (tcp && serial) return QStringLiteral("give one of --tcp and --serial, not both");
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
