/*
 * Builds both help pages from the action table: usageOf splits a row's usage into its words and
 * its text lines, cliUsage lays every action out in two columns under hand-written option text,
 * and cliActionHelp writes one action's page with its own options and whether it needs a link.
 */
#include "cli/cli_help.h"

#include "cli/cli_actions.h"

namespace {
// The action's usage lines: the words, then what it does (cli_actions.h).
struct UsageText {
    QString words;
    QStringList text;
};

UsageText usageOf(const CliAction &a)
{
    UsageText u;
    // split always yields at least one piece, so lines[0] and first[0] exist even for an empty
    // usage.
    const QStringList lines = QString::fromUtf8(a.usage).split(QLatin1Char('\n'));
    const QStringList first = lines[0].split(QLatin1Char('\t'));
    u.words = first[0];
    // A first line ending in its tab, or without one, adds no text line.
    if (first.size() > 1 && !first[1].isEmpty()) u.text << first[1];
    // Later lines keep what follows their first tab; a line without a tab has indexOf -1, so
    // mid(0) keeps it whole.
    for (int i = 1; i < lines.size(); ++i) u.text << lines[i].mid(lines[i].indexOf(QLatin1Char('\t')) + 1);
    return u;
}
}  // namespace

QString cliUsage()
{
    QString text = QStringLiteral(
        "usage: ktzrpn-cli [OPTIONS] ACTION [WORDS] [OPTIONS]\n"
        "link (one of them, for the actions that talk to a device):\n"
        "  --tcp HOST[:PORT]      Modbus over TCP (port 512 by default)\n"
        "  --serial PATH          Modbus RTU on a serial device\n"
        "options:\n"
        "  --baud N               serial rate: 110 300 600 1200 2400 4800 9600 14400 19200 38400\n"
        "                         56000 57600 115200 128000 256000 (default 115200)\n"
        "  --parity none|even|odd serial parity (default none)\n"
        "  --address N            serial device address 1..247 (0, broadcast, for writes only)\n"
        "  --unit N               TCP unit identifier 0..255 (default 1), in every request\n"
        "                         (a gateway routes by it)\n"
        "  --timeout MS           reply time-out per try (default 2000)\n"
        "  --tries N              tries per request 1..10 (default 3)\n"
        "  --log FILE             append the exchange log to FILE (Windows-1251, CR LF)\n"
        "  --data-dir DIR         an existing data folder (working database); by default\n"
        "                         $ORB_KTZRPN_HOME, else $XDG_DATA_HOME/ORB_KTZRPN\n"
        "  --database URL         the working database: sqlite:PATH or\n"
        "                         postgresql://USER@HOST:PORT/DBNAME[?libpq options]; by default\n"
        "                         [Database] Url= of the settings file, else the file in the data\n"
        "                         folder; the password from PGPASSWORD, ~/.pgpass or PGPASSFILE\n"
        "  --json                 one compact JSON object per result line, also for failures\n"
        "  -q, --quiet            nothing on standard error but the reason of a failure\n"
        "  -v, --verbose          also the exchange log on standard error\n"
        "  -h, --help   -V, --version     (ACTION --help: that action's own page)\n"
        "a FILE given as - is standard input (standard output where the action writes it)\n"
        "actions:\n");
    for (const CliAction &a : cliActions()) {
        const UsageText u = usageOf(a);
        const QString head = QStringLiteral("  ") + QLatin1String(a.name) + QLatin1Char(' ') + u.words;
        // The text column is 28. Worked: "  read START COUNT" is 18 characters, so it is padded to
        // 28 and its text follows on the same line; "  cmd TYPE [V1 ...] | --list" is 28, over 27,
        // so it stands alone and each text line goes below, indented 28 spaces. The limit of 27
        // keeps at least one space before the text.
        QStringList rest = u.text;
        // A long head gets its text on the next lines.
        if (head.size() > 27 || rest.isEmpty())
            text += head + QLatin1Char('\n');
        else
            text += head.leftJustified(28) + rest.takeFirst() + QLatin1Char('\n');
        for (const QString &line : rest) text += QString(28, QLatin1Char(' ')) + line + QLatin1Char('\n');
    }
    text +=
        QStringLiteral("exit status: 0 done, 1 failed (no connection, no reply, exception, rejected reply,\n"
                       "connection closed), 2 bad arguments\n");
    return text;
}

QString cliActionHelp(const CliAction &a)
{
    const UsageText u = usageOf(a);
    QString text = QStringLiteral("usage: ktzrpn-cli [OPTIONS] %1 %2\n").arg(QLatin1String(a.name), u.words);
    for (const QString &line : u.text) text += QStringLiteral("  ") + line + QLatin1Char('\n');
    QStringList own;
    // Worked: "--progress" prints as is, "--format=comtrade|csv" as "--format comtrade|csv",
    // "--batch=" as "--batch VALUE" and "--fleet=FILE" as "--fleet FILE".
    for (const CliOwnOption &opt : ownOptionsOf(a))
        own << QStringLiteral("--") + opt.name +
                (!opt.valued                                    ? QString()
                        : opt.values.contains(QLatin1Char('|')) ? QLatin1Char(' ') + opt.values
                        : opt.values.isEmpty()                  ? QStringLiteral(" VALUE")
                                                                : QLatin1Char(' ') + opt.values);
    if (!own.isEmpty())
        text += QStringLiteral("its options: ") + own.join(QLatin1Char(' ')) + QLatin1Char('\n');
    // Taken from the row's needsLink, the same flag that demands --tcp or --serial.
    if (a.needsLink) text += QStringLiteral("link: --tcp HOST[:PORT] or --serial PATH\n");
    text += QStringLiteral("the options of every action: ktzrpn-cli --help\n");
    return text;
}
