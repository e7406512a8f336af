// The request engine over the real serial component on a pty, with the test playing the
// device on the master side: a split reply, an exception reply, a silent device and a bad
// checksum, as they arrive through the port's threads and OnDataReceived.
#include "common/byte_order.h"
#include "common/scripted_dialogs.h"
#include "modbus/command_table.h"
#include "modbus/crc.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"
#include "serial/comm_port.h"
#include "serial/comm_port_serial_link.h"
#include "tests/support/pty_pair.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Appends the Modbus CRC of the bytes, written with PutWordBE. The length is passed as one byte,
// so the frames built here stay short.
QByteArray withCrc(const char *hex)
{
    QByteArray b = QByteArray::fromHex(hex);
    uint8_t crc[2];
    PutWordBE(ModbusCrc16(reinterpret_cast<const uint8_t *>(b.constData()), uint8_t(b.size())), crc);
    return b + QByteArray(reinterpret_cast<const char *>(crc), 2);
}

// Slave 1, function 3, four registers from address 0.
const QByteArray kRequest = withCrc("01 03 00 00 00 04");               // CmdReadDeviceIdentity
// The header 01 03 08, then eight data bytes for the four registers, then the two CRC bytes.
const QByteArray kReply = withCrc("01 03 08 00 09 00 BB 00 00 01 04");  // 13 bytes
const QString kName = u("чтения данных о подключенных устройствах КТЗ-РПН");

// Builds the exact line the engine logs when a try is abandoned; the reason is appended as given,
// so each reason text starts with a space.
QString attemptLogLine(int n, const char *why)
{
    return u("Прервана команда ") + kName + u(". Прервана попытка № ") + QString::number(n) + u(why);
}
const char *kTimedOut = " из-за наступления тайм-аута. Устройство не ответило.";
const char *kRejected = " из-за ошибки контрольной суммы.";

// One answer of the device: chunks written with a pause before each.
struct Chunk {
    QByteArray bytes;
    int pauseMs;
};
using Answer = std::vector<Chunk>;

// Plays the device on the master side: for the i-th request read, writes answers[i]
// (none: stays silent).
class Device
{
public:
    // The thread starts in the constructor, so the device is already reading before the test sends
    // its request.
    Device(PtyPair &pty, std::vector<Answer> answers) : pty_(pty), answers_(std::move(answers))
    {
        thread_ = std::thread([this] { run(); });
    }
    // Setting stop_ lets run() leave its loop once its current receive returns empty, so join()
    // can finish.
    ~Device()
    {
        stop_ = true;
        thread_.join();
    }
    // Returns a copy under the lock, because run() keeps appending from its own thread.
    std::vector<QByteArray> requests()
    {
        std::lock_guard<std::mutex> g(m_);
        return requests_;
    }

private:
    void run()
    {
        size_t index = 0;
        while (!stop_) {
            // Reads up to one request's length with a 50 ms limit; an empty result just loops,
            // which keeps stop_ checked.
            const QByteArray request = pty_.receive(kRequest.size(), 50);
            if (request.isEmpty()) continue;
            {
                std::lock_guard<std::mutex> g(m_);
                requests_.push_back(request);
            }
            // Requests past the end of answers get no reply, so an empty answers list plays a
            // device that stays silent on every try.
            if (index < answers_.size()) {
                for (const Chunk &c : answers_[index]) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
                    pty_.send(c.bytes);
                }
            }
            // The index advances for every request read, answered or not, so answers[i] always
            // pairs with the i-th request.
            ++index;
        }
    }

    PtyPair &pty_;
    std::vector<Answer> answers_;
    std::atomic<bool> stop_ {false};
    std::mutex m_;
    std::vector<QByteArray> requests_;
    std::thread thread_;
};

class RtuOverPty : public ::testing::Test
{
protected:
    // The port is opened on the pty's slave end at 38400 baud. Every chunk that comes through the
    // link is counted and then fed to the engine.
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        port.setPortName(pty.slavePath());
        port.SetBaud(38400);
        port.OpenPort();
        ASSERT_TRUE(port.Open());
        link.deliverTo([this](const QByteArray &chunk) {
            ++chunks;
            engine.onSerialData(chunk);
        });
        // Both log flags are on, so protocol lines reach onScreenLine and land in lines, where the
        // tests search for them.
        log.isWriteProtocolChecked = true;
        log.isShowProtocolOnScreenChecked = true;
        log.onScreenLine = [this](const QString &l) { lines << l; };
        // Keeps the latest status and every red one, since later statuses overwrite statusText.
        engine.setStatusHandler([this](const QString &t, bool red) {
            statusText = t;
            statusRed = red;
            if (red) redTexts << t;
        });
        engine.setUseTcp(false);
        engine.setSerialLink(&link);
        engine.setBatchOperationActive(false);
        // With 300 ms and three tries, a silent device keeps sendCommand busy for at least 900 ms,
        // as the time-out test checks.
        engine.setRespondWaitingTimeout(300);
        engine.setNumberOfTryouts(3);
        // The decoder keeps eight bytes from the offset it is given; for kReply these are the data
        // bytes after 01 03 08, that is kReply.mid(3, 8).
        engine.decoders().set(
            CmdReadDeviceIdentity, [this](const QByteArray &r, int off) { decoded = r.mid(off, 8); });
    }
    int count(const QString &line) const { return int(lines.count(line)); }

    // Members are built in declaration order, so port exists before link and log before engine;
    // they are destroyed in reverse.
    ScopedScriptedDialogs dialogsSeen;
    PtyPair pty;
    TCommPort port;
    CommPortSerialLink link {port};
    ExchangeLog log;
    RequestEngine engine {log};
    QStringList lines, redTexts;
    QString statusText;
    bool statusRed = false;
    QByteArray decoded;
    int chunks = 0;
};

TEST_F(RtuOverPty, ReplySplitIntoThreeAndTenBytesIsAssembled)
{
    // Three bytes come at once and the other ten after 40 ms. The engine must log an incomplete
    // reply, keep waiting and then assemble all 13 bytes.
    Device device(pty, {{{kReply.left(3), 0}, {kReply.mid(3), 40}}});
    ASSERT_TRUE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    EXPECT_EQ(device.requests().at(0), kRequest);
    EXPECT_EQ(decoded, kReply.mid(3, 8));
    EXPECT_EQ(chunks, 2);
    const auto incomplete = lines.indexOf(
        u("Получен неполный ответ на команду, выполнен выход из процедуры приема данных ком-портом."));
    const auto complete = lines.indexOf(u("Сформирован полный ответ, будет выполнена дальнейшая обработка."));
    ASSERT_GE(incomplete, 0);
    EXPECT_GT(complete, incomplete);
    EXPECT_EQ(count(u("Команда чтения данных о подключенных устройствах КТЗ-РПН успешно выполнена.")), 1);
    EXPECT_TRUE(engine.deviceAnswering());
}

TEST_F(RtuOverPty, ExceptionReplyIsRejectedAndRetriedHoweverItIsChunked)
{
    // Slave 1, function 0x83 (function 3 with its error bit set), exception code 2, then its CRC.
    const QByteArray exception = QByteArray::fromHex("018302C0F1");
    // Each chunking adds up to the five bytes: the whole frame, byte by byte, and 2 + 3.
    const std::vector<std::vector<int>> chunkings = {{5}, {1, 1, 1, 1, 1}, {2, 3}};
    for (const auto &sizes : chunkings) {
        lines.clear();
        redTexts.clear();
        Answer first;
        int at = 0;
        for (int n : sizes) {
            // Every piece but the first waits 20 ms, so the later pieces come after a pause.
            first.push_back({exception.mid(at, n), at == 0 ? 0 : 20});
            at += n;
        }
        // The first try gets the exception and the second the good reply, so each round succeeds
        // after exactly two requests.
        Device device(pty, {first, {{kReply, 0}}});
        ASSERT_TRUE(engine.sendCommand(CmdReadDeviceIdentity, 1)) << sizes.size();
        const QString line = u("Пришло сообщение об ошибке команды Modbus. Код ошибки = 2: "
                               "неправильный адрес данных в запросе.");
        EXPECT_EQ(count(line), 1) << sizes.size();
        EXPECT_TRUE(redTexts.contains(line));
        EXPECT_EQ(count(attemptLogLine(1, kRejected)), 1);
        EXPECT_EQ(device.requests().size(), 2u);
        EXPECT_EQ(decoded, kReply.mid(3, 8));
    }
}

TEST_F(RtuOverPty, SilentDeviceGivesThreeNumberedTimeouts)
{
    Device device(pty, {});
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    // Three unanswered tries of 300 ms each cannot finish in under 900 ms.
    EXPECT_GE(clock.elapsed(), 3 * engine.respondWaitingTimeout());
    QList<qsizetype> at;
    for (int n = 1; n <= 3; ++n) {
        at << lines.indexOf(attemptLogLine(n, kTimedOut));
        EXPECT_GE(at.last(), 0) << n;
    }
    // The three try lines must appear in the order 1, 2, 3, and the summary line after the third.
    EXPECT_TRUE(at[0] < at[1] && at[1] < at[2]);
    const auto summary = lines.indexOf(u("Произошла ошибка при установлении связи с устройством."));
    EXPECT_GT(summary, at[2]);
    EXPECT_EQ(statusText, u("Прервана команда ") + kName + u(". Устройство недоступно."));
    EXPECT_TRUE(statusRed);
    EXPECT_FALSE(engine.deviceAnswering());
    EXPECT_EQ(device.requests().size(), 3u);
}

TEST_F(RtuOverPty, ReplyWithBadChecksumIsRejectedOnEveryTry)
{
    QByteArray bad = kReply;
    // XOR with 0x5A changes the last CRC byte, so the frame has the right length but fails the
    // check.
    bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 0x5A);
    Device device(pty, {{{bad, 0}}, {{bad, 0}}, {{bad, 0}}});
    EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    EXPECT_EQ(count(u("Возвращено неправильное значение контрольной суммы.")), 3);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(count(attemptLogLine(n, kRejected)), 1) << n;
    // The device sent bytes on every try, so it still counts as answering; only the decoder never
    // ran.
    EXPECT_TRUE(engine.deviceAnswering());
    EXPECT_TRUE(decoded.isEmpty());
}

TEST_F(RtuOverPty, ClosingThePortDuringAWaitEndsTheRequest)
{
    Device device(pty, {});
    int closes = 0;
    // Counts closes and breaks the engine's wait from inside the port's close event.
    port.OnClose = [&](TCommPort *) {
        ++closes;
        engine.requestBreak();  // what the workstation's port event does
    };
    // The timer can only fire while sendCommand keeps the event loop running, so this close lands
    // inside the first try's wait.
    QTimer::singleShot(50, &port, [this] { port.ClosePort(); });
    EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    // Ended by the close, not by the time-out: no try counted as unanswered.
    EXPECT_EQ(count(attemptLogLine(1, kTimedOut)), 0);
    EXPECT_EQ(closes, 1);
    // A command type of 0 after the return means no command is left pending.
    EXPECT_EQ(engine.currentCommandType(), 0);
}

}  // namespace
