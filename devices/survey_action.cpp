#include "devices/survey_action.h"

#include "devices/survey_scanner.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"
#include "modbus/serial_link.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace {
const char *const kUsage =
    "usage: ktzrpn-cli survey (--serial PATH [--baud N] | --tcp-prefix A.B.C. [--port N] [--skip LIST])\n"
    "                         [--timeout MS] [--json]\n";

int usage(const QString &why)
{
    if (!why.isEmpty()) std::fprintf(stderr, "ktzrpn-cli survey: %s\n", qPrintable(why));
    std::fputs(kUsage, stderr);
    return 2;
}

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
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.$"));
    const QRegularExpressionMatch m = re.match(prefix);
    if (!m.hasMatch()) return false;
    for (int i = 1; i <= 3; ++i)
        if (m.captured(i).toInt() > 255) return false;
    return true;
}
}  // namespace

int runSurveyAction(const QStringList &arguments, const SurveySerialOpener &openSerial)
{
    QCommandLineParser p;
    const QCommandLineOption serial("serial", "", "PATH"), baud("baud", "", "N"),
        prefix("tcp-prefix", "", "A.B.C."), port("port", "", "N"), skip("skip", "", "LIST"),
        timeout("timeout", "", "MS"), json("json");
    p.addOptions({serial, baud, prefix, port, skip, timeout, json});
    // arguments[1] is "survey".
    QStringList args = arguments;
    if (args.size() > 1) args.removeAt(1);
    if (!p.parse(args)) return usage(p.errorText());
    if (!p.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected ") + p.positionalArguments().first());
    if (p.isSet(serial) == p.isSet(prefix))
        return usage(QStringLiteral("give exactly one of --serial and --tcp-prefix"));

    MainFormState state;
    state.DeviceCount = 0;
    int value = 0;
    if (p.isSet(timeout)) {
        if (!intIn(p.value(timeout), 1, 60000, &value)) return usage(QStringLiteral("bad --timeout"));
        state.settings.DevicesRequestLength = value;
    }
    int baudRate = 38400;
    if (p.isSet(baud) && !intIn(p.value(baud), 1, 4000000, &baudRate))
        return usage(QStringLiteral("bad --baud"));
    if (p.isSet(prefix)) {
        if (!validPrefix(p.value(prefix)))
            return usage(QStringLiteral("--tcp-prefix must be like 192.168.0."));
        state.IPAddressPrefix = p.value(prefix);
        if (p.isSet(port)) {
            if (!intIn(p.value(port), 1, 65535, &value)) return usage(QStringLiteral("bad --port"));
            state.settings.Port = value;
        }
        state.settings.NumbersOfIPAddresses = p.value(skip);
    } else if (p.isSet(port) || p.isSet(skip)) {
        return usage(QStringLiteral("--port and --skip go with --tcp-prefix"));
    }

    ExchangeLog log;
    RequestEngine engine(log);
    engine.setBatchOperationActive(false);
    engine.setStatusHandler([](const QString &, bool) {});
    SurveyObserver quiet;
    SurveyScanner scanner(engine, state, quiet);
    std::unique_ptr<SerialLink> link;
    if (p.isSet(serial)) {
        if (!openSerial) {
            std::fputs("ktzrpn-cli: this build has no serial port support\n", stderr);
            return 2;
        }
        QString error;
        link.reset(openSerial(p.value(serial), baudRate, engine, &error));
        if (!link) {
            std::fprintf(
                stderr, "ktzrpn-cli: cannot open %s: %s\n", qPrintable(p.value(serial)), qPrintable(error));
            return 2;
        }
        engine.setSerialLink(link.get());
        scanner.serialScan();
    } else {
        scanner.ethernetScan();
    }
    engine.setSerialLink(nullptr);

    QJsonArray devices;
    for (int i = 1; i <= state.DeviceCount; ++i) {
        const DeviceEntry &e = state.DeviceTable[i];
        QJsonObject o;
        if (e.IPAddress.isEmpty())
            o.insert(QStringLiteral("address"), e.Address);
        else
            o.insert(QStringLiteral("ip"), e.IPAddress);
        o.insert(QStringLiteral("serial"), static_cast<qint64>(static_cast<uint32_t>(e.SerialNumber)));
        o.insert(QStringLiteral("type"), e.DeviceType);
        o.insert(QStringLiteral("version"), e.ProgramVersion);
        devices.append(o);
        if (!p.isSet(json))
            std::printf("%s serial %u type %d version %s\n",
                qPrintable(e.IPAddress.isEmpty() ? QStringLiteral("address %1").arg(e.Address)
                                                 : QStringLiteral("ip %1").arg(e.IPAddress)),
                static_cast<uint32_t>(e.SerialNumber), e.DeviceType, qPrintable(e.ProgramVersion));
    }
    if (p.isSet(json)) std::printf("%s\n", QJsonDocument(devices).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return state.DeviceCount > 0 ? 0 : 1;
}
