#include "modbus/request_engine.h"

#include "common/byte_order.h"
#include "modbus/command_table.h"
#include "modbus/crc.h"
#include "modbus/frames.h"
#include "modbus/log_format.h"

#include "common/dialogs.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr int ReplyBufferSize = 259;
constexpr int MaxChunk = 256;

QString exceptionText(uint8_t code)
{
    switch (code) {
    case 1:
        return QStringLiteral(" Код ошибки = 1: неправильный код функции.");
    case 2:
        return QStringLiteral(" Код ошибки = 2: неправильный адрес данных в запросе.");
    case 3:
        return QStringLiteral(" Код ошибки = 3: неправильная величина в поле данных запроса.");
    case 6:
        return QStringLiteral(
            " Код ошибки = 6: подчиненное устройство занято. Следует повторить команду позже.");
    default:
        return QString();
    }
}

bool crcMatches(const QByteArray &frame, int total)
{
    if (total < 3 || total > frame.size()) return false;
    const auto *p = reinterpret_cast<const uint8_t *>(frame.constData());
    return ModbusCrc16(p, static_cast<uint8_t>(total - 2)) == GetWordBE(p + total - 2);
}
}  // namespace

RequestEngine::RequestEngine(ExchangeLog &log, QObject *parent)
    : QObject(parent), ReplyBuffer(ReplyBufferSize, '\0'), ClientSocket1(new QTcpSocket(this)), log_(log)
{
    connect(ClientSocket1, &QTcpSocket::readyRead, this, &RequestEngine::ClientSocket1Read);
    connect(ClientSocket1, &QTcpSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError e) { myClientSocket1Error(static_cast<int>(e)); });
    connect(ClientSocket1, &QTcpSocket::stateChanged, this, &RequestEngine::wake);
    // Requests are small and answered one at a time: never hold one back (Nagle).
    connect(ClientSocket1, &QTcpSocket::connected, this,
        [this] { ClientSocket1->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
}

RequestEngine::~RequestEngine() = default;

bool RequestEngine::socketConnected() const
{
    return ClientSocket1->state() == QAbstractSocket::ConnectedState;
}

bool RequestEngine::linkOpen() const
{
    return useTcp ? socketConnected() : (serialLink && serialLink->isOpen());
}

void RequestEngine::status(const QString &text, bool red)
{
    if (onStatus) onStatus(text, red);
}

bool RequestEngine::waitForEvent(int timeoutMs)
{
    if (timeoutMs <= 0) return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &RequestEngine::wake, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    return timer.isActive();
}

bool RequestEngine::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && !IsClosing && !BreakRequested) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) break;
        waitForEvent(static_cast<int>(left));
    }
    return done();
}

void RequestEngine::requestBreak()
{
    BreakRequested = true;
    emit wake();
}

void RequestEngine::setClosing()
{
    IsClosing = true;
    BreakRequested = true;
    emit wake();
}

void RequestEngine::discardPendingInput()
{
    if (useTcp) {
        if (ClientSocket1->bytesAvailable() > 0) ClientSocket1->readAll();
        tcpPending_.clear();
    } else if (serialLink) {
        serialLink->discardInput();
    }
}

bool RequestEngine::SendModbusMessage(int commandType, const QByteArray &frame)
{
    return SendModbusMessage(
        commandType, reinterpret_cast<const uint8_t *>(frame.constData()), static_cast<int>(frame.size()));
}

bool RequestEngine::SendModbusMessage(int commandType, const uint8_t *frame, int length)
{
    const QString name = GetCommandInfoFromCommandType(commandType);
    const QByteArray request(reinterpret_cast<const char *>(frame), length);
    expectReplyTo(request);

    int tries = 0;
    bool accepted = false;
    while (tries < NumberOfTryouts && !accepted) {
        ReplyComplete = false;
        ReplyBytesReceived = 0;
        ReplyStatus = 0;
        discardPendingInput();
        if (useTcp) {
            if (!socketConnected()) {
                DeviceAnswering = false;
                SocketLinkBusy = false;
                const QString text =
                    QStringLiteral("Соединение через сокет закрыто. Необходимо повторное подключение.");
                status(text, true);
                AddProtocolString(text);
                return false;
            }
            if (length > 0) {
                ClientSocket1->write(request);
                ClientSocket1->flush();
            }
        } else if (serialLink && length > 0) {
            serialLink->write(request);
        }
        ++tries;
        if (log_.isWriteProtocolChecked) {
            log_.addTimeLine();
            AddProtocolString(QStringLiteral("Выполняется команда ") + name + QLatin1Char('.'));
            AddProtocolString(QStringLiteral("Посылаемая команда: ") + HexDump(request));
        }

        QElapsedTimer clock;
        clock.start();
        while (ReplyStatus == 0 && clock.elapsed() < RespondWaitingTimeout) {
            waitForEvent(static_cast<int>(RespondWaitingTimeout - clock.elapsed()));
            if (IsClosing || BreakRequested) {
                CurrentCommandType = 0;
                setBothBusy(IsClosing);
                QString text = QStringLiteral("Прервана команда ") + name + QLatin1Char('.');
                status(text, false);
                if (!DeviceAnswering) {
                    text = QStringLiteral("Прервана команда ") + name +
                        QStringLiteral(". Устройство недоступно.");
                    status(text, true);
                }
                AddProtocolString(text);
                AddProtocolString(QString());
                return false;
            }
        }
        if (ReplyStatus == 1) {
            DeviceAnswering = true;
            accepted = true;
        } else if (ReplyStatus == 2) {
            AddProtocolString(QStringLiteral("Прервана команда ") + name +
                QStringLiteral(". Прервана попытка № ") + QString::number(tries) +
                QStringLiteral(" из-за ошибки контрольной суммы."));
        } else {
            AddProtocolString(QStringLiteral("Прервана команда ") + name +
                QStringLiteral(". Прервана попытка № ") + QString::number(tries) +
                QStringLiteral(" из-за наступления тайм-аута. Устройство не ответило."));
        }
    }

    if (!accepted) {
        if (ReplyStatus == 2) {
            DeviceAnswering = true;
        } else {
            if (BatchOperationActive) {
                const bool serialBusy = SerialLinkBusy, socketBusy = SocketLinkBusy;
                setBothBusy(true);
                dialogs().error(QStringLiteral("Ошибка связи"),
                    QStringLiteral("Ошибка получения данных. Устройство не отвечает."));
                SerialLinkBusy = serialBusy;
                SocketLinkBusy = socketBusy;
            }
            DeviceAnswering = false;
        }
        log_.addTimeLine();
        AddProtocolString(QStringLiteral("Произошла ошибка при установлении связи с устройством."));
        setBothBusy(false);
        const QString text =
            QStringLiteral("Прервана команда ") + name + QStringLiteral(". Устройство недоступно.");
        status(text, true);
        AddProtocolString(text);
        AddProtocolString(QString());
    }
    return accepted;
}

void RequestEngine::expectReplyTo(const QByteArray &request)
{
    // What a reply must carry to be ours.
    const auto *frame = reinterpret_cast<const uint8_t *>(request.constData());
    const auto length = request.size();
    if (useTcp && length >= 7) {
        expectedTransaction_ = GetWordBE(frame);
        expectedUnit_ = frame[6];
    } else {
        expectedUnit_ = -1;
    }
    expectedAddress_ = (!useTcp && length >= 1) ? frame[0] : -1;
}

bool RequestEngine::SendCommand(int commandType, int address, const QByteArray &data, int tcpUnit)
{
    const CommandRow *row = FindCommandRow(commandType);
    if (!row || row->startRegister < 0) return false;
    uint8_t frame[MaxFrameLength + 2];
    const auto *d = reinterpret_cast<const uint8_t *>(data.constData());
    int length = 0;
    if (row->kind == KindRead) {
        length = useTcp ? BuildTcpReadRequest(frame, tcpUnit, 3, row->startRegister, row->registers)
                        : BuildRtuReadRequest(frame, address, 3, row->startRegister, row->registers);
    } else {
        if (data.size() != row->registers * 2) return false;
        length = useTcp ? BuildTcpWriteRequest(frame, tcpUnit, 16, row->startRegister, row->registers, d)
                        : BuildRtuWriteRequest(frame, address, 16, row->startRegister, row->registers, d);
    }
    CurrentCommandType = commandType;
    return SendModbusMessage(commandType, frame, length);
}

bool RequestEngine::GetModbusRegistersData(int functionOffset, int dataOffset)
{
    if (!IsReplyValidForCommand(ReplyBuffer, functionOffset, CurrentCommandType, manualFields)) return false;
    ProtocolLine = SuccessTextOfCommand(CurrentCommandType);
    AddProtocolString(ProtocolLine);
    if (const RegisterDecoder *decoder = decoders.find(CurrentCommandType))
        (*decoder)(ReplyBuffer, dataOffset);
    return true;
}

void RequestEngine::rejectSerial(const QString &line)
{
    AddProtocolString(line);
    ReplyStatus = 2;
    emit wake();
}

void RequestEngine::onSerialData(const QByteArray &data)
{
    if (data.isEmpty() || CurrentCommandType == 0) return;
    const QByteArray chunk = data.left(MaxChunk);
    const int n = static_cast<int>(chunk.size());
    const QString name = GetCommandInfoFromCommandType(CurrentCommandType);
    if (log_.isWriteProtocolChecked)
        AddProtocolString(
            QStringLiteral("Полученный ответ от устройства до проверок на правильность: ") + HexDump(chunk));

    // The reply accumulated so far plus this chunk, within the buffer's bounds.
    const int have = qMin(ReplyBytesReceived, ReplyBufferSize);
    const int room = ReplyBufferSize - have;
    QByteArray sofar = ReplyBuffer.left(have) + chunk.left(room);

    // An exception reply, however the driver chunked it.
    if (sofar.size() == 5) {
        const auto f = static_cast<uint8_t>(sofar[1]);
        if ((f == 0x81 || f == 0x83 || f == 0x84 || f == 0x90) && crcMatches(sofar, 5)) {
            ReplyBuffer.replace(0, 5, sofar);
            ReplyBytesReceived = 0;
            ProtocolLine = QStringLiteral("Пришло сообщение об ошибке команды Modbus.") +
                exceptionText(static_cast<uint8_t>(sofar[2]));
            AddProtocolString(ProtocolLine);
            status(ProtocolLine, true);
            ReplyStatus = 2;
            emit wake();
            return;
        }
    }

    int expected = 0;
    if (CurrentCommandType == CmdReadRegisterGroup) {
        expected = 2 * manualFields.count + 5;
    } else {
        const int c = GetCommandRegsNumberFromCommandType(CurrentCommandType);
        expected = c == -1 ? 8 : 2 * c + 5;
    }

    if (ReplyBytesReceived + n != expected) {
        // Incomplete (or overrun: it then never completes and the try times out).
        ReplyBuffer.replace(have, static_cast<int>(sofar.size()) - have, sofar.mid(have));
        ReplyBytesReceived += n;
        AddProtocolString(QStringLiteral(
            "Получен неполный ответ на команду, выполнен выход из процедуры приема данных ком-портом."));
        return;
    }
    ReplyBuffer.replace(0, expected, sofar.left(expected));
    ReplyComplete = true;
    ReplyBytesReceived = 0;
    AddProtocolString(QStringLiteral("Сформирован полный ответ, будет выполнена дальнейшая обработка."));

    const QByteArray reply = ReplyBuffer.left(expected);
    if (log_.isWriteProtocolChecked)
        AddProtocolString(QStringLiteral("Ответ на команду ") + name + QStringLiteral(": ") + HexDump(reply));
    const auto f = static_cast<uint8_t>(reply[1]);
    if (f == 1 || f == 3 || f == 4 || f == 16) {
        if (!crcMatches(reply, expected)) {
            rejectSerial(QStringLiteral("Возвращено неправильное значение контрольной суммы."));
            return;
        }
        if (expectedAddress_ >= 0 && static_cast<uint8_t>(reply[0]) != expectedAddress_) {
            rejectSerial(QStringLiteral("Возвращено неправильное значение адреса устройства."));
            return;
        }
        // A reply that does not match the command is rejected, not accepted.
        ReplyStatus = GetModbusRegistersData(RtuFunctionOffset, RtuDataOffset) ? 1 : 2;
        emit wake();
        return;
    }
    rejectSerial(QStringLiteral("Возвращено неправильное значение номера команды."));
}

void RequestEngine::ClientSocket1Read()
{
    const QByteArray data = ClientSocket1->readAll();
    if (CurrentCommandType == 0) {
        tcpPending_.clear();
        return;
    }
    tcpPending_ += data;
    // Assemble whole ADUs by the length in their header before looking at them.
    while (tcpPending_.size() >= 6) {
        const auto *p = reinterpret_cast<const uint8_t *>(tcpPending_.constData());
        const int rest = GetWordBE(p + 4);
        if (rest < 2 || rest > 254) {  // not a Modbus header: nothing usable in the stream
            tcpPending_.clear();
            return;
        }
        const int total = 6 + rest;
        if (tcpPending_.size() < total) return;
        const QByteArray adu = tcpPending_.left(total);
        tcpPending_.remove(0, total);
        const auto *a = reinterpret_cast<const uint8_t *>(adu.constData());
        if (GetWordBE(a) != expectedTransaction_ || GetWordBE(a + 2) != 0 ||
            (expectedUnit_ >= 0 && a[6] != expectedUnit_))
            continue;  // someone else's reply: keep waiting for ours
        ReplyBuffer.fill('\0');
        ReplyBuffer.replace(0, qMin(total, ReplyBufferSize), adu.left(ReplyBufferSize));
        if (log_.isWriteProtocolChecked)
            AddProtocolString(QStringLiteral("Ответ на команду ") +
                GetCommandInfoFromCommandType(CurrentCommandType) + QStringLiteral(": ") + HexDump(adu));
        const uint8_t f = a[TcpFunctionOffset];
        if (f == 3 || f == 16) {
            ReplyStatus = GetModbusRegistersData(TcpFunctionOffset, TcpDataOffset) ? 1 : 2;
            emit wake();
        } else {
            AddProtocolString(QStringLiteral("Возвращено неправильное значение номера команды."));
        }
    }
}

void RequestEngine::myClientSocket1Error(int error)
{
    const auto e = static_cast<QAbstractSocket::SocketError>(error);
    if (e == QAbstractSocket::HostNotFoundError || e == QAbstractSocket::NetworkError ||
        e == QAbstractSocket::RemoteHostClosedError) {
        ClientSocket1->abort();
        DeviceAnswering = false;
    }
    emit socketError(error);
    emit wake();
}

void RequestEngine::RequestBreakProc()
{
    log_.addTimeLine();
    AddProtocolString(QStringLiteral("Выполнение команды ") +
        GetCommandInfoFromCommandType(CurrentCommandType) + QStringLiteral(" было прервано пользователем."));
    BreakRequested = true;
    BatchOperationActive = false;
    RegularPollAllowed = true;
    setBothBusy(false);
    if (onBreak) onBreak();
    emit wake();
}

bool RequestEngine::connectSocket(const QString &host, quint16 port, int timeoutMs)
{
    if (socketConnected()) return true;
    ClientSocket1->abort();
    tcpPending_.clear();
    ClientSocket1->connectToHost(host, port);
    return waitUntil(
               [this] {
                   return socketConnected() || ClientSocket1->state() == QAbstractSocket::UnconnectedState;
               },
               timeoutMs) &&
        socketConnected();
}

void RequestEngine::closeSocket()
{
    ClientSocket1->abort();
    tcpPending_.clear();
}
