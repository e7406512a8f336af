// The receive side of the engine: bytes of either link go through the link's reply
// assembler; its decisions are logged and turned into the ReplyStatus of the try.
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/log_format.h"
#include "modbus/request_engine.h"

#include <cstring>

namespace {
// Chunk lines written per try; past them only a count (a device spewing bytes must not
// grow the log without bound).
constexpr int kLoggedChunksPerTry = 16;

// Maps a Modbus exception code to the text appended to the exception log line; any code other than
// 1, 2, 3 and 6 gives an empty string, so the line ends without detail.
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

// The log line for a frame the assembler refused; any reason other than the three header
// mismatches falls to the bytes-without-header text.
QString refuseText(RefuseReason reason)
{
    switch (reason) {
    case RefuseReason::Transaction:
        return QStringLiteral("Возвращено неправильное значение номера транзакции.");
    case RefuseReason::Protocol:
        return QStringLiteral("Возвращено неправильное значение идентификатора протокола.");
    case RefuseReason::Unit:
        return QStringLiteral("Возвращено неправильное значение номера устройства.");
    default:
        return QStringLiteral("Получены байты без заголовка ответа.");
    }
}

// Wraps the bytes without copying them, so the result is only valid while `p` is; each caller
// passes it straight to hexDump.
QByteArray raw(const uint8_t *p, int n)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(p), n);
}
}  // namespace

// Collapses the failures into the command-line names: NotConnected and Closed both read "closed",
// and None as well as NoReply fall to "no-reply".
QString requestFailureKind(RequestFailure f)
{
    switch (f) {
    case RequestFailure::Exception:
        return QStringLiteral("exception");
    case RequestFailure::Rejected:
        return QStringLiteral("rejected");
    case RequestFailure::NotConnected:
    case RequestFailure::Closed:
        return QStringLiteral("closed");
    case RequestFailure::Interrupted:
        return QStringLiteral("interrupted");
    default:
        return QStringLiteral("no-reply");
    }
}

// The int is cast to uint8_t first, so only its low byte picks the text (257 gives the text of
// code 1).
QString exceptionCodeText(int code)
{
    return exceptionText(static_cast<uint8_t>(code));
}

// Serial bytes are passed on only while the serial port is the selected link; with useTcp_ set
// they are dropped here.
void RequestEngine::onSerialData(const QByteArray &chunk)
{
    if (!useTcp_)
        onLinkData(reinterpret_cast<const uint8_t *>(chunk.constData()), static_cast<int>(chunk.size()));
}

// Writes one hex line per chunk for the first kLoggedChunksPerTry chunks of a try; later chunks
// only add to unloggedBytes_, which logNoiseTotal reports once when the try ends.
void RequestEngine::logChunk(const uint8_t *data, int length)
{
    if (!log_.isWriteProtocolChecked) return;
    if (loggedChunks_ < kLoggedChunksPerTry) {
        ++loggedChunks_;
        AddProtocolString(QStringLiteral("Полученный ответ от устройства до проверок на правильность: ") +
            hexDump(raw(data, length)));
    } else {
        unloggedBytes_ += length;
    }
}

// Called as a try closes; the counter is reset even when logging is off, so the next try starts
// from zero.
void RequestEngine::logNoiseTotal()
{
    if (unloggedBytes_ > 0 && log_.isWriteProtocolChecked)
        AddProtocolString(
            QStringLiteral("Не записаны в протокол байты, полученные далее во время попытки: ") +
            QString::number(unloggedBytes_) + QLatin1Char('.'));
    unloggedBytes_ = 0;
}

// Records the rejecting line for lastRejectReason(), ends the try as Rejected and wakes the
// waiting loop so it stops before its time-out.
void RequestEngine::reject(const QString &line)
{
    lastRejectReason_ = line;
    AddProtocolString(line);
    ReplyStatus = ReplyStatus::Rejected;
    emit wake();
}

// Feeds a chunk to the assembler of the link the try went over and hands each decided frame to
// takeOutcome; one chunk may hold several frames, so the loop runs until the assembler needs more
// bytes or the status leaves Waiting.
void RequestEngine::onLinkData(const uint8_t *data, int length)
{
    // Bytes outside a try (none in progress, or its reply already decided) are dropped.
    if (length <= 0 || CurrentCommandType == 0 || !tryOpen_ || ReplyStatus != ReplyStatus::Waiting) return;
    // Read before logChunk counts this chunk, so the incomplete-reply line below is written only
    // for chunks that were themselves logged.
    const bool chunkLines = loggedChunks_ < kLoggedChunksPerTry;
    if (!tryOverTcp_) logChunk(data, length);
    // The TCP branch returns only from inside its loop, so TCP bytes never reach the RTU
    // assembler.
    if (tryOverTcp_) {
        tcp_.append(data, length);
        for (;;) {
            const AssemblyOutcome o = tcp_.next();
            if (o == AssemblyOutcome::Incomplete) return;
            takeOutcome(o, tcp_.frame(), tcp_.frameLength());
            if (ReplyStatus != ReplyStatus::Waiting) return;
        }
    }
    rtu_.append(data, length);
    for (;;) {
        const AssemblyOutcome o = rtu_.next();
        if (o == AssemblyOutcome::Incomplete) break;
        takeOutcome(o, rtu_.frame(), rtu_.frameLength());
        if (ReplyStatus != ReplyStatus::Waiting) return;
    }
    // The bytes the RTU assembler still holds toward an unfinished frame.
    ReplyBytesReceived = rtu_.held();
    if (chunkLines && log_.isWriteProtocolChecked && rtu_.held() > 0)
        AddProtocolString(QStringLiteral(
            "Получен неполный ответ на команду, выполнен выход из процедуры приема данных ком-портом."));
}

// Turns one assembler decision into a ReplyStatus: a refused frame leaves the try waiting, a
// complete one is validated and decoded, an exception or a failed check rejects it; each frame
// that is not refused is first copied into ReplyBuffer.
void RequestEngine::takeOutcome(AssemblyOutcome outcome, const uint8_t *frame, int length)
{
    const bool logging = log_.isWriteProtocolChecked;
    const int functionOffset = tryOverTcp_ ? kTcpFunctionOffset : kRtuFunctionOffset;
    if (outcome == AssemblyOutcome::Refused) {
        // Someone else's reply or stray bytes: say why, keep waiting for ours.
        if (logging && loggedChunks_ < kLoggedChunksPerTry) {
            ++loggedChunks_;
            AddProtocolString(QStringLiteral("Ответ на команду ") + commandName() + QStringLiteral(": ") +
                hexDump(raw(frame, length)));
            AddProtocolString(refuseText(tcp_.refuseReason()));
        } else {
            unloggedBytes_ += length;
        }
        return;
    }
    // At most ReplyBuffer's size (259 bytes) is copied, so a longer frame is cut instead of
    // overrunning the buffer.
    std::memcpy(
        ReplyBuffer.data(), frame, static_cast<size_t>(qMin(length, static_cast<int>(ReplyBuffer.size()))));
    // RTU only: the held byte count is reset, and ReplyComplete is set for anything but an
    // exception reply.
    if (!tryOverTcp_) {
        ReplyBytesReceived = 0;
        if (outcome != AssemblyOutcome::Exception) {
            ReplyComplete = true;
            if (logging)
                AddProtocolString(
                    QStringLiteral("Сформирован полный ответ, будет выполнена дальнейшая обработка."));
        }
    }
    if (logging && outcome != AssemblyOutcome::Exception)
        AddProtocolString(QStringLiteral("Ответ на команду ") + commandName() + QStringLiteral(": ") +
            hexDump(raw(frame, length)));
    switch (outcome) {
    case AssemblyOutcome::Complete:
        // A reply that does not match the command is rejected, not accepted.
        if (GetModbusRegistersData(functionOffset, tryOverTcp_ ? kTcpDataOffset : kRtuDataOffset)) {
            ReplyStatus = ReplyStatus::Accepted;
            emit wake();
        } else {
            reject(QStringLiteral("Ответ не соответствует команде."));
        }
        return;
    case AssemblyOutcome::Exception: {
        // The exception code is the byte right after the function byte.
        const uint8_t code = frame[functionOffset + 1];
        lastFailure_ = RequestFailure::Exception;
        lastExceptionCode_ = code;
        ProtocolLine = QStringLiteral("Пришло сообщение об ошибке команды Modbus.") + exceptionText(code);
        AddProtocolString(ProtocolLine);
        // Unlike the other rejects this also shows a red status text, and it bypasses reject(), so
        // lastRejectReason_ keeps its earlier value.
        status(ProtocolLine, true);
        ReplyStatus = ReplyStatus::Rejected;
        emit wake();
        return;
    }
    case AssemblyOutcome::BadCrc:
        reject(QStringLiteral("Возвращено неправильное значение контрольной суммы."));
        break;
    case AssemblyOutcome::WrongAddress:
        reject(QStringLiteral("Возвращено неправильное значение адреса устройства."));
        break;
    case AssemblyOutcome::BadFunction:
        reject(QStringLiteral("Возвращено неправильное значение номера команды."));
        break;
    case AssemblyOutcome::BadLength:
        reject(QStringLiteral("Возвращено неправильное значение длины ответа."));
        break;
    default:
        break;
    }
    // Reached only after a failed check; an Exception left by an earlier try of the same request
    // is cleared, so SendModbusMessage reports this request as Rejected.
    if (lastFailure_ == RequestFailure::Exception) lastFailure_ = RequestFailure::None;
}
