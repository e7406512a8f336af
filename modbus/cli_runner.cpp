/*
 * Runs one request of the command-line tool. parse checks the link options and splits off the
 * action. RunCli works out the request before any link opens: a command-table row for cmd, or a
 * manual function 3 or 16 request for read and write. It then opens a serial port through the
 * hooks or a TCP socket, sends the request and prints registers one per line, or a decoded JSON
 * object with --json. The config action goes whole to its hook once the link is open.
 */
#include "modbus/cli_runner.h"

#include "common/byte_order.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/request_engine.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cstdio>
#include <memory>

CliHooks &cliHooks()
{
    // One instance is shared by the whole program. main fills its hooks before calling RunCli, and
    // a hook left empty turns that feature off.
    static CliHooks hooks;
    return hooks;
}

namespace {
const char *kUsage =
    "usage: ktzrpn-cli (--tcp HOST[:PORT] | --serial PATH [--baud N] [--parity none|even|odd])\n"
    "                  [--address N] [--unit N] [--timeout MS] [--tries N] [--log FILE] [--json] ACTION\n"
    "  cmd TYPE [V1 ...]         one command of the command table, by number (400) or identifier\n"
    "                            (write commands take their register values)\n"
    "  read START COUNT          register-group read, function 3\n"
    "  write START V1 [V2 ...]   register-group write, function 16\n"
    "  config read [--json] | config write FILE.json   the configuration, checked by reading back\n";

// Errors and the exchange log go to stderr in the local encoding; results go to stdout in UTF-8,
// so scripts read stdout alone.
void err(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
}

// Exit code 2 marks bad arguments, apart from link or device failures, which return 1.
int usage(const QString &why)
{
    err(QStringLiteral("ktzrpn-cli: ") + why);
    std::fputs(kUsage, stderr);
    return 2;
}

// Writes *v even when the text is out of range: "70000" checked against 1..65535 stores 70000 and
// returns false. Text that is not an integer stores 0.
bool intIn(const QString &text, int lo, int hi, int *v)
{
    bool ok = false;
    *v = text.toInt(&ok);
    return ok && *v >= lo && *v <= hi;
}

// Defaults used when an option is absent: TCP port 512, 115200 baud, no parity, address and unit
// 1, a 2000 ms timeout and 3 tries.
struct Options {
    QString host;
    quint16 port = 512;
    QString serialPath;
    int baud = 115200;
    char parity = 'N';
    int address = 1;
    int unit = 1;
    int timeout = 2000;
    int tries = 3;
    QString logPath;
    bool json = false;
    QStringList action;
};

// Fills `o` or returns the reason the arguments are bad.
QString parse(const QStringList &arguments, Options &o)
{
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Everything after the first positional word stays positional, so an action's own words, such
    // as config read --json, reach the action.
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption tcp("tcp", "", "HOST[:PORT]"), serial("serial", "", "PATH"),
        baud("baud", "", "N"), parity("parity", "", "P"), address("address", "", "N"), unit("unit", "", "N"),
        timeout("timeout", "", "MS"), tries("tries", "", "N"), log("log", "", "FILE"), json("json"),
        help(QStringList {"h", "help"});
    p.addOptions({tcp, serial, baud, parity, address, unit, timeout, tries, log, json, help});
    // Negative register values ("-1") are values, not options.
    QStringList args = arguments;
    // The loop starts at 1 to skip the program name. The \x01 prefix is removed again when the
    // action is collected, so write 10 -1 keeps -1 as a value.
    for (int i = 1; i < args.size(); ++i)
        if (QRegularExpression(QStringLiteral("^-\\d+$")).match(args[i]).hasMatch())
            args[i] = QStringLiteral("\x01") + args[i];
    if (!p.parse(args)) return p.errorText();
    // Returned as a marker that RunCli turns into the usage text on stdout with exit code 0.
    if (p.isSet(help)) return QStringLiteral("help");
    if (p.isSet(tcp) == p.isSet(serial)) return QStringLiteral("give exactly one of --tcp and --serial");
    int v = 0;
    if (p.isSet(tcp)) {
        const QString t = p.value(tcp);
        // The last colon splits host from port: "plc:600" gives host plc and port 600. Without a
        // colon the port stays 512.
        const int colon = static_cast<int>(t.lastIndexOf(QLatin1Char(':')));
        o.host = colon < 0 ? t : t.left(colon);
        if (colon >= 0) {
            if (!intIn(t.mid(colon + 1), 1, 65535, &v)) return QStringLiteral("bad port in --tcp");
            o.port = static_cast<quint16>(v);
        }
        if (o.host.isEmpty()) return QStringLiteral("empty host in --tcp");
    } else {
        o.serialPath = p.value(serial);
    }
    // A bad value still lands in the option, but the returned error stops the run.
    if (p.isSet(baud) && !intIn(p.value(baud), 50, 4000000, &o.baud)) return QStringLiteral("bad --baud");
    if (p.isSet(parity)) {
        const QString par = p.value(parity).toLower();
        if (par == "none")
            o.parity = 'N';
        else if (par == "even")
            o.parity = 'E';
        else if (par == "odd")
            o.parity = 'O';
        else
            return QStringLiteral("--parity is none, even or odd");
    }
    if (p.isSet(address) && !intIn(p.value(address), 0, 247, &o.address))
        return QStringLiteral("--address is 0..247");
    if (p.isSet(unit) && !intIn(p.value(unit), 0, 255, &o.unit)) return QStringLiteral("--unit is 0..255");
    if (p.isSet(timeout) && !intIn(p.value(timeout), 1, 600000, &o.timeout))
        return QStringLiteral("--timeout is 1..600000 ms");
    if (p.isSet(tries) && !intIn(p.value(tries), 1, 100, &o.tries))
        return QStringLiteral("--tries is 1..100");
    // The path is empty when --log is absent, and RunCli then opens no log file.
    o.logPath = p.value(log);
    o.json = p.isSet(json);
    // Removes the \x01 prefix added above from every action word.
    for (QString a : p.positionalArguments()) o.action << a.remove(QChar(1));
    if (o.action.isEmpty()) return QStringLiteral("no action");
    return QString();
}

void printRegisters(const RequestEngine &engine, bool tcp, int start, int count)
{
    // Register data start at an offset that depends on the transport. Each register is two
    // big-endian bytes, so register k sits at offset 2k: start 100 with count 2 prints "100: …"
    // and "101: …".
    const auto *r = reinterpret_cast<const uint8_t *>(engine.ReplyBuffer.constData()) +
        (tcp ? TcpDataOffset : RtuDataOffset);
    for (int k = 0; k < count; ++k)
        out(QString::number(start + k) + QStringLiteral(": ") + QString::number(GetWordBE(r + 2 * k)));
}
}  // namespace

int RunCli(const QStringList &arguments)
{
    Options o;
    const QString why = parse(arguments, o);
    if (why == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!why.isEmpty()) return usage(why);

    // Work out the request before touching any link.
    const QString verb = o.action.first();
    const CommandRow *row = nullptr;
    std::optional<ManualCommand> manual;
    QByteArray writeData;
    if (verb == QLatin1String("cmd")) {
        if (o.action.size() < 2) return usage(QStringLiteral("cmd needs a command type"));
        bool numeric = false;
        const int type = o.action[1].toInt(&numeric);
        // A number such as 400 looks the row up by type; anything else looks it up by identifier.
        row = numeric ? FindCommandRow(type) : FindCommandRowByIdentifier(o.action[1]);
        if (!row) return usage(QStringLiteral("unknown command type ") + o.action[1]);
        // Rows without a start register are refused here and left to the read or write actions.
        if (row->startRegister < 0)
            return usage(
                QStringLiteral("use the read or write action for ") + QLatin1String(row->identifier));
        const QStringList values = o.action.mid(2);
        if (row->kind == KindRead && !values.isEmpty())
            return usage(QStringLiteral("a read command takes no values"));
        if (row->kind == KindWrite) {
            if (values.size() != row->registers)
                return usage(QStringLiteral("%1 takes %2 register values")
                                 .arg(QLatin1String(row->identifier))
                                 .arg(row->registers));
            for (const QString &s : values) {
                int v = 0;
                // Values from -32768 to 65535 are taken. A negative value is written as its 16-bit
                // two's complement, so -1 becomes 0xFFFF.
                if (!intIn(s, -32768, 65535, &v)) return usage(QStringLiteral("bad register value ") + s);
                uint8_t w[2];
                PutWordBE(static_cast<uint16_t>(v), w);
                writeData.append(reinterpret_cast<const char *>(w), 2);
            }
        }
    } else if (verb == QLatin1String("read")) {
        if (o.action.size() != 3) return usage(QStringLiteral("read takes START COUNT"));
        // read goes out as function 3 to the --unit unit; ParseManualCommand gives nothing when
        // START or COUNT is out of range.
        manual = ParseManualCommand(QString::number(o.unit), "3", o.action[1], o.action[2], QString());
        if (!manual) return usage(QStringLiteral("read: START is 0..65535 and COUNT 1..125"));
    } else if (verb == QLatin1String("write")) {
        if (o.action.size() < 3) return usage(QStringLiteral("write takes START V1 [V2 ...]"));
        const QStringList values = o.action.mid(2);
        // Values go as a ';'-separated list with a closing ';', together with their count: "1;2;"
        // for the values 1 and 2.
        manual = ParseManualCommand(QString::number(o.unit), "16", o.action[1],
            QString::number(values.size()), values.join(';') + ';');
        if (!manual) return usage(QStringLiteral("write: START is 0..65535, 1..123 integer values"));
    } else if (verb != QLatin1String("config") || !cliHooks().config) {
        return usage(QStringLiteral("unknown action ") + verb);
    }

    ExchangeLog log;
    log.isWriteProtocolChecked = true;
    log.isShowProtocolOnScreenChecked = true;
    // Protocol lines shown on screen go to stderr, which leaves stdout for results.
    log.onScreenLine = [](const QString &line) { err(line); };
    // An existing log is opened, otherwise a new one is created; if both fail, the run ends before
    // any link opens.
    if (!o.logPath.isEmpty() && !log.openExisting(o.logPath) && !log.create(o.logPath)) {
        err(QStringLiteral("ktzrpn-cli: cannot open the log file ") + o.logPath + ": " + log.errorString());
        return 1;
    }
    RequestEngine engine(log);
    engine.BatchOperationActive = false;
    engine.RespondWaitingTimeout = o.timeout;
    engine.NumberOfTryouts = o.tries;
    engine.onStatus = [](const QString &, bool) {};
    std::unique_ptr<SerialLink> serial;
    if (!o.serialPath.isEmpty()) {
        engine.useTcp = false;
        QString error;
        if (!cliHooks().openSerial) {
            err(QStringLiteral("ktzrpn-cli: this build has no serial port support"));
            return 1;
        }
        // The link the hook returns is owned by serial from here on; a null link means failure,
        // with the reason in error.
        serial.reset(cliHooks().openSerial(o.serialPath, o.baud, o.parity, engine, &error));
        if (!serial) {
            err(QStringLiteral("ktzrpn-cli: cannot open ") + o.serialPath + ": " + error);
            return 1;
        }
        engine.serialLink = serial.get();
    } else if (!engine.connectSocket(o.host, o.port, o.timeout)) {
        err(QStringLiteral("ktzrpn-cli: no connection to %1:%2: %3")
                .arg(o.host)
                .arg(o.port)
                .arg(engine.ClientSocket1->errorString()));
        return 1;
    }

    if (verb == QLatin1String("config"))
        return cliHooks().config(o.action, o.json, engine, o.address, o.unit);
    bool accepted = false;
    int start = 0, count = 0;
    if (row) {
        accepted = engine.SendCommand(row->type, o.address, writeData, o.unit);
        start = row->startRegister;
        // A write prints nothing, because a count of 0 gives printRegisters no lines.
        count = row->kind == KindRead ? row->registers : 0;
    } else {
        accepted = engine.RunManualCommand(*manual, o.address, nullptr);
        start = manual->start;
        count = manual->function == 3 ? manual->count : 0;
    }
    if (!accepted) {
        // DeviceAnswering tells a device that replied but was refused apart from one that never
        // replied.
        err(engine.DeviceAnswering ? QStringLiteral("ktzrpn-cli: the reply was rejected")
                                   : QStringLiteral("ktzrpn-cli: no reply from the device"));
        return 1;
    }
    const int dataOffset = engine.useTcp ? TcpDataOffset : RtuDataOffset;
    // JSON decoding applies only to cmd rows; an empty object from the hook falls back to plain
    // register lines.
    if (o.json && row && cliHooks().decodeJson) {
        const QJsonObject obj = cliHooks().decodeJson(row->type, engine.ReplyBuffer, dataOffset);
        if (!obj.isEmpty()) {
            out(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Indented)).trimmed());
            return 0;
        }
    }
    printRegisters(engine, engine.useTcp, start, count);
    return 0;
}
