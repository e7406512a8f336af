/*
 * Drives the engine's Modbus TCP path against a loopback peer that each test scripts. The peer
 * reads every request and passes it to the test's answer function. It then writes back the
 * returned chunks one by one, 20 ms apart, so a single reply can arrive over several read events.
 * SetUp connects the engine to that peer before each test body runs. Tests judge the outcome by
 * sendCommand's result, the logged lines, the status text and the engine's failure state.
 */
#include "engine_fixture.h"

#include "modbus/log_format.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
// Converts a UTF-8 literal to a QString, so the Cyrillic log texts below compare correctly.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// A loopback peer that answers each request with scripted chunks.
class ScriptedTcpPeer : public QObject
{
public:
    // Maps a request to the chunks sent back. If it is unset, the request is still counted but
    // nothing is sent.
    std::function<QList<QByteArray>(const QByteArray &request)> answer;
    QTcpServer server;
    // Holds only the latest accepted connection; it stays null until the engine's connection is
    // accepted.
    QTcpSocket *client = nullptr;
    // Counts read events rather than parsed frames: two requests that arrive in one read count
    // once.
    int requests = 0;

    ScriptedTcpPeer()
    {
        // Port 0 lets the system pick a free port, which port() reports to the fixture.
        server.listen(QHostAddress("127.0.0.1"), 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, this, [this] {
                const QByteArray req = client->readAll();
                ++requests;
                int delay = 0;
                for (const QByteArray &c : answer ? answer(req) : QList<QByteArray> {}) {
                    // Delays add up to 20, 40, 60 ms, so each chunk leaves in its own write rather
                    // than merging with the next.
                    delay += 20;
                    QTimer::singleShot(delay, client, [this, c] {
                        client->write(c);
                        client->flush();
                    });
                }
            });
        });
    }
    quint16 port() const { return server.serverPort(); }
};

// Holds 17 bytes: a 7-byte TCP header whose length field 0x000B counts unit, function, byte count
// and 8 data bytes (1+1+1+8), then those bytes.
const QByteArray kTcpIdentity = QByteArray::fromHex("0001 0000 000B 01 03 08 0009 00BB 0000 0104");
}  // namespace

class EngineTcpTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(engine.connectSocket("127.0.0.1", peer.port(), 2000));
    }
    ScriptedTcpPeer peer;
};

TEST_F(EngineTcpTest, ReplySplitOverReadEventsIsAssembled)
{
    QByteArray decoded;
    engine.decoders().set(
        CmdReadDeviceIdentity, [&](const QByteArray &r, int off) { decoded = r.mid(off, 8); });
    peer.answer = [](const QByteArray &req) {
        EXPECT_EQ(req, QByteArray::fromHex("000100000006010300000004"));
        // Splits the frame at 5 (inside the header) and at 11 (after two data bytes), so the
        // engine must join three reads.
        return QList<QByteArray> {kTcpIdentity.left(5), kTcpIdentity.mid(5, 6), kTcpIdentity.mid(11)};
    };
    ASSERT_TRUE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    // The decoder receives the whole frame with the data offset 9, that is 7 header bytes plus
    // function and byte count.
    EXPECT_EQ(decoded, kTcpIdentity.mid(9));
    EXPECT_EQ(peer.requests, 1);
}

TEST_F(EngineTcpTest, ExceptionReplyIsRejectedAndRetriedAtOnce)
{
    // A time-out far beyond any exchange on loopback: a try that waited it out shows as a hang.
    const int timeoutMs = 20000;
    engine.setNumberOfTryouts(2);
    engine.setRespondWaitingTimeout(timeoutMs);
    peer.answer = [](const QByteArray &) {
        // Function 0x83 is read 0x03 with the exception bit set, and exception code 2.
        return QList<QByteArray> {QByteArray::fromHex("000100000003018302")};
    };
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    EXPECT_LT(clock.elapsed(), timeoutMs) << "no try waits out its time-out";
    EXPECT_TRUE(lines.filter(u("тайм-аута")).isEmpty()) << "no try counted as unanswered";
    const QString text =
        u("Пришло сообщение об ошибке команды Modbus. Код ошибки = 2: неправильный адрес данных в запросе.");
    // Two tries each log the message once, so exactly two lines show that the second try followed
    // the first without waiting out a time-out.
    EXPECT_EQ(countLines(text), 2);
    EXPECT_EQ(peer.requests, 2);
    EXPECT_EQ(engine.lastFailure(), RequestFailure::Exception);
    EXPECT_EQ(engine.lastExceptionCode(), 2);
    EXPECT_TRUE(engine.deviceAnswering());
}

TEST_F(EngineTcpTest, ReplyShorterThanItsByteCountIsRejectedNeverZeroFilled)
{
    engine.setNumberOfTryouts(1);
    bool decoded = false;
    engine.decoders().set(CmdReadMainWindow1, [&](const QByteArray &, int) { decoded = true; });
    peer.answer = [](const QByteArray &) {
        // The byte count says 1, but the header length 3 covers only unit, function and count, so
        // no data byte follows.
        return QList<QByteArray> {QByteArray::fromHex("000100000003010301")};
    };
    EXPECT_FALSE(engine.sendCommand(CmdReadMainWindow1, 1));
    EXPECT_FALSE(decoded);
    EXPECT_EQ(countLines(u("Возвращено неправильное значение длины ответа.")), 1);
    EXPECT_EQ(engine.lastFailure(), RequestFailure::Rejected);
}

TEST_F(EngineTcpTest, RepliesOfOtherTransactionsOrUnitsAreIgnored)
{
    engine.setNumberOfTryouts(1);
    QByteArray otherTransaction = kTcpIdentity;
    // Sets the low byte of the transaction id to 2; the lines below change the unit byte and the
    // protocol id in the same way.
    otherTransaction[1] = 2;
    QByteArray otherUnit = kTcpIdentity;
    otherUnit[6] = 5;
    QByteArray otherProtocol = kTcpIdentity;
    otherProtocol[3] = 1;
    peer.answer = [&](const QByteArray &) {
        return QList<QByteArray> {otherTransaction, otherUnit, otherProtocol, kTcpIdentity};
    };
    // With one try, the engine must skip all three foreign frames inside that try and still accept
    // the fourth.
    ASSERT_TRUE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    EXPECT_EQ(
        countLines(u("Команда чтения данных о подключенных устройствах КТЗ-РПН успешно выполнена.")), 1);
    // Each refused reply is logged with its bytes and why.
    for (const char *why : {"номера транзакции.", "номера устройства.", "идентификатора протокола."})
        EXPECT_EQ(countLines(u("Возвращено неправильное значение ") + u(why)), 1) << why;
    EXPECT_TRUE(lines.contains(
        u("Ответ на команду чтения данных о подключенных устройствах КТЗ-РПН: ") + hexDump(otherUnit)));
}

TEST_F(EngineTcpTest, ClosedSocketFailsAtOnceWithoutTries)
{
    engine.closeSocket();
    // Nothing is sent: the status text is the only line logged, so no try was made.
    EXPECT_FALSE(engine.sendCommand(CmdReadDeviceIdentity, 1));
    const QString text = u("Соединение через сокет закрыто. Необходимо повторное подключение.");
    EXPECT_EQ(statusText, text);
    EXPECT_TRUE(statusRed);
    EXPECT_EQ(lines, QStringList {text});
    EXPECT_FALSE(engine.deviceAnswering());
}

TEST_F(EngineTcpTest, PeerClosingTheConnectionMarksTheDeviceSilent)
{
    // The peer accepts the connection asynchronously, so the client may still be null when SetUp
    // returns.
    ASSERT_TRUE(engine.waitUntil([&] { return peer.client != nullptr; }, 2000));
    peer.client->close();
    // The result is not checked here, because the next line asserts the final state.
    engine.waitUntil([&] { return !engine.socketConnected(); }, 2000);
    EXPECT_FALSE(engine.socketConnected());
    EXPECT_FALSE(engine.deviceAnswering());
}

TEST_F(EngineTcpTest, ManualReadUsesTheUnitField)
{
    peer.answer = [](const QByteArray &req) {
        // Unit 7, function 3, start 0x0064 (100) and count 2, taken from the manual fields.
        EXPECT_EQ(req, QByteArray::fromHex("000100000006070300640002"));
        return QList<QByteArray> {QByteArray::fromHex("000100000007070304 0001 0002")};
    };
    QStringList memo;
    ASSERT_TRUE(engine.runManualCommand(*parseManualCommand("7", "3", "100", "2", ""), 1, &memo));
    EXPECT_TRUE(memo.contains(u("Адрес устройства = 7")));
    // The second register, at address 101, holds 0x0002, so the memo names each register by its
    // address.
    EXPECT_TRUE(memo.contains(u("Содержимое 101-го регистра = 2")));
}
