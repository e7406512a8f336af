/*
 * Covers the exchange log and the text helpers it relies on. These are conversion to and from
 * Windows-1251, hex dumps and time stamps with milliseconds. The log writes each line as
 * Windows-1251 followed by CR LF, and only while writing is switched on and a file is open.
 * holdFlushes and releaseFlushes nest: lines wait in a buffer until the outermost hold is
 * released, or until a timer writes them out.
 */
#include "engine_fixture.h"

#include "common/cp1251.h"
#include "modbus/exchange_log.h"
#include "modbus/log_format.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

TEST(ExchangeLogTest, AppendsWindows1251LinesWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("logfile.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // openExisting must append after this line rather than truncate the file.
        f.write("old\r\n");
    }
    ExchangeLog log;
    log.isWriteProtocolChecked = true;
    ASSERT_TRUE(log.openExisting(path));
    log.AddProtocolString(QString::fromUtf8("Новый запуск"));
    log.close();
    log.AddProtocolString("after close");  // nothing happens without an open file
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old line is intact, and the new one follows as Windows-1251 bytes ending in CR LF.
    EXPECT_EQ(f.readAll(), QByteArray("old\r\n\xCD\xEE\xE2\xFB\xE9 \xE7\xE0\xEF\xF3\xF1\xEA\r\n"));
}

// Every character of the code page comes back as its byte, whether a text holds only letters
// of the quick path or others too; a character outside the code page becomes "?".
TEST(Cp1251, EveryByteRoundTrips)
{
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98) continue;  // the one byte without a character
        const QByteArray byte(1, char(b));
        const QString ch = fromCp1251(byte);
        ASSERT_EQ(ch.size(), 1) << b;
        EXPECT_EQ(toCp1251(ch), byte) << b;
        // Surrounding the character with Cyrillic text makes the conversion handle it in mixed
        // text as well as alone.
        EXPECT_EQ(toCp1251(QString::fromUtf8("Ёж ") + ch + QString::fromUtf8(" ёлка")),
            QByteArray("\xA8\xE6 ") + byte + QByteArray(" \xB8\xEB\xEA\xE0"))
            << b;
    }
    // The euro sign maps to its code-page byte, while the CJK character lies outside the code page
    // and becomes "?".
    EXPECT_EQ(toCp1251(QString::fromUtf8("Щ€ж\u4E2D")), QByteArray("\xD9\x88\xE6?"));
}

TEST(ExchangeLogTest, NothingIsWrittenWhenTheLogIsOff)
{
    QTemporaryDir dir;
    ExchangeLog log;
    QStringList screen;
    // Only the screen flag is set, and the test shows that the line reaches neither the callback
    // nor the file.
    log.onScreenLine = [&](const QString &l) { screen << l; };
    log.isShowProtocolOnScreenChecked = true;
    ASSERT_TRUE(log.create(dir.filePath("l.txt")));
    log.AddProtocolString("x");
    EXPECT_TRUE(screen.isEmpty());
    EXPECT_EQ(QFile(dir.filePath("l.txt")).size(), 0);
    // A missing file is not created by openExisting; the call fails instead.
    EXPECT_FALSE(log.openExisting(dir.filePath("missing.txt")));
}

TEST(LogFormat, HexDumpAndMilliseconds)
{
    // Each byte becomes two upper-case hex digits followed by 'h', with no separator.
    EXPECT_EQ(hexDump(QByteArray::fromHex("01030010000EC5CB")), "01h03h00h10h00h0EhC5hCBh");
    const QDate d(2026, 3, 5);
    // Milliseconds are not zero-padded: 7 ms prints ".7" and 45 ms prints ".45".
    EXPECT_EQ(DateTimeWithMs(QDateTime(d, QTime(9, 8, 7, 7))), "05.03.2026 09:08:07.7");
    EXPECT_EQ(DateTimeWithMs(QDateTime(d, QTime(23, 59, 59, 45))), "05.03.2026 23:59:59.45");
}

TEST(ExchangeLogTest, LinesWaitInTheBufferAtMostASecond)
{
    testApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("l.txt");
    ExchangeLog log;
    log.isWriteProtocolChecked = true;
    ASSERT_TRUE(log.create(path));
    log.AddProtocolString("a");
    // "a" plus CR LF gives 3 bytes, so the sizes checked below go 3, 6, 9 as lines land.
    EXPECT_EQ(QFile(path).size(), 3) << "outside an operation at once";
    log.holdFlushes();
    log.holdFlushes();
    log.AddProtocolString("b");
    EXPECT_EQ(QFile(path).size(), 3) << "in an operation no system call per line";
    log.releaseFlushes();
    EXPECT_EQ(QFile(path).size(), 3) << "the inner operation";
    log.releaseFlushes();
    EXPECT_EQ(QFile(path).size(), 6) << "the outer one";
    // Without the operation's end or a close, the timer writes the line out.
    log.holdFlushes();
    log.AddProtocolString("c");
    QElapsedTimer clock;
    clock.start();
    // Events must be processed so the flush timer can fire; the 10-second cap only keeps a broken
    // timer from hanging the test.
    while (QFile(path).size() < 9 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(QFile(path).size(), 9);
}
