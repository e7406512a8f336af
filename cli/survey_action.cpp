// survey: the controllers on the serial line or in an Ethernet range (devices/survey_run.h),
// with this program's words, progress and output.
#include "cli/cli_actions.h"
#include "cli/serial_link_open.h"
#include "devices/survey_run.h"
#include "devices/survey_scanner.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>

namespace {
// Unlike the intIn in register_actions.cpp, *out is left untouched when the text is rejected.
bool intIn(const QString &text, int lo, int hi, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// "A.B.C." with three bytes 0..255.
bool validPrefix(const QString &prefix)
{
    // The pattern needs the trailing dot and one to three digits per byte, and each byte is then
    // checked against 255. "192.168.300." is rejected, while "010.1.1." passes as a byte value of
    // 10.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.$"));
    const QRegularExpressionMatch m = re.match(prefix);
    if (!m.hasMatch()) return false;
    for (int i = 1; i <= 3; ++i)
        if (m.captured(i).toInt() > 255) return false;
    return true;
}

// The words after "survey" (its own options: --tcp-prefix, --port, --skip); the reason they are
// bad, or empty.
QString parseSurveyWords(const QStringList &words, SurveyRunOptions &o)
{
    // Each word must be an option followed by its value. A lone last word or a word without "--"
    // fails: ["--port"] gives "survey: unexpected --port".
    for (int i = 0; i < words.size(); ++i) {
        const QString &w = words[i];
        if (i + 1 >= words.size() || !w.startsWith(QLatin1String("--")))
            return QStringLiteral("survey: unexpected ") + w;
        const QString v = words[++i];
        if (w == QLatin1String("--tcp-prefix")) {
            if (!validPrefix(v)) return QStringLiteral("--tcp-prefix must be like 192.168.0.");
            o.tcpPrefix = v;
        } else if (w == QLatin1String("--port")) {
            if (!intIn(v, 1, 65535, &o.port)) return QStringLiteral("--port is 1..65535");
        } else if (w == QLatin1String("--skip")) {
            // --skip is stored here without any check.
            o.skip = v;
        } else {
            return QStringLiteral("survey: unexpected ") + w;
        }
    }
    return QString();
}

// The address being probed and the count found, redrawn in place on a terminal: a serial
// survey takes half a minute.
class TerminalProgress : public SurveyObserver
{
public:
    explicit TerminalProgress(std::FILE *err) : err_(err) { }
    ~TerminalProgress() override { end(); }
    // The leading carriage return draws each address over the previous line instead of adding a
    // new one.
    void addressStarted(int number, const QString &ip, int total) override
    {
        std::fprintf(err_, "\rsurvey: %s %d of %d, %d found ",
            qPrintable(ip.isEmpty() ? QStringLiteral("address") : ip), number, total, found_);
        std::fflush(err_);
        shown_ = true;
    }
    // Every identity received adds to the count, whatever the flag says.
    void identityReceived(const DeviceIdentity &, bool) override { ++found_; }
    void scanEnded() override { end(); }
    void interrupted() override { end(); }

private:
    // The destructor, scanEnded and interrupted all call this; shown_ makes sure the line is
    // cleared only once and only if something was drawn.
    void end()
    {
        if (!shown_) return;
        // Clears the line for what follows.
        std::fputs("\r\033[K", err_);
        std::fflush(err_);
        shown_ = false;
    }
    std::FILE *err_;
    int found_ = 0;
    bool shown_ = false;
};
}  // namespace

int runSurveyCliAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    SurveyRunOptions s;
    if (const QString why = parseSurveyWords(words, s); !why.isEmpty()) return out.usage(why);
    // A survey scans either the serial line or a prefix range, so a single --tcp host is refused.
    if (!o.host.isEmpty())
        return out.usage(QStringLiteral("survey takes --serial or --tcp-prefix, not --tcp"));
    s.serialPath = o.serialPath;
    s.baud = o.baud;
    // The survey keeps its own default timeout unless --timeout was given.
    if (o.timeoutGiven) s.timeoutMs = o.timeout;
    if (const QString why = surveyOptionsError(s); !why.isEmpty()) return out.usage(why);

    SurveyObserver quiet;
    TerminalProgress progress(out.errStream());
    const SurveyRunResult r = runSurvey(
        s,
        [&o](const QString &path, int baud, RequestEngine &engine, QString *error) {
            return openCliSerialLink(path, baud, o.parity, engine, error);
        },
        out.progressOnTerminal() ? progress : quiet);
    if (!r.portError.isEmpty())
        return out.fail(CliError::kPort, QStringLiteral("cannot open ") + s.serialPath + ": " + r.portError);

    QJsonArray devices;
    QStringList lines;
    for (const DeviceEntry &e : r.devices) {
        // The serial number passes through uint32_t, so a negative stored value prints as
        // unsigned: -1 becomes 4294967295, which qint64 holds exactly for JSON.
        const qint64 serial = static_cast<uint32_t>(e.SerialNumber);
        QJsonObject d;
        // A device found on the serial line has no IP address and is reported by its bus address;
        // an Ethernet device is reported by its IP.
        if (e.IPAddress.isEmpty())
            d.insert(QStringLiteral("address"), e.Address);
        else
            d.insert(QStringLiteral("ip"), e.IPAddress);
        d.insert(QStringLiteral("serial_number"), serial);
        d.insert(QStringLiteral("type"), e.DeviceType);
        d.insert(QStringLiteral("version"), e.ProgramVersion);
        devices.append(d);
        lines << QStringLiteral("%1 serial %2 type %3 version %4")
                     .arg(e.IPAddress.isEmpty() ? QStringLiteral("address %1").arg(e.Address)
                                                : QStringLiteral("ip %1").arg(e.IPAddress))
                     .arg(serial)
                     .arg(e.DeviceType)
                     .arg(e.ProgramVersion);
    }
    const QJsonObject found {
        {QStringLiteral("found"), int(r.devices.size())}, {QStringLiteral("devices"), devices}};
    // A listing: none answering is an empty list, not a failure.
    lines << QStringLiteral("%1 controllers found").arg(r.devices.size());
    // An empty list is a successful summary with "0 controllers found".
    return out.summary(found, lines.join(QLatin1Char('\n')));
}
