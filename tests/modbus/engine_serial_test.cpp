/*
 * Tests the request engine over the scripted serial line, plus the parsing of manual command
 * input. Each engine test scripts the reply chunks for every written frame and calls
 * `sendCommand`. `sendCommand` returns only after the exchange ends, by an accepted reply,
 * rejected or unanswered tries, a break, or closing. The test then checks the captured log lines,
 * the status text and the engine's flags. The constants are the exact log texts expected, and
 * `attemptLine` builds the numbered line for an abandoned try with its reason.
 */
#include "engine_fixture.h"

#include "common/scripted_dialogs.h"
#include "frame/link_busy_flags.h"
#include "modbus/frames.h"
#include "modbus/log_format.h"

#include <QElapsedTimer>

namespace {
QString u(const char *s)
{
    return QString::fromUtf8(s);
}
const QString kIdentityName = u("чтения данных о подключенных устройствах КТЗ-РПН");
const QString kIncomplete =
    u("Получен неполный ответ на команду, выполнен выход из процедуры приема данных ком-портом.");
const QString kComplete = u("Сформирован полный ответ, будет выполнена дальнейшая обработка.");
const QString kIdentityOk = u("Команда чтения данных о подключенных устройствах КТЗ-РПН успешно выполнена.");
// Identity reply of device 1: 4 registers, 13 bytes with CRC.
const QByteArray kIdentityReply = withCrc("01 03 08 00 09 00 BB 00 00 01 04");

// `why` is one of `kTimeout` or `kRejected` and completes the sentence after the try number.
QString attemptLine(int n, const char *why)
{
    return u("Прервана команда ") + kIdentityName + u(". Прервана попытка № ") + QString::number(n) + u(why);
}
const char *kTimeout = " из-за наступления тайм-аута. Устройство не ответило.";
const char *kRejected = " из-за ошибки контрольной суммы.";
}  // namespace

// The reply arrives as 3 bytes, then 10. The first chunk must be logged as incomplete before the
// complete line. The decoder is handed the 8 data bytes that follow the 3-byte header.
TEST_F(EngineTest, SplitSerialReplyIsAssembledAndDecoded)
{
    useSerial();
    QByteArray decoded;
    engine.decoders().set(
        CmdReadDeviceIdentity, [&](const QByteArray &r, int off) { decoded = r.mid(off, 8); });
    serial.answer = [](const QByteArray &, int) {
        return QList<QByteArray> {kIdentityReply.left(3), kIdentityReply.mid(3)};
    };
    ASSERT_TRUE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    // The request reads 4 registers starting at 0 from unit 1.
    EXPECT_EQ(serial.written.at(0), withCrc("01 03 00 00 00 04"));
    EXPECT_EQ(decoded, kIdentityReply.mid(3, 8));
    const auto incomplete = lines.indexOf(kIncomplete);
    const auto complete = lines.indexOf(kComplete);
    ASSERT_GE(incomplete, 0);
    EXPECT_GT(complete, incomplete);
    EXPECT_EQ(countLines(kIdentityOk), 1);
    EXPECT_TRUE(lines.contains(u("Ответ на команду ") + kIdentityName + ": " + hexDump(kIdentityReply)));
    // The sent header is logged as "01h03h..." and is followed by its CRC in `hexDump` form.
    EXPECT_TRUE(lines.contains(
        u("Посылаемая команда: 01h03h00h00h00h04h") + hexDump(withCrc("01 03 00 00 00 04").right(2))));
    EXPECT_TRUE(engine.deviceAnswering());
    EXPECT_GE(serial.discards, 1);  // pending input dropped before the try
}

// The first answer is an exception: function 3 with the high bit set, code 2, and a CRC. It
// arrives one byte per chunk. It is logged, the try is rejected, and the retry's good reply
// completes the command with two frames written.
TEST_F(EngineTest, ExceptionReplyIsLoggedRejectedAndRetried)
{
    useSerial();
    const QByteArray exception = QByteArray::fromHex("018302C0F1");
    // Delivered byte by byte the first time, as a USB adapter may; then a good reply.
    serial.answer = [&](const QByteArray &, int i) {
        if (i == 0) {
            QList<QByteArray> chunks;
            for (char c : exception) chunks << QByteArray(1, c);
            return chunks;
        }
        return QList<QByteArray> {kIdentityReply};
    };
    ASSERT_TRUE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    const QString line =
        u("Пришло сообщение об ошибке команды Modbus. Код ошибки = 2: неправильный адрес данных в запросе.");
    EXPECT_EQ(countLines(line), 1);
    EXPECT_EQ(countLines(attemptLine(1, kRejected)), 1);
    EXPECT_EQ(serial.written.size(), 2);
    EXPECT_EQ(countLines(kIdentityOk), 1);
}

// One try per command, so each exception fails the command. The case with an empty tail expects
// nothing after "Modbus." for its code. A rejecting device still counts as answering.
TEST_F(EngineTest, ExceptionCodeTexts)
{
    useSerial();
    engine.setNumberOfTryouts(1);
    struct Case {
        const char *hex;
        const char *tail;
    } cases[] = {
        {"01 83 01", " Код ошибки = 1: неправильный код функции."},
        {"01 90 03", " Код ошибки = 3: неправильная величина в поле данных запроса."},
        {"01 84 06", " Код ошибки = 6: подчиненное устройство занято. Следует повторить команду позже."},
        {"01 81 04", ""},
    };
    for (const auto &c : cases) {
        lines.clear();
        // `c` is captured by reference, which holds because the lambda is used only within its own
        // iteration.
        serial.answer = [&](const QByteArray &, int) { return QList<QByteArray> {withCrc(c.hex)}; };
        EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
        const QString text = u("Пришло сообщение об ошибке команды Modbus.") + u(c.tail);
        EXPECT_EQ(countLines(text), 1) << c.hex;
        EXPECT_TRUE(engine.deviceAnswering()) << "a rejecting device still answers";
    }
}

// First try: the last CRC byte is flipped. Second try: a valid frame with function 5. Both tries
// are rejected for different reasons, so the status is red "unavailable" while `deviceAnswering`
// stays true.
TEST_F(EngineTest, CrcFailureAndWrongFunctionAreRejected)
{
    useSerial();
    engine.setNumberOfTryouts(2);
    QByteArray bad = kIdentityReply;
    bad[12] = static_cast<char>(bad[12] ^ 0xFF);
    serial.answer = [&](const QByteArray &, int i) {
        return QList<QByteArray> {i == 0 ? bad : withCrc("01 05 08 00 09 00 BB 00 00 01 04")};
    };
    EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    EXPECT_EQ(countLines(u("Возвращено неправильное значение контрольной суммы.")), 1);
    EXPECT_EQ(countLines(u("Возвращено неправильное значение номера команды.")), 1);
    EXPECT_EQ(countLines(attemptLine(1, kRejected)), 1);
    EXPECT_EQ(countLines(attemptLine(2, kRejected)), 1);
    EXPECT_TRUE(engine.deviceAnswering());
    EXPECT_EQ(statusText, u("Прервана команда ") + kIdentityName + u(". Устройство недоступно."));
    EXPECT_TRUE(statusRed);
}

// The CRC is valid, but the byte count says 6 while 8 data bytes follow. Only that check can fail,
// and the decoder must not run.
TEST_F(EngineTest, ReplyThatFailsValidationIsRejectedNotAccepted)
{
    useSerial();
    engine.setNumberOfTryouts(1);
    // A well-formed 13-byte reply whose byte count does not match the command.
    serial.answer = [](const QByteArray &, int) {
        return QList<QByteArray> {withCrc("01 03 06 00 09 00 BB 00 00 01 04")};
    };
    bool decoded = false;
    engine.decoders().set(CmdReadDeviceIdentity, [&](const QByteArray &, int) { decoded = true; });
    EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    EXPECT_FALSE(decoded);
    EXPECT_EQ(countLines(kIdentityOk), 0);
    EXPECT_EQ(countLines(attemptLine(1, kRejected)), 1);
}

// A correct frame from unit 2 while unit 1 was asked is not accepted.
TEST_F(EngineTest, ReplyFromAnotherAddressIsRejected)
{
    useSerial();
    engine.setNumberOfTryouts(1);
    serial.answer = [](const QByteArray &, int) {
        return QList<QByteArray> {withCrc("02 03 08 00 09 00 BB 00 00 01 04")};
    };
    EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    EXPECT_EQ(countLines(kIdentityOk), 0);
}

// No script is set, so the line stays silent for three tries of 150 ms each. The 10 ms slack
// allows for timer rounding. `deviceNotAnswering` fires once per command, not once per try.
TEST_F(EngineTest, SilentDeviceGivesThreeNumberedTimeoutsAndTheSummary)
{
    useSerial();
    engine.setBatchOperationActive(true);
    int notAnswering = 0;
    QObject::connect(&engine, &RequestEngine::deviceNotAnswering, [&] { ++notAnswering; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    EXPECT_GE(clock.elapsed(), 3 * engine.respondWaitingTimeout() - 10);
    EXPECT_EQ(countLines(attemptLine(4, kTimeout)), 0) << "three tries, no more";
    int previous = -1;
    for (int n = 1; n <= 3; ++n) {
        const auto at = lines.indexOf(attemptLine(n, kTimeout));
        ASSERT_GT(at, previous) << n;
        previous = static_cast<int>(at);
    }
    const auto summary = lines.indexOf(u("Произошла ошибка при установлении связи с устройством."));
    EXPECT_GT(summary, previous);
    // The summary is followed by the unavailable line and a blank line, in that order.
    EXPECT_EQ(lines.at(summary + 1), u("Прервана команда ") + kIdentityName + u(". Устройство недоступно."));
    EXPECT_EQ(lines.at(summary + 2), QString());
    EXPECT_FALSE(engine.deviceAnswering());
    EXPECT_EQ(notAnswering, 1) << "the window shows the box";
    EXPECT_EQ(engine.lastFailure(), RequestFailure::NoReply);
    EXPECT_FALSE(engine.serialLinkBusy());
    EXPECT_FALSE(engine.socketLinkBusy());
}

// The time-out is 5 s, and the break comes at 50 ms with both busy flags set beforehand. The wait
// ends at once, the current command is cleared, the serial link is released, and only one frame
// was sent.
TEST_F(EngineTest, BreakEndsTheWaitAtOnce)
{
    useSerial();
    engine.setRespondWaitingTimeout(5000);
    LinkBusyFlags::set(engine, BusyLinks::Both, true);
    QTimer::singleShot(50, [&] { engine.RequestBreakProc(); });
    EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    // Ended by the break, not by the time-out: no try was counted as unanswered.
    EXPECT_EQ(countLines(attemptLine(1, kTimeout)), 0);
    EXPECT_EQ(countLines(u("Выполнение команды ") + kIdentityName + u(" было прервано пользователем.")), 1);
    EXPECT_EQ(statusText, u("Прервана команда ") + kIdentityName + u("."));
    EXPECT_EQ(engine.currentCommandType(), 0);
    EXPECT_FALSE(engine.serialLinkBusy());
    EXPECT_EQ(serial.written.size(), 1);
}

// Closing during a wait fails the command but leaves both links marked busy, so nothing new starts
// while the engine shuts down.
TEST_F(EngineTest, ClosingDuringAWaitKeepsTheLinksBusy)
{
    useSerial();
    engine.setRespondWaitingTimeout(5000);
    QTimer::singleShot(30, [&] { engine.setClosing(); });
    EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    EXPECT_TRUE(engine.serialLinkBusy());
    EXPECT_TRUE(engine.socketLinkBusy());
    EXPECT_TRUE(engine.isClosing());
}

// Bytes with no command pending are neither logged nor change the reply status.
TEST_F(EngineTest, BytesWhileIdleAreDroppedSilently)
{
    useSerial();
    engine.onSerialData(kIdentityReply);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(engine.replyStatus(), ReplyStatus::Waiting);
}

// Two replies in one chunk still succeed. Only the first 13 bytes of the buffer are compared.
TEST_F(EngineTest, BytesPastACompleteReplyAreNotPartOfIt)
{
    useSerial();
    engine.setNumberOfTryouts(1);
    serial.answer = [](const QByteArray &, int) {
        return QList<QByteArray> {kIdentityReply + kIdentityReply};
    };
    EXPECT_TRUE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    EXPECT_EQ(engine.replyBuffer().left(kIdentityReply.size()), kIdentityReply);
}

// Reading 2 registers from 100 gives the frame 01 03 00 64 00 02, since 100 is 0x64. The register
// words come out unsigned: FFFF prints as 65535. The write uses function 16 at 1000 (0x03E8), and
// its reply echoes the address and the count.
TEST_F(EngineTest, ManualCommandReadsAndWritesRegisterGroups)
{
    useSerial();
    serial.answer = [](const QByteArray &frame, int) {
        if (static_cast<uint8_t>(frame[1]) == 3) return QList<QByteArray> {withCrc("01 03 04 00 01 FF FF")};
        return QList<QByteArray> {withCrc("01 10 03 E8 00 01")};
    };
    const auto read = parseManualCommand("1", "3", "100", "2", "");
    ASSERT_TRUE(read.has_value());
    QStringList memo;
    ASSERT_TRUE(engine.runManualCommand(*read, 1, &memo));
    EXPECT_EQ(serial.written.last(), withCrc("01 03 00 64 00 02"));
    EXPECT_EQ(memo,
        (QStringList {u("Пришел ответ на команду чтения регистров протокола Modbus"),
            u("Адрес устройства = 1"), u("Номер команды = 3"), u("Количество байт = 4"),
            u("Содержимое 100-го регистра = 1"), u("Содержимое 101-го регистра = 65535")}));

    const auto write = parseManualCommand("1", "16", "1000", "1", "-1;");
    ASSERT_TRUE(write.has_value());
    ASSERT_TRUE(engine.runManualCommand(*write, 1, nullptr));
    EXPECT_EQ(serial.written.last(), withCrc("01 10 03 E8 00 01 02 00 FF"));
    EXPECT_EQ(countLines(u("Команда записи группы регистров устройства КТЗ-РПН успешно выполнена.")), 1);
}

// Only functions 3 and 16 pass. The start must be within 0..65535 and a read count within 1..125.
// For a write, the number of `;`-separated numbers must equal the count, and the trailing `;` is
// optional. A unit or function that is not a number is refused.
TEST(ManualCommandInput, OutOfRangeFieldsAreRefused)
{
    struct Case {
        const char *unit, *f, *start, *count, *values;
        bool ok;
    } cases[] = {
        {"1", "3", "100", "4", "", true},
        {"1", "4", "100", "4", "", false},
        {"1", "3", "-1", "4", "", false},
        {"1", "3", "65536", "4", "", false},
        {"1", "3", "0", "0", "", false},
        {"1", "3", "0", "125", "", true},
        {"1", "3", "0", "126", "", false},
        {"1", "16", "0", "124", "", false},
        {"1", "16", "1000", "1", "263;", true},
        {"1", "16", "1000", "1", "263", true},
        {"1", "16", "1000", "2", "263;", false},
        {"1", "16", "1000", "1", "1;2;", false},
        {"1", "16", "1000", "1", "x;", false},
        {"abc", "3", "0", "1", "", false},
        {"1", "", "0", "1", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseManualCommand(c.unit, c.f, c.start, c.count, c.values).has_value(), c.ok)
            << c.f << " " << c.start << " " << c.count << " " << c.values;
}

// Two hundred 10-byte chunks arrive with no gap. Only the first chunks, at most 16, are logged one
// by one. The rest are summed in one line: with 16 logged, that is 10 × 184 = 1840 bytes. The
// whole log stays under 60 lines.
TEST_F(EngineTest, NoiseOnTheLineKeepsTheLogBounded)
{
    useSerial();
    engine.setNumberOfTryouts(1);
    serial.chunkDelayMs = 0;
    const QByteArray noise(10, '\x55');
    serial.answer = [&](const QByteArray &, int) { return QList<QByteArray>(200, noise); };
    EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    int chunkLines = 0;
    for (const QString &l : lines)
        if (l.startsWith(u("Полученный ответ от устройства до проверок на правильность: "))) ++chunkLines;
    EXPECT_GT(chunkLines, 0);
    EXPECT_LE(chunkLines, 16);
    EXPECT_TRUE(lines.contains(u("Не записаны в протокол байты, полученные далее во время попытки: ") +
        QString::number(10 * (200 - chunkLines)) + u(".")));
    EXPECT_LT(lines.size(), 60);
}
