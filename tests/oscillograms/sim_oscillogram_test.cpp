// The oscillogram exchanges against the simulator: the list, one download and its storing,
// the device falling silent halfway, wrong numbers, the bulk copy (twice, cancelled, with the
// device lost) and an empty device, a second master choosing other oscillograms meanwhile;
// what stores runs on the working file and on the server.
#include "modbus/command_table.h"
#include "oscillograms/oscillogram_download.h"
#include "oscillograms/oscillogram_progress.h"
#include "oscillograms/oscillogram_store.h"
#include "tests/journals/sim_download_fixture.h"
#include "tests/support/cli_run.h"
#include "tests/support/db_backends.h"
#include "tests/support/other_master.h"
#include "tests/support/run_locale.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Records every callback so the tests can check stamps, labels and how often the window opened and
// closed; onPacket lets a test act at a chosen packet.
struct RecordingOscProgress : OscillogramProgress {
    QStringList stamps, label1, label3;
    int clears = 0, opens = 0, closes = 0;
    std::function<void(int)> onPacket;
    void loadedStamp(const QString &t) override { stamps << t; }
    void cleared() override { ++clears; }
    void packetRead(int n) override
    {
        if (onPacket) onPacket(n);
    }
    void open(const QString &, const QString &l1) override
    {
        ++opens;
        label1 << l1;
    }
    void close() override { ++closes; }
    void setLabel1(const QString &t) override { label1 << t; }
    void setLabel3(const QString &t) override { label3 << t; }
};

// The simulator's register value as the stored text writes it (tenths, shortest form, the
// locale's decimal separator).
QString tenths(int raw)
{
    // For example 127 gives "12.7" (or "12,7" under Russian), 120 gives "12" and 5 gives "0.5".
    return raw % 10 == 0
        ? QString::number(raw / 10)
        : runlocale::withDecimalSeparator(QStringLiteral("%1.%2").arg(raw / 10).arg(raw % 10));
}

class SimOscillogramBase : public SimDownloadTest
{
protected:
    // The faults key is set only when there are faults.
    bool startWith(int oscillograms, const QJsonArray &faults = {})
    {
        QJsonObject device {{"oscillograms", oscillograms}};
        if (!faults.isEmpty()) device["faults"] = faults;
        return startSim(device);
    }
    QString table() const { return names.OscillogramsTableName; }
    // A fresh OscillogramDownload per call, sharing the fixture's engine and progress recorder.
    OscillogramDownloadResult download(int wanted, bool toDatabase = false)
    {
        OscillogramDownloadSetup s;
        s.wanted = wanted;
        s.db = &db;
        s.table = table();
        s.toDatabaseMode = toDatabase;
        return OscillogramDownload(engine, progress).download(s);
    }
    OscillogramCopyResult copy() { return OscillogramDownload(engine, progress).copyAll(1, db, table()); }
    int rows()
    {
        QSqlQuery q(db.database());
        q.exec("select count(*) from " + quoteIdentifier(table()));
        return q.next() ? q.value(0).toInt() : -1;
    }
    // Counts the logged lines that contain text, not only the lines equal to it.
    int linesWith(const QString &text) const { return int(lines.filter(text).size()); }

    RecordingOscProgress progress;
};

// What reads the device alone.
class SimOscillogramList : public SimOscillogramBase
{ };

// What stores, on both working databases.
class SimOscillogramTest : public SimOscillogramBase, public ::testing::WithParamInterface<DbBackend>
{
protected:
    void SetUp() override
    {
        // The working database is made first so databaseUrl has its value before the base set-up
        // runs.
        ASSERT_TRUE(newWorkingDatabase(GetParam(), &databaseUrl));
        SimOscillogramBase::SetUp();
    }
    void copyStoppingInTheSecond(bool cancel);
};

// The pins set kind 2 and drive 7, and every line shows "Момент привода 3", as oscillogramListLine
// does for drive 7. Entries must be in non-increasing date-time order, and their numbers, once
// sorted, must be 1 to 4.
TEST_F(SimOscillogramList, ListIsNewestFirstWithTheDevicesKindAndDrive)
{
    ASSERT_TRUE(startWith(4));
    ASSERT_TRUE(sim.command("pin 1110 2").startsWith("ok"));
    ASSERT_TRUE(sim.command("pin 1111 7").startsWith("ok"));
    const OscillogramList list = OscillogramDownload(engine, progress).readList(1);
    ASSERT_TRUE(list.ok);
    EXPECT_EQ(list.count, 4);
    ASSERT_EQ(list.entries.size(), 4);
    QList<int> numbers;
    for (int i = 0; i < list.entries.size(); ++i) {
        numbers << list.entries[i].number;
        if (i > 0) {
            EXPECT_GE(list.entries[i - 1].dateTime, list.entries[i].dateTime);
        }
        EXPECT_TRUE(list.lines()[i].startsWith(QStringLiteral("    Момент привода 3:   ")));
        EXPECT_EQ(stampOfListLine(list.lines()[i]), list.entries[i].stampText);
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (QList<int> {1, 2, 3, 4}));
    EXPECT_TRUE(logHas("Закончено получение данных об осциллограммах устройства КТЗ-РПН."));
}

TEST_P(SimOscillogramTest, DownloadStoresTheSamplesTextOnceNumberedAfterTheLast)
{
    ASSERT_TRUE(startWith(4));
    const OscillogramDownloadResult r = download(3);
    ASSERT_TRUE(r.loaded());
    EXPECT_TRUE(r.store.stored);
    EXPECT_EQ(r.store.number, 1);
    EXPECT_EQ(progress.stamps, QStringList {loadedStampText(r.oscillogram.info)});
    // Packets are numbered from 0, so 19 is the last of 20.
    EXPECT_TRUE(logHas("Номер текущего пакета данных осциллограммы устройства КТЗ-РПН равен 19."));
    EXPECT_TRUE(logHas("Закончено получение данных осциллограммы устройства КТЗ-РПН."));

    // The device shows oscillogram 3 now: its registers are what must be in the table.
    QList<int> raw;
    // Read after the download, the registers still hold oscillogram 3; 20 blocks of 100 give the
    // 2000 samples.
    for (int n = 0; n < kOscillogramPackets; ++n) raw += sim.registers(1112 + 100 * n, 100);
    ASSERT_EQ(raw.size(), kOscillogramSamples);
    QString expected;
    for (int v : raw) expected += tenths(v) + QLatin1Char(';');
    const QVector<StoredOscillogram> stored = storedOscillograms(db, table(), true);
    ASSERT_EQ(stored.size(), 1);
    QSqlQuery q(db.database());
    ASSERT_TRUE(
        q.exec(db.sql("select KTZRPNOscCurrentPhaseA, KTZRPNOscDateTime from " + quoteIdentifier(table()))));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), expected);
    EXPECT_EQ(q.value(1).toDouble(), r.oscillogram.dateTime);

    // A second download with the same date-time stores nothing, and the table keeps one row.
    EXPECT_FALSE(download(3).store.stored);  // the same date-time again
    EXPECT_EQ(rows(), 1);
    const OscillogramDownloadResult second = download(1);
    EXPECT_TRUE(second.store.stored);
    EXPECT_EQ(second.store.number, 2);
}

TEST_P(SimOscillogramTest, ADeviceSilentAtPacketSevenLeavesNothingStoredOrShown)
{
    // Packet 7 starts at register 1112 + 700.
    ASSERT_TRUE(startWith(4, {QJsonObject {{"action", "silence"}, {"function", 3}, {"start", 1812}}}));
    const OscillogramDownloadResult r = download(2);
    EXPECT_EQ(r.outcome, OscillogramOutcome::Failed);
    EXPECT_TRUE(r.oscillogram.samples.isEmpty());
    EXPECT_TRUE(progress.stamps.isEmpty());
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(logHas("Номер текущего пакета данных осциллограммы устройства КТЗ-РПН равен 6."));
    EXPECT_FALSE(engine.linkBusy());
}

TEST_P(SimOscillogramTest, NumbersOutsideTheDeviceDownloadNothing)
{
    ASSERT_TRUE(startWith(4));
    // 0, -1, 66 and 5 (one past the count of 4) must all be refused before any number is set on
    // the device.
    for (int wanted : {0, -1, 5, 66}) {
        lines.clear();
        EXPECT_EQ(download(wanted).outcome, OscillogramOutcome::NoSuchNumber) << wanted;
        EXPECT_EQ(linesWith("Выполнено задание номера нужной осциллограммы"), 0) << wanted;
    }
    EXPECT_EQ(rows(), 0);
}

TEST_P(SimOscillogramTest, BulkCopyTwiceReadsNoStoredOscillogramAgain)
{
    ASSERT_TRUE(startWith(4));
    const OscillogramCopyResult first = copy();
    EXPECT_TRUE(first.complete());
    EXPECT_EQ(first.stored, 4);
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(progress.label1.last(), QStringLiteral("Закончено получение данных осциллограмм."));
    EXPECT_TRUE(
        progress.label3.contains(QStringLiteral("Идет загрузка в БД осциллограммы с номером 4 из 4.")));
    EXPECT_EQ(progress.closes, 1);

    lines.clear();
    const OscillogramCopyResult second = copy();
    EXPECT_TRUE(second.complete());
    EXPECT_EQ(second.stored, 0);
    EXPECT_EQ(second.skipped, 4);
    // The second copy reads only each oscillogram's date-time, 4 reads in all, and no packet,
    // because every date-time is already stored.
    EXPECT_EQ(linesWith("Чтение пакета данных осциллограммы"), 0);
    EXPECT_EQ(linesWith("Чтение данных времени осциллограммы"), 4);
    EXPECT_EQ(rows(), 4);
    // Numbers follow the newest stored one.
    QList<qint64> numbers;
    for (const StoredOscillogram &s : storedOscillograms(db, table(), false)) numbers << s.number;
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (QList<qint64> {1, 2, 3, 4}));
}

// A copy of four that stops in the second oscillogram's packets: cancelled, or the device
// falls silent (count, then per oscillogram count, number, date-time and 20 packets, the
// date-time and each packet followed by the number read back and read once more).
void SimOscillogramTest::copyStoppingInTheSecond(bool cancel)
{
    // 1 count read, then 65 requests for the first oscillogram (count, number, date-time and 20
    // packets, each read with its number read back and read again: 5 + 20 × 3), then 5 for the
    // second's start and 3 × 5 for its packets 0 to 4, so the device falls silent at packet 5.
    const QJsonArray faults = cancel
        ? QJsonArray {}
        : QJsonArray {QJsonObject {{"action", "silence"}, {"after", 1 + 65 + 5 + 3 * 5}}};
    ASSERT_TRUE(startWith(4, faults));
    int oscillogram = 0;
    // Packet 0 marks a new oscillogram; the cancel variant breaks at the same place, packet 5 of
    // the second, so both variants end with one row stored.
    progress.onPacket = [&](int n) {
        if (n == 0) ++oscillogram;
        if (cancel && oscillogram == 2 && n == 5) engine.requestBreak();
    };
    const OscillogramCopyResult r = copy();
    EXPECT_EQ(r.cancelled, cancel);
    EXPECT_EQ(r.deviceLost, !cancel);
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(progress.label1.last(),
        cancel ? QStringLiteral("Прерван опрос данных осциллограмм.")
               : QStringLiteral("Прерван опрос данных осциллограмм. Устройство недоступно."));
    EXPECT_EQ(progress.closes, 1);
    // After either stop the link must be free again.
    EXPECT_FALSE(engine.linkBusy());
}

TEST_P(SimOscillogramTest, BulkCopyCancelledStopsAndSaysSo)
{
    copyStoppingInTheSecond(true);
}

TEST_P(SimOscillogramTest, BulkCopyLosingTheDeviceStopsAndSaysSo)
{
    copyStoppingInTheSecond(false);
}

TEST_P(SimOscillogramTest, AnEmptyDeviceListsAndCopiesNothing)
{
    // With no oscillograms, the list is still ok and the copy completes with a count of 0.
    ASSERT_TRUE(startWith(0));
    const OscillogramList list = OscillogramDownload(engine, progress).readList(1);
    EXPECT_TRUE(list.ok);
    EXPECT_TRUE(list.entries.isEmpty());
    EXPECT_TRUE(logHas("Закончено получение данных об осциллограммах устройства КТЗ-РПН. В устройстве "
                       "КТЗ-РПН нет осциллограмм."));
    const OscillogramCopyResult r = copy();
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(r.deviceCount, 0);
    EXPECT_TRUE(progress.label3.contains(QStringLiteral("Число осциллограмм в устройстве равно 0.")));
    EXPECT_EQ(rows(), 0);
}

// A second master choosing other oscillograms while ours is read.
class SimOscillogramOtherMaster : public SimOscillogramBase
{
protected:
    void start()
    {
        ASSERT_TRUE(startWith(4));
        // The second master connects to the same simulator port as ours.
        other = std::make_unique<simtest::OtherMaster>(simtest::Endpoint {"127.0.0.1", sim.tcpPort()});
        ASSERT_TRUE(other->connected());
    }
    // The other master writes oscillogram 1's number right after the n-th reply to a command of
    // ours when `when(command, n)` holds.
    void interfere(std::function<bool(int command, int n)> when)
    {
        // The seen hash lives inside the mutable lambda, so it counts replies per command type
        // across every log line for as long as this callback stays installed. A line matches a
        // command when it equals that command's success text.
        log.onScreenLine = [this, when, seen = QHash<int, int>()](const QString &l) mutable {
            lines << l;
            for (const CommandRow &row : CommandTable)
                if (l == QString::fromUtf8(row.successText) && when(row.type, ++seen[row.type])) {
                    EXPECT_TRUE(other->write(1101, 1));
                }
        };
    }
    // Oscillogram `n`'s samples as the stored text writes them, read from the device.
    QString deviceSamples(int n)
    {
        // Switches the device to oscillogram n through the other master, then reads the registers
        // straight from the simulator, bypassing our engine.
        EXPECT_TRUE(other->write(1101, n));
        QString text;
        for (int p = 0; p < kOscillogramPackets; ++p)
            for (int v : sim.registers(1112 + 100 * p, 100)) text += tenths(v) + QLatin1Char(';');
        return text;
    }
    QString storedSamples()
    {
        QSqlQuery q(db.database());
        q.exec("select KTZRPNOscCurrentPhaseA from " + quoteIdentifier(table()));
        return q.next() ? q.value(0).toString() : QString();
    }

    std::unique_ptr<simtest::OtherMaster> other;
};

TEST_F(SimOscillogramOtherMaster, ABlockShownForAnotherOscillogramIsAskedAgain)
{
    start();
    // The date-time block, then packet 3 (its first reading; each packet is read twice).
    interfere([](int command, int n) {
        return (command == CmdSetOscillogramNumber && n == 1) ||
            (command == CmdReadOscillogramData && n == 7);
    });
    const OscillogramDownloadResult r = download(3);
    ASSERT_TRUE(r.loaded());
    EXPECT_TRUE(r.store.stored);
    EXPECT_EQ(linesWith(QStringLiteral("Получены данные осциллограммы с номером 1 вместо 3. Номер нужной "
                                       "осциллограммы изменил другой мастер (попытка 1 из 5).")),
        2);
    // The interference is removed before deviceSamples, or its writes would switch the device back
    // to 1.
    log.onScreenLine = [this](const QString &l) { lines << l; };
    EXPECT_EQ(storedSamples(), deviceSamples(3));
    const OscillogramList list = OscillogramDownload(engine, progress).readList(1);
    ASSERT_TRUE(list.ok);
    EXPECT_TRUE(std::any_of(list.entries.begin(), list.entries.end(), [&](const OscillogramListEntry &e) {
        return e.number == 3 && e.dateTime == r.oscillogram.dateTime;
    }));
}

TEST_F(SimOscillogramOtherMaster, ANumberThatKeepsChangingStoresNothingAndSaysSo)
{
    start();
    // Every number set is undone, so all five attempts fail and the download gives up as
    // OtherMaster.
    interfere([](int command, int) { return command == CmdSetOscillogramNumber; });
    const OscillogramDownloadResult r = download(3);
    EXPECT_EQ(r.outcome, OscillogramOutcome::OtherMaster);
    EXPECT_EQ(linesWith(QStringLiteral(" вместо 3.")), 5);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(progress.stamps.isEmpty());
    const QString stop = QStringLiteral(
        "Прервано получение осциллограммы устройства КТЗ-РПН. Устройство опрашивает другой мастер.");
    EXPECT_TRUE(statusShown(stop, true));
    EXPECT_TRUE(logHas(stop));
    EXPECT_FALSE(engine.linkBusy());

    // The bulk copy stops there too (oscillogram 1 is what the other master asks for).
    interfere([](int command, int n) { return command == CmdSetOscillogramNumber && n >= 2; });
    const OscillogramCopyResult c = copy();
    EXPECT_TRUE(c.otherMaster);
    EXPECT_FALSE(c.complete());
    EXPECT_EQ(c.stored, 1);
    EXPECT_EQ(progress.label1.last(),
        QStringLiteral("Прерван опрос данных осциллограмм. Устройство опрашивает другой мастер."));
    EXPECT_EQ(rows(), 1);
}

// ktzrpn-cli beside a raw master that keeps choosing oscillogram 1: the oscillogram stored is
// exactly the device's, or none with other-master.
TEST_F(SimOscillogramOtherMaster, ACommandLineDownloadBesideARawMaster)
{
    start();
    simtest::OtherMaster raw({"127.0.0.1", sim.tcpPort()});
    ASSERT_TRUE(raw.connected());
    // The raw master keeps writing 1 to the number register while the command-line download runs.
    raw.start({1101}, 1, 300);
    const CliRun run = runCliProcess({"--tcp", QString("127.0.0.1:%1").arg(sim.tcpPort()), "--json",
        "--data-dir", dir.path(), "oscillograms", "download", "3"});
    raw.stop();
    EXPECT_GT(raw.writes(), 0);
    // Either outcome is accepted; what must never happen is another oscillogram's samples stored
    // as number 3.
    if (run.status == 0) {
        EXPECT_EQ(storedSamples(), deviceSamples(3));
    } else {
        const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
        EXPECT_EQ(o.value("error").toString(), "other-master") << run.out.toStdString();
        EXPECT_EQ(o.value("message").toString(), "another master is reading this controller; nothing stored");
        EXPECT_EQ(rows(), 0);
    }
}

// Both suites that store run once per working database.
KTZRPN_ON_BOTH_DATABASES(SimOscillogramTest);

}  // namespace
