/*
 * Provides the shared setup for the request engine tests: one process-wide Qt application, an
 * engine whose exchange log is copied into a string list, and a fake serial line. Each frame the
 * engine writes goes to the `answer` script, and the chunks it returns reach
 * `engine->onSerialData` through timers. Replies therefore only arrive while the engine runs the
 * event loop during its wait. `SetUp` links the fake line to the engine, and `useSerial` must be
 * called before a test sends anything over it.
 */
#pragma once
// An engine with its log captured in memory, and a scripted serial line whose "device"
// answers each written frame with chunks delivered later through the event loop.
#include "common/byte_order.h"
#include "modbus/command_table.h"
#include "modbus/crc.h"
#include "modbus/request_engine.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

// Returns the running application, or creates one the first time. `argc` and `argv` are static
// because Qt needs them to stay valid for as long as the application lives.
inline QCoreApplication &testApp()
{
    static int argc = 1;
    static char name[] = "modbus_tests";
    static char *argv[] = {name, nullptr};
    // Reuses an application someone else already created, so there is never a second instance.
    static QCoreApplication *app = QCoreApplication::instance()
        ? static_cast<QCoreApplication *>(QCoreApplication::instance())
        : new QCoreApplication(argc, argv);
    return *app;
}

// Appends the RTU CRC to `hex`.
inline QByteArray withCrc(const char *hex)
{
    QByteArray b = QByteArray::fromHex(hex);
    uint8_t crc[2];
    // The CRC is computed over the whole decoded frame and appended as two bytes in the order
    // `PutWordBE` writes them.
    PutWordBE(
        ModbusCrc16(reinterpret_cast<const uint8_t *>(b.constData()), static_cast<uint8_t>(b.size())), crc);
    b.append(reinterpret_cast<const char *>(crc), 2);
    return b;
}

// Stands in for a serial port that is always open. It records every written frame and answers each
// one only through the `answer` script.
class ScriptedSerial : public SerialLink
{
public:
    // For each written frame: the chunks to deliver (empty = stay silent).
    std::function<QList<QByteArray>(const QByteArray &frame, int writeIndex)> answer;
    // Must point at the engine before any answer is scheduled, because the timers call it.
    RequestEngine *engine = nullptr;
    QList<QByteArray> written;
    // Counts the engine's requests to drop pending input. Tests use it to check that input is
    // cleared before a try.
    int discards = 0;
    // The gap between successive chunks. Zero queues every chunk for the next pass of the event
    // loop, still in their order.
    int chunkDelayMs = 5;

    bool isOpen() const override { return true; }
    void discardInput() override { ++discards; }
    bool write(const QByteArray &frame) override
    {
        written.append(frame);
        if (!answer) return true;
        // The write index is 0-based, so 0 is the first try and 1 the retry.
        const QList<QByteArray> chunks = answer(frame, static_cast<int>(written.size()) - 1);
        int delay = 0;
        for (const QByteArray &c : chunks) {
            // Delays add up: with 5 ms and three chunks, they arrive at 5, 10 and 15 ms, keeping
            // their order. An empty list schedules nothing, and the engine times out.
            delay += chunkDelayMs;
            QTimer::singleShot(delay, [this, c] { engine->onSerialData(c); });
        }
        return true;
    }
};

// Constructed before any member, so sockets and timers find their application.
struct WithTestApp {
    WithTestApp() { testApp(); }
};

// `WithTestApp` is a base class, so it is constructed before `log`, `engine` and `serial`, and
// their timers already find an application.
class EngineTest : public ::testing::Test, private WithTestApp
{
protected:
    void SetUp() override
    {
        testApp();
        // Both flags on, together with `onScreenLine`, send every log line into `lines`, which the
        // tests search.
        log.isWriteProtocolChecked = true;
        log.isShowProtocolOnScreenChecked = true;
        log.onScreenLine = [this](const QString &l) { lines << l; };
        engine.setStatusHandler([this](const QString &t, bool red) {
            statusText = t;
            statusRed = red;
        });
        engine.setBatchOperationActive(false);
        // A short time-out keeps the silent-device tests fast: three tries wait about 450 ms.
        engine.setRespondWaitingTimeout(150);
        serial.engine = &engine;
    }

    void useSerial()
    {
        engine.setUseTcp(false);
        engine.setSerialLink(&serial);
    }

    // Counts exact matches only; `hasLineStarting` is for lines whose tail varies.
    int countLines(const QString &text) const { return static_cast<int>(lines.count(text)); }
    bool hasLineStarting(const QString &prefix) const
    {
        for (const auto &l : lines)
            if (l.startsWith(prefix)) return true;
        return false;
    }

    ExchangeLog log;
    RequestEngine engine {log};
    ScriptedSerial serial;
    QStringList lines;
    QString statusText;
    bool statusRed = false;
};
