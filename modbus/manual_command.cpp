/*
 * Parses the fields of a manual Modbus command and sends it over the engine's current link.
 * parseManualCommand checks each text field, and for function 16 it also needs one value per
 * register. runManualCommand records start and count in manualFields_ and builds an RTU or TCP
 * frame. It then resets the reply state and sends through SendModbusMessage. After a successful
 * read it renders the reply bytes as memo lines.
 */
#include "modbus/request_engine.h"

#include "common/byte_order.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"

namespace {
bool toInt(const QString &text, int *out)
{
    bool ok = false;
    // Blanks around the number are ignored, and an empty field or "1.5" fails.
    const int v = text.trimmed().toInt(&ok);
    if (ok) *out = v;
    return ok;
}
}  // namespace

std::optional<ManualCommand> parseManualCommand(const QString &unit, const QString &function,
    const QString &start, const QString &count, const QString &values)
{
    ManualCommand cmd;
    if (!toInt(unit, &cmd.unit) || cmd.unit < 0 || cmd.unit > 255) return std::nullopt;
    if (!toInt(function, &cmd.function) || (cmd.function != 3 && cmd.function != 16)) return std::nullopt;
    if (!toInt(start, &cmd.start) || cmd.start < 0 || cmd.start > 65535) return std::nullopt;
    // The caps match one frame: 125 registers read give 250 data bytes, and 123 written give 246.
    const int maxCount = cmd.function == 3 ? 125 : 123;
    if (!toInt(count, &cmd.count) || cmd.count < 1 || cmd.count > maxCount) return std::nullopt;
    if (cmd.function == 16) {
        // Each value is an integer followed by ";" ("257;").
        QStringList parts = values.split(QLatin1Char(';'));
        // Only the empty part after a trailing ";" is dropped. So "1;2;" gives two values, and
        // "1;;2" fails on its empty middle part.
        if (!parts.isEmpty() && parts.last().trimmed().isEmpty()) parts.removeLast();
        if (parts.size() != cmd.count) return std::nullopt;
        for (const QString &p : parts) {
            int v = 0;
            // Both signed and unsigned 16-bit values are accepted, so -1 and 65535 both pass.
            if (!toInt(p, &v) || v < -32768 || v > 65535) return std::nullopt;
            cmd.values.push_back(v);
        }
    }
    return cmd;
}

bool RequestEngine::runManualCommand(const ManualCommand &cmd, int serialAddress, QStringList *memoLines)
{
    uint8_t frame[kMaxFrameLength + 2];
    int length = 0;
    // Reply bytes that no reply fills read as zero in the memo lines.
    ReplyBuffer.fill('\0');
    // The expected count and start of the register-group commands come from these fields, so they
    // are set before the reply arrives.
    manualFields_.start = cmd.start;
    manualFields_.count = cmd.count;
    if (cmd.function == 3) {
        CurrentCommandType = CmdReadRegisterGroup;
        // The RTU frame goes to serialAddress; cmd.unit addresses only the TCP frame.
        length = useTcp_ ? BuildTcpReadRequest(frame, cmd.unit, 3, cmd.start, cmd.count)
                         : BuildRtuReadRequest(frame, serialAddress, 3, cmd.start, cmd.count);
    } else {
        QByteArray data;
        for (int v : cmd.values) {
            // High byte v / 256 truncated toward zero, low byte v mod 256: -1 becomes 00 FF.
            data.append(static_cast<char>(static_cast<uint8_t>(v / 256)));
            // 257 gives 01 01. -257 gives FF FF, since -257 / 256 = -1 and -257 % 256 = -1.
            data.append(static_cast<char>(static_cast<uint8_t>(v % 256)));
        }
        const auto *d = reinterpret_cast<const uint8_t *>(data.constData());
        CurrentCommandType = CmdWriteRegisterGroup;
        length = useTcp_ ? BuildTcpWriteRequest(frame, cmd.unit, 16, cmd.start, cmd.count, d)
                         : BuildRtuWriteRequest(frame, serialAddress, 16, cmd.start, cmd.count, d);
    }
    ReplyComplete = false;
    ReplyBytesReceived = 0;
    ReplyStatus = ReplyStatus::Waiting;
    // On a failed send DeviceAnswering stays unchanged and no memo lines are added.
    if (!SendModbusMessage(CurrentCommandType, frame, length)) return false;
    DeviceAnswering = true;
    if (cmd.function == 3 && memoLines) {
        // On TCP the unit byte follows the 6 bytes of transaction, protocol and length. Register k
        // then sits at a + 3 + 2k, after the function and byte count.
        const int a = useTcp_ ? 6 : 0;  // address (unit) byte
        const auto *r = reinterpret_cast<const uint8_t *>(ReplyBuffer.constData());
        memoLines->append(QStringLiteral("Пришел ответ на команду чтения регистров протокола Modbus"));
        memoLines->append(QStringLiteral("Адрес устройства = ") + QString::number(r[a]));
        memoLines->append(QStringLiteral("Номер команды = ") + QString::number(r[a + 1]));
        memoLines->append(QStringLiteral("Количество байт = ") + QString::number(r[a + 2]));
        for (int k = 0; k < cmd.count; ++k)
            memoLines->append(QStringLiteral("Содержимое ") + QString::number(cmd.start + k) +
                QStringLiteral("-го регистра = ") + QString::number(GetWordBE(r + a + 3 + 2 * k)));
    }
    return true;
}
