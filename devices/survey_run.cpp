/*
 * Runs the windowless survey in two steps. surveyOptionsError checks how the options combine;
 * runSurvey does not repeat that check, so callers run it first. runSurvey builds a fresh
 * MainFormState, request engine and scanner, probes the serial line through the caller's opener or
 * walks the Ethernet range, and copies the entries found into the result. It prints nothing: all
 * progress goes to the observer.
 */
#include "devices/survey_run.h"

#include "config/config_records.h"
#include "devices/survey_scanner.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"
#include "modbus/serial_link.h"

#include <memory>

QString surveyOptionsError(const SurveyRunOptions &o)
{
    const bool serial = !o.serialPath.isEmpty();
    // True when both are given or neither is.
    if (serial == !o.tcpPrefix.isEmpty())
        return QStringLiteral("give exactly one of --serial and --tcp-prefix");
    if (serial && (o.port != 0 || !o.skip.isEmpty()))
        return QStringLiteral("--port and --skip go with --tcp-prefix");
    if (o.timeoutMs > 60000) return QStringLiteral("the survey's --timeout is 1..60000 ms");
    return QString();
}

SurveyRunResult runSurvey(
    const SurveyRunOptions &o, const SurveySerialOpener &openSerial, SurveyObserver &observer)
{
    const bool serial = !o.serialPath.isEmpty();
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
    engine.setStatusHandler([](const QString &, bool) {});
    const ConfigState config;  // not read: the command line reads no configuration
    SurveyScanner scanner(engine, state, config, observer);
    SurveyRunResult result;
    std::unique_ptr<SerialLink> link;
    if (serial) {
        link.reset(openSerial(o.serialPath, o.baud, engine, &result.portError));
        if (!link) {
            // Guarantees that a failed open always leaves portError non-empty, even when the
            // opener gave no reason.
            if (result.portError.isEmpty()) result.portError = QStringLiteral("cannot be opened");
            return result;
        }
        engine.setSerialLink(link.get());
        scanner.serialScan();
    } else {
        scanner.ethernetScan();
    }
    // Detached before link is destroyed at the end of the function, so the engine keeps no pointer
    // to a freed link.
    engine.setSerialLink(nullptr);
    // DeviceTable is 1-based, so entries 1..DeviceCount are copied.
    for (int i = 1; i <= state.DeviceCount; ++i) result.devices << state.DeviceTable[i];
    return result;
}
