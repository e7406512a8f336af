/*
 * Implements the survey command of the command line. parseSurveyWords fills the options from word
 * pairs. runSurveyAction checks how the options combine, sets up its own MainFormState, request
 * engine and SurveyScanner, and runs either the serial or the Ethernet scan. Progress goes to a
 * TerminalProgress on the error stream when out.progressOnTerminal() allows it, and otherwise to a
 * silent SurveyObserver. The entries found are printed once, as JSON objects and as one text line
 * each; the command fails when none answered.
 */
#include "devices/survey_action.h"

#include "common/cli_output.h"
#include "devices/survey_scanner.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"
#include "modbus/serial_link.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace {
// Parses text as a decimal int and accepts it only within lo..hi inclusive. On failure *out is
// left as it was.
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
    // The expression checks only the shape; the 0..255 limit per byte is checked below.
    // "192.168.0." passes, "192.168.0" lacks the trailing dot, and "300.1.1." fails the limit.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.$"));
    const QRegularExpressionMatch m = re.match(prefix);
    if (!m.hasMatch()) return false;
    for (int i = 1; i <= 3; ++i)
        if (m.captured(i).toInt() > 255) return false;
    return true;
}

// The address being probed and the count found, redrawn in place on a terminal: a serial
// survey takes half a minute.
class TerminalProgress : public SurveyObserver
{
public:
    explicit TerminalProgress(std::FILE *err) : err_(err) { }
    ~TerminalProgress() override { end(); }
    void addressStarted(int number, const QString &ip, int total) override
    {
        // \r returns to the start of the line, so each address overwrites the previous one. The
        // count shown is the number found before this address.
        std::fprintf(err_, "\rsurvey: %s %d of %d, %d found ",
            qPrintable(ip.isEmpty() ? QStringLiteral("address") : ip), number, total, found_);
        std::fflush(err_);
        shown_ = true;
    }
    void identityReceived(const DeviceIdentity &, bool) override { ++found_; }
    void scanEnded() override { end(); }
    void interrupted() override { end(); }

private:
    void end()
    {
        // shown_ makes end() safe to repeat: scanEnded, interrupted and the destructor may all
        // call it, but the line is cleared once, and only if something was drawn.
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

QString parseSurveyWords(const QStringList &words, SurveyActionOptions &o)
{
    // Options come in pairs: each name must start with -- and be followed by a value. A name left
    // at the end without a value is reported as unexpected, so {"--port", "502"} sets port 502
    // while {"--port"} alone fails.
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
            // The skip list is stored as written; its ranges are only checked when the Ethernet
            // scan expands it.
            o.skip = v;
        } else {
            return QStringLiteral("survey: unexpected ") + w;
        }
    }
    return QString();
}

int runSurveyAction(const SurveyActionOptions &o, const SurveySerialOpener &openSerial, const CliOutput &out)
{
    const bool serial = !o.serialPath.isEmpty();
    // True when both are given or neither is.
    if (serial == !o.tcpPrefix.isEmpty())
        return out.usage(QStringLiteral("give exactly one of --serial and --tcp-prefix"));
    if (serial && (o.port != 0 || !o.skip.isEmpty()))
        return out.usage(QStringLiteral("--port and --skip go with --tcp-prefix"));
    // Only the upper bound is rejected here; a value of 0 or below leaves the settings' wait in
    // place, as the test below shows.
    if (o.timeoutMs > 60000) return out.usage(QStringLiteral("the survey's --timeout is 1..60000 ms"));

    MainFormState state;
    state.DeviceCount = 0;
    if (o.timeoutMs > 0) state.settings.DevicesRequestLength = o.timeoutMs;
    if (!serial) {
        state.IPAddressPrefix = o.tcpPrefix;
        if (o.port != 0) state.settings.Port = o.port;
        state.settings.NumbersOfIPAddresses = o.skip;
    }

    ExchangeLog log;
    RequestEngine engine(log);
    engine.setBatchOperationActive(false);
    // The engine's status messages are discarded, so only the result and the progress line reach
    // the output.
    engine.setStatusHandler([](const QString &, bool) {});
    SurveyObserver quiet;
    TerminalProgress progress(out.errStream());
    const ConfigState config;  // not read: the command line reads no configuration
    // A silent observer is used when progress is not to be drawn; progress outlives the scanner
    // and clears its line when destroyed.
    SurveyScanner scanner(engine, state, config, out.progressOnTerminal() ? progress : quiet);
    std::unique_ptr<SerialLink> link;
    if (serial) {
        QString error;
        link.reset(openSerial(o.serialPath, o.baud, engine, &error));
        if (!link)
            return out.fail(CliError::kPort, QStringLiteral("cannot open ") + o.serialPath + ": " + error);
        engine.setSerialLink(link.get());
        scanner.serialScan();
    } else {
        scanner.ethernetScan();
    }
    // Detached before link is destroyed at the end of the scope, so the engine never keeps a
    // pointer to a freed link.
    engine.setSerialLink(nullptr);

    QJsonArray devices;
    QStringList lines;
    // DeviceTable is filled from index 1, so entries 1..DeviceCount are the ones found.
    for (int i = 1; i <= state.DeviceCount; ++i) {
        const DeviceEntry &e = state.DeviceTable[i];
        QJsonObject d;
        if (e.IPAddress.isEmpty())
            d.insert(QStringLiteral("address"), e.Address);
        else
            d.insert(QStringLiteral("ip"), e.IPAddress);
        // Read as unsigned 32 bits, so a serial number stored with the top bit set prints as, for
        // example, 4294967295 instead of -1.
        d.insert(QStringLiteral("serial"), static_cast<qint64>(static_cast<uint32_t>(e.SerialNumber)));
        d.insert(QStringLiteral("type"), e.DeviceType);
        d.insert(QStringLiteral("version"), e.ProgramVersion);
        devices.append(d);
        lines << QStringLiteral("%1 serial %2 type %3 version %4")
                     .arg(e.IPAddress.isEmpty() ? QStringLiteral("address %1").arg(e.Address)
                                                : QStringLiteral("ip %1").arg(e.IPAddress))
                     .arg(static_cast<uint32_t>(e.SerialNumber))
                     .arg(e.DeviceType)
                     .arg(e.ProgramVersion);
    }
    const QJsonObject found {
        {QStringLiteral("found"), state.DeviceCount}, {QStringLiteral("devices"), devices}};
    // No device gives exit status 1, and the empty result is still passed along.
    if (state.DeviceCount == 0)
        return out.fail(CliError::kNotFound, QStringLiteral("no controller answered"), 1, found);
    out.result(found, lines.join(QLatin1Char('\n')));
    return 0;
}
