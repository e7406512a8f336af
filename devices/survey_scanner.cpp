/*
 * Probes every serial address or every Ethernet host byte for an identity reply and records the
 * devices of the expected type in MainFormState's DeviceTable, telling a SurveyObserver about each
 * step. Each scan marks its link busy, clears the break and walks the addresses, calling
 * processEvents so the cancel button and replies are handled. Each accepted identity of the right
 * type goes through recordDevice, which lends the link to the observer's configuration read. The
 * Ethernet scan starts the connects up front through a ParallelConnector and takes their outcomes
 * in address order. Both scans end by clearing the command, releasing the busy flag and telling
 * the observer.
 */
#include "devices/survey_scanner.h"

#include "devices/parallel_connector.h"
#include "devices/skip_list.h"
#include "frame/link_busy_flags.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/log_format.h"
#include "modbus/request_engine.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <unistd.h>

namespace {
// Appended to the IP or the serial number to make the entry's title.
const QString kDeviceFamilySuffix = QStringLiteral(" (КТЗ-РПН)");

// Copies the first length bytes of the stack frame buffer into a QByteArray.
QByteArray frameOf(const uint8_t *frame, int length)
{
    return QByteArray(reinterpret_cast<const char *>(frame), length);
}
}  // namespace

SurveyScanner::SurveyScanner(
    RequestEngine &engine, MainFormState &state, const ConfigState &config, SurveyObserver &observer)
    : engine_(engine), state_(state), config_(config), observer_(observer)
{ }

SurveyScanner::~SurveyScanner() = default;

void SurveyScanner::status(const QString &text, bool red)
{
    engine_.showStatus(text, red);
}

void SurveyScanner::log(const QString &line)
{
    engine_.AddProtocolString(line);
}

void SurveyScanner::prepareIdentityRequest()
{
    // Arms the engine for one try of the identity command; the request bytes are passed later to
    // beginSingleTry.
    engine_.prepareSingleTry(CmdReadDeviceIdentity);
}

// Waits for the reply of the identity request; false when the wait was interrupted (the
// cancel button or the program closing), which it reports as the survey does.
bool SurveyScanner::waitForReply(bool tcp)
{
    // Returns once the reply status leaves Waiting or after DevicesRequestLength, whichever comes
    // first. A wait that merely timed out still returns true, so callers judge success by
    // replyStatus.
    engine_.waitUntil([this] { return engine_.replyStatus() != ReplyStatus::Waiting; },
        state_.settings.DevicesRequestLength);
    if (!engine_.isClosing() && !engine_.breakRequested()) return true;
    // A closing program keeps the link busy: nothing new may start.
    LinkBusyFlags::set(engine_, tcp ? BusyLinks::Socket : BusyLinks::Serial, engine_.isClosing());
    observer_.interrupted();
    const QString what = tcp
        ? QStringLiteral("Прервано получение информации о подключенных устройствах Ethernet.")
        : QStringLiteral("Прервано получение информации о подключенных устройствах.");
    status(what);
    // A second line, in red, is added only when no device is marked as answering.
    if (!engine_.deviceAnswering())
        status(tcp ? QStringLiteral("Прервано получение информации о подключенных устройствах Ethernet. "
                                    "Устройства недоступны.")
                   : QStringLiteral(
                         "Прервано получение информации о подключенных устройствах. Устройства недоступны."),
            true);
    return false;
}

// The identity of the accepted reply: kept for the configuration check and told to the observer.
DeviceIdentity SurveyScanner::acceptIdentity(int dataOffset, bool overTcp)
{
    // Decoded from the reply buffer starting at dataOffset, which differs between RTU and TCP
    // framing.
    const DeviceIdentity id = decodeDeviceIdentity(engine_.replyBuffer(), dataOffset);
    IdentitySerialNumber = id.serialNumber;
    IdentityVersionCode = id.versionCode;
    IdentityVersionText = id.versionText;
    observer_.identityReceived(id, overTcp);
    return id;
}

bool SurveyScanner::recordDevice(const DeviceIdentity &id, int serialAddress, const QString &ip)
{
    // Once kMaxSurveyDevices entries are held, further devices are dropped; tableFull is told only
    // once per scanner.
    if (state_.DeviceCount >= kMaxSurveyDevices) {
        if (!tableFullSaid_) observer_.tableFull();
        tableFullSaid_ = true;
        return false;
    }
    const bool tcp = !ip.isEmpty();
    // DeviceTable is 1-based: the first device goes to index 1.
    const int n = state_.DeviceCount + 1;
    DeviceEntry &e = state_.DeviceTable[n];
    e = DeviceEntry();
    e.IPAddress = ip;
    // Points the selection at the new entry so the configuration read works on it; both scans
    // reset it to 0 after a device is recorded.
    state_.SelectedDeviceIndex = n;
    if (!tcp) state_.CurrentDeviceAddress = serialAddress;
    // The configuration read below is an operation of its own on the link the survey holds.
    const BusyLinks link = tcp ? BusyLinks::Socket : BusyLinks::Serial;
    // The configuration read needs both busy flags free, so the flag is cleared around it and set
    // again after.
    LinkBusyFlags::set(engine_, link, false);
    const bool configRead = observer_.readDeviceConfiguration();
    // A closing program leaves the entry uncounted, because DeviceCount is raised only at the end.
    if (engine_.isClosing()) return false;
    LinkBusyFlags::set(engine_, link, true);
    // A successful read replaces the identity's serial number with the one from the device
    // configuration.
    if (configRead) IdentitySerialNumber = config_.DeviceConfigFromDevice.DeviceSerialNumber;
    e.DeviceType = id.typeCode;
    e.ProgramVersion = id.versionText;
    e.SerialNumber = id.serialNumber;
    if (tcp) {
        // The Modbus address is known only from a configuration that was really read.
        e.Address = configRead ? config_.DeviceConfigFromDevice.ModbusDeviceAddress : 0;
        e.DeviceTitle = ip + kDeviceFamilySuffix;
    } else {
        e.Address = serialAddress;
        // Serial entries are titled by serial number, for example 12345 plus the suffix; TCP
        // entries are titled by IP.
        e.DeviceTitle = QString::number(id.serialNumber) + kDeviceFamilySuffix;
    }
    state_.DeviceCount = n;
    return true;
}

void SurveyScanner::serialScan()
{
    const int total = kSerialScanLastAddress;
    observer_.scanStarting(
        QStringLiteral("Идет получение информации о подключенных устройствах Modbus."), total);
    engine_.setUseTcp(false);
    LinkBusyFlags::set(engine_, BusyLinks::Serial, true);
    engine_.clearBreak();
    status(QStringLiteral("Идет получение информации о подключенных устройствах."));
    engine_.log().addTimeLine();
    log(QStringLiteral("Выполняется команда получения информации о подключенных устройствах."));

    for (int a = 1; a <= total && !engine_.isClosing(); ++a) {
        // Lets the cancel button and the link's events run between addresses.
        QCoreApplication::processEvents();
        observer_.addressStarted(a, QString(), total);
        prepareIdentityRequest();
        uint8_t frame[kMaxFrameLength + 2];
        // Builds the request for address a in the stack buffer; the returned length sets the size
        // of the QByteArray.
        const QByteArray request = frameOf(frame, BuildRtuReadRequest(frame, a, 3, 0, 4));
        engine_.beginSingleTry(CmdReadDeviceIdentity, request);
        log(QStringLiteral("Выполняется команда опроса устройства по адресу %1.").arg(a));
        log(QStringLiteral("Посылаемая команда чтения: ") + hexDump(request));
        // The result is not used; an interruption shows through breakRequested and isClosing
        // below.
        waitForReply(false);
        engine_.endSingleTry();

        QString line;
        if (engine_.replyStatus() == ReplyStatus::Accepted) {
            const DeviceIdentity id = acceptIdentity(kRtuDataOffset, false);
            // The first byte of an RTU reply is the address that answered. Only a reply from the
            // probed address counts; any other records nothing and logs an empty line.
            const int replyAddress = static_cast<uint8_t>(engine_.replyBuffer()[0]);
            if (replyAddress == a) {
                // A device of another type answers but is not recorded; recordDevice can also
                // refuse when the table is full or the program is closing.
                if (id.typeCode == kKtzRpnDeviceType && recordDevice(id, replyAddress, QString())) {
                    line = QStringLiteral("Закончен опрос устройства по адресу %1. Устройство подключено.")
                               .arg(a);
                    observer_.deviceRecorded();
                    // Clears the selection that recordDevice set for its configuration read.
                    state_.SelectedDeviceIndex = 0;
                }
                if (engine_.isClosing()) break;
                status(QStringLiteral("Идет получение информации о подключенных устройствах. Число устройств "
                                      "КТЗ-РПН = %1.")
                           .arg(state_.DeviceCount));
            }
        } else {
            line = QStringLiteral("Закончен опрос устройства по адресу %1. Устройство не обнаружено.").arg(a);
        }
        log(line);
        observer_.addressFinished(a, total);
        if (engine_.breakRequested()) {
            log(QStringLiteral("Прервано получение информации о подключенных устройствах."));
            break;
        }
    }
    engine_.clearCommand();
    LinkBusyFlags::release(engine_, BusyLinks::Serial);
    observer_.scanEnded();
    // A closing program keeps its break.
    if (!engine_.isClosing()) engine_.clearBreak();
}

void SurveyScanner::ethernetScan()
{
    const int total = kEthernetScanLastByte;
    const quint16 port = static_cast<quint16>(state_.settings.Port);
    observer_.scanStarting(
        QStringLiteral("Идет получение информации о подключенных устройствах Ethernet."), total);
    LinkBusyFlags::set(engine_, BusyLinks::Socket, true);
    engine_.clearBreak();
    status(QStringLiteral("Идет получение информации о подключенных устройствах Ethernet."));
    engine_.log().addTimeLine();
    log(QStringLiteral("Выполняется команда получения информации о подключенных устройствах Ethernet."));
    engine_.closeSocket();
    engine_.setUseTcp(true);

    // "1-3" becomes ";1;2;3;". An empty setting gives an empty string in which no ";n;" is found,
    // so nothing is skipped.
    const QString skip = expandSkipList(state_.settings.NumbersOfIPAddresses);
    // Every address not skipped starts connecting now; the walk below takes them in order.
    QStringList hosts;
    for (int n = 1; n <= total; ++n)
        hosts << (isSkipped(skip, n) ? QString() : state_.IPAddressPrefix + QString::number(n));
    ParallelConnector connects;
    // Each settled connect wakes the engine, so the waitUntil below rechecks its condition at
    // once.
    QObject::connect(&connects, &ParallelConnector::settled, &engine_, &RequestEngine::wake);
    connects.start(hosts, port, kEthernetConnectTimeoutMs, connectsInFlight);

    for (int n = 1; n <= total && !engine_.isClosing(); ++n) {
        QCoreApplication::processEvents();
        log(QString(75, QLatin1Char('*')));
        log(QStringLiteral("Выбирается устройство Ethernet с адресом %1.").arg(n));
        if (hosts[n - 1].isEmpty()) {
            log(QStringLiteral(
                "Адрес находится в списке пропускаемых адресов. Опрос для этого адреса закончен."));
        } else {
            state_.CurrentIPAddress = hosts[n - 1];
            if (!engine_.breakRequested()) observer_.addressStarted(n, state_.CurrentIPAddress, total);
            // Its own connect, started with the others (or once a place in flight came free).
            engine_.waitUntil(
                [&] {
                    const ParallelConnector::Outcome o = connects.outcome(n - 1);
                    return o == ParallelConnector::Outcome::Connected ||
                        o == ParallelConnector::Outcome::Failed;
                },
                kEthernetConnectTimeoutMs * 2);
            // The wait above allows twice the connect timeout because a connect may start only
            // when an earlier one has left the flight. Only a descriptor of 0 or more is adopted.
            const int fd = connects.takeDescriptor(n - 1);
            engine_.closeSocket();
            // On success the socket owns the descriptor; if adopting it fails, it is closed here
            // so it does not leak.
            if (fd >= 0 && !engine_.tcpClient()->setSocketDescriptor(fd)) ::close(fd);
            // Neither a failed connect nor a refused descriptor leaves the socket connected, so
            // both cases end here.
            if (!engine_.socketConnected()) {
                log(QStringLiteral(
                    "Устройство Ethernet с адресом %1 не ответило на запрос к порту %2. Опрос для "
                    "этого адреса закончен.")
                        .arg(n)
                        .arg(port));
            } else {
                // Disables Nagle's algorithm so the short request goes out without delay.
                engine_.tcpClient()->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                log(QStringLiteral("Устройство Ethernet с адресом %1 ответило на запрос к порту %2.")
                        .arg(n)
                        .arg(port));
                prepareIdentityRequest();
                engine_.setDeviceAnswering(true);
                uint8_t frame[kMaxFrameLength + 2];
                // Unit 1 is used for every host: the host is chosen by its IP, and unlike the
                // serial scan the reply's address is not compared.
                const QByteArray request = frameOf(frame, BuildTcpReadRequest(frame, 1, 3, 0, 4));
                QString line;
                // The link must still be there: a bounded wait that the cancel button ends.
                engine_.waitUntil(
                    [this] {
                        return engine_.socketConnected() ||
                            engine_.tcpClient()->state() == QAbstractSocket::UnconnectedState;
                    },
                    kEthernetConnectTimeoutMs);
                // When the socket dropped or a break was asked for, nothing is sent and the reply
                // status below decides the log line.
                if (engine_.socketConnected() && !engine_.breakRequested()) {
                    engine_.beginSingleTry(CmdReadDeviceIdentity, request);
                    log(QStringLiteral("Выполняется команда опроса данных устройства Ethernet по адресу %1.")
                            .arg(n));
                    log(QStringLiteral("Посылаемая команда чтения: ") + hexDump(request));
                    waitForReply(true);
                    engine_.endSingleTry();
                }
                if (engine_.replyStatus() == ReplyStatus::Accepted) {
                    const DeviceIdentity id = acceptIdentity(kTcpDataOffset, true);
                    // An identity of another type is logged as not belonging to the family and is
                    // not recorded.
                    if (id.typeCode == kKtzRpnDeviceType) {
                        if (recordDevice(id, 0, state_.CurrentIPAddress)) {
                            status(QStringLiteral(
                                "Идет получение информации о подключенных устройствах Ethernet. "
                                "Число устройств КТЗ-РПН = %1.")
                                       .arg(state_.DeviceCount));
                            line = QStringLiteral(
                                "Закончен опрос данных устройства по адресу %1. Устройство ответило.")
                                       .arg(n);
                            observer_.deviceRecorded();
                            state_.SelectedDeviceIndex = 0;
                        }
                    } else {
                        line = QStringLiteral("Закончен опрос данных устройства по адресу %1. Обнаруженное "
                                              "устройство не является устройством КТЗ-РПН.")
                                   .arg(n);
                    }
                    // The configuration read may have ended because the program is closing; the
                    // walk then stops at once.
                    if (engine_.isClosing()) break;
                    status(
                        QStringLiteral("Идет получение информации о подключенных устройствах Ethernet. Число "
                                       "устройств КТЗ-РПН = %1.")
                            .arg(state_.DeviceCount));
                } else {
                    line = QStringLiteral(
                        "Закончен опрос данных устройства по адресу %1. Устройство не передало данные.")
                               .arg(n);
                }
                log(line);
                // Each host's connection is closed before the next descriptor is adopted.
                engine_.closeSocket();
            }
        }
        // A break set at any point during this address ends the walk after it, and the observer is
        // told of the interruption instead of the finished address.
        if (!engine_.breakRequested()) {
            observer_.addressFinished(n, total);
        } else {
            log(QStringLiteral("Прервано получение информации о подключенных устройствах Ethernet."));
            observer_.interrupted();
            break;
        }
    }
    // Records the connector's maxInFlightSeen before the connector is stopped.
    connectsInFlightSeen_ = connects.maxInFlightSeen();
    connects.stop();
    engine_.clearCommand();
    observer_.scanEnded();
    engine_.closeSocket();
    LinkBusyFlags::release(engine_, BusyLinks::Socket);
}
