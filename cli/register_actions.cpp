// cmd, read and write: one request through the engine, registers or the decoded record out.
#include "cli/cli_actions.h"
#include "cli/cli_session.h"
#include "cli/record_json.h"
#include "common/byte_order.h"
#include "database/database_connection.h"
#include "database/event_codes.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace {
// Hands back whatever status CliOutput::usage returns, so each check can end the action with a
// single return.
int usage(const CliOutput &out, const QString &why)
{
    return out.usage(why);
}

// Reads base-10 text into *v and checks lo..hi inclusive. *v is written even when the check fails
// (0 when the text is not a number), so callers rely only on the return value.
bool intIn(const QString &text, int lo, int hi, int *v)
{
    bool ok = false;
    *v = text.toInt(&ok);
    return ok && *v >= lo && *v <= hi;
}

// Takes `count` big-endian 16-bit words from the engine's last reply, starting after the framing
// header (TCP and RTU headers differ in length). The words come straight from the buffer, so
// callers pass the register count of the request that was just answered.
QJsonArray registersOf(CliSession &s, int count)
{
    const auto *r = reinterpret_cast<const uint8_t *>(s.engine().replyBuffer().constData()) +
        (s.tcp() ? kTcpDataOffset : kRtuDataOffset);
    QJsonArray a;
    for (int k = 0; k < count; ++k) a.append(GetWordBE(r + 2 * k));
    return a;
}

// `obj` is taken by value, so the caller's base object stays unchanged. With start 100 and words
// 5, 7 the text is "100: 5" and "101: 7", and the JSON gets start 100 and registers [5, 7].
void printRegisters(CliSession &s, const CliOutput &out, QJsonObject obj, int start, int count)
{
    const QJsonArray regs = registersOf(s, count);
    QStringList text;
    for (int k = 0; k < count; ++k)
        text << QString::number(start + k) + QStringLiteral(": ") + QString::number(regs[k].toInt());
    obj.insert(QStringLiteral("start"), start);
    obj.insert(QStringLiteral("registers"), regs);
    out.result(obj, text.join(QLatin1Char('\n')));
}

// cmd --list: identifier, number, first register and register count of each row (a row
// whose registers the manual command supplies shows "-").
int listCommands(const CliOutput &out)
{
    QJsonArray rows;
    QStringList text;
    for (const CommandRow &r : CommandTable) {
        // A negative startRegister marks a row without fixed registers; in JSON its start and
        // register count become null.
        const bool fixed = r.startRegister >= 0;
        rows.append(QJsonObject {{QStringLiteral("identifier"), QLatin1String(r.identifier)},
            {QStringLiteral("command_type"), r.type}, {QStringLiteral("write"), r.kind == KindWrite},
            {QStringLiteral("start"), fixed ? QJsonValue(r.startRegister) : QJsonValue()},
            {QStringLiteral("registers"), fixed ? QJsonValue(r.registers) : QJsonValue()}});
        text << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(QLatin1String(r.identifier))
                    .arg(r.type)
                    .arg(r.kind == KindWrite ? QStringLiteral("write") : QStringLiteral("read"))
                    .arg(fixed ? QString::number(r.startRegister) : QStringLiteral("-"))
                    .arg(fixed ? QString::number(r.registers) : QStringLiteral("-"));
    }
    out.result({{QStringLiteral("commands"), rows}}, text.join(QLatin1Char('\n')));
    return 0;
}

// Event texts from the working database, when there is one (a read never creates it).
EventTextLookup eventTexts(const CliOptions &o)
{
    // With no --database and no working file in the data directory, the lookup stays empty and the
    // database is never opened.
    if (o.database.isEmpty() &&
        !QFileInfo(QDir(o.dataDir).filePath(DatabaseConnection::workingDatabaseFileName())).isFile())
        return {};
    DatabaseConnection db;
    // A database that fails to open, or holds no event codes, also gives an empty lookup rather
    // than an error, so the record still decodes.
    if (!db.openWorking(o.dataDir, o.database).ok) return {};
    const QHash<int, QString> texts = loadEventCodes(db);
    if (texts.isEmpty()) return {};
    // The table is captured by value, so the lambda outlives `db`. Codes missing from it map to
    // kUnknownEventText.
    return [texts](int code) { return texts.value(code, QString::fromUtf8(kUnknownEventText)); };
}

// Only an explicit --address 0 is refused here. An address that was never given is not refused,
// whatever value it holds.
bool refuseBroadcastRead(const CliOptions &o)
{
    return o.addressGiven && o.address == 0;
}
}  // namespace

// Every usage error is raised before the session opens, so nothing goes on the line after bad
// input.
int runCmdAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    // Only a word list that is exactly "--list" lists the table; "--list" together with other
    // words is a usage error.
    if (words == QStringList {QStringLiteral("--list")}) return listCommands(out);
    if (words.contains(QStringLiteral("--list")))
        return usage(out, QStringLiteral("cmd --list takes nothing else"));
    if (words.isEmpty()) return usage(out, QStringLiteral("cmd needs a command type or --list"));
    if (o.host.isEmpty() && o.serialPath.isEmpty())
        return usage(out, QStringLiteral("give one of --tcp and --serial"));
    bool numeric = false;
    const int type = words[0].toInt(&numeric);
    // A first word that parses as an integer is looked up as a command type number; any other word
    // is looked up as an identifier.
    const CommandRow *row = numeric ? findCommandRow(type) : findCommandRowByIdentifier(words[0]);
    if (!row) return usage(out, QStringLiteral("unknown command type ") + words[0]);
    // Rows whose registers the manual command supplies need START and COUNT, which only the read
    // and write actions take.
    if (row->startRegister < 0)
        return usage(
            out, QStringLiteral("use the read or write action for ") + QLatin1String(row->identifier));
    const QStringList values = words.mid(1);
    QByteArray data;
    if (row->kind == KindRead) {
        if (!values.isEmpty()) return usage(out, QStringLiteral("a read command takes no values"));
        if (refuseBroadcastRead(o))
            return usage(out, QStringLiteral("--address 0 (broadcast) gets no reply: not for reads"));
    } else {
        // A write command takes exactly as many values as its row's register count.
        if (values.size() != row->registers)
            return usage(out,
                QStringLiteral("%1 takes %2 register values")
                    .arg(QLatin1String(row->identifier))
                    .arg(row->registers));
        for (const QString &s : values) {
            int v = 0;
            // The range accepts both the signed and the unsigned form of a 16-bit word. The cast
            // maps -1 to 0xFFFF, so "-1" and "65535" send the same word.
            if (!intIn(s, -32768, 65535, &v)) return usage(out, QStringLiteral("bad register value ") + s);
            uint8_t w[2];
            PutWordBE(static_cast<uint16_t>(v), w);
            data.append(reinterpret_cast<const char *>(w), 2);
        }
    }
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    if (!session.engine().sendCommand(row->type, o.linkAddress(), data)) return session.failure(out);
    const QJsonObject base {{QStringLiteral("command_type"), row->type},
        {QStringLiteral("identifier"), QLatin1String(row->identifier)}};
    // A write reply carries no data, so only the command type and identifier are reported.
    if (row->kind == KindWrite) {
        out.result(base);
        return 0;
    }
    const int offset = session.tcp() ? kTcpDataOffset : kRtuDataOffset;
    // Only an event-record read looks up event texts, so the database is opened only for that
    // command type.
    const QJsonObject decoded = decodedReplyJson(row->type, session.engine().replyBuffer(), offset,
        row->type == CmdReadEventRecord ? eventTexts(o) : EventTextLookup {});
    // The result is empty when the type has no decoder or the reply is too short; in that case the
    // raw registers are printed instead.
    if (!decoded.isEmpty()) {
        out.result(decoded, CliOutput::fieldLines(decoded.value(QStringLiteral("fields")).toObject()));
        return 0;
    }
    printRegisters(session, out, base, row->startRegister, row->registers);
    return 0;
}

int runReadAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    if (words.size() != 2) return usage(out, QStringLiteral("read takes START COUNT"));
    // parseManualCommand checks START and COUNT; a null result is reported with the ranges that
    // the message names.
    const auto manual = parseManualCommand(QString::number(o.unit), "3", words[0], words[1], QString());
    if (!manual) return usage(out, QStringLiteral("read: START is 0..65535 and COUNT 1..125"));
    if (refuseBroadcastRead(o))
        return usage(out, QStringLiteral("--address 0 (broadcast) gets no reply: not for reads"));
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    // Unlike the cmd action, the request goes to o.address rather than linkAddress().
    if (!session.engine().runManualCommand(*manual, o.address, nullptr)) return session.failure(out);
    printRegisters(session, out, {}, manual->start, manual->count);
    return 0;
}

int runWriteAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    if (words.size() < 2) return usage(out, QStringLiteral("write takes START V1 [V2 ...]"));
    const QStringList values = words.mid(1);
    // The values are joined with a trailing separator, so "write 10 1 2" passes start "10", count
    // "2" and values "1;2;". Unlike read, this action does not refuse address 0.
    const auto manual = parseManualCommand(
        QString::number(o.unit), "16", words[0], QString::number(values.size()), values.join(';') + ';');
    if (!manual) return usage(out, QStringLiteral("write: START is 0..65535, 1..123 integer values"));
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    if (!session.engine().runManualCommand(*manual, o.address, nullptr)) return session.failure(out);
    out.result({{QStringLiteral("start"), manual->start}, {QStringLiteral("written"), int(values.size())}});
    return 0;
}
