// Transfers against the simulated boot loader, run on the test thread.
#include "description_builder.h"
#include "hex_builder.h"
#include "programmer/hex_file.h"
#include "programmer/transfer.h"
#include "simulated_boot_loader.h"

#include <gtest/gtest.h>

namespace {

using Reply = SimulatedBootLoader::Reply;

// Builds a FirmwareWrite job from a generated hex image of `bytes` data bytes. The 64-byte report
// leaves 60 data bytes per packet after the 4 header bytes, so 130 bytes become packets of 60, 60
// and 10. maxEvents is the limit the tests below reach with identical replies and with time-outs,
// and the 20 ms I/O time-out keeps each unanswered read short.
TransferJob firmwareJob(int bytes, int maxEvents = 100)
{
    TransferJob job;
    job.kind = TransferKind::FirmwareWrite;
    // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a value;
    // a bad parse marks the test failed and the job is still returned.
    EXPECT_TRUE(parseHexText(hexFile(bytes), 60, job.image).ok);
    job.reportSize = 64;
    job.timing.maxEvents = maxEvents;
    job.timing.ioTimeoutMs = 20;
    return job;
}

struct TransferRun {
    TransferResult result;
    QVector<int> progress;
};

// Opens the first listed device unless it is already open, so sim.devices must not be empty. It
// runs the transfer to its end on the calling thread with a stop flag that is never set, records
// every progress value in order and closes the device, so a second call on the same simulator
// opens it again.
TransferRun runTransfer(SimulatedBootLoader &sim, const TransferJob &job)
{
    if (!sim.isOpen()) sim.open(sim.devices.first().path);
    TransferRun run;
    std::atomic<bool> stop {false};
    Transfer t(sim, job);
    run.result = t.run(stop, [&](int p) { run.progress << p; });
    sim.close();
    return run;
}

}  // namespace

// 130 bytes give a header packet and three data packets. The expected progress values are 100·k/3
// rounded up for k = 0..3 (33.3 → 34, 66.7 → 67).
TEST(Transfer, FullWriteSendsEveryPacketOnceWithProgress)
{
    SimulatedBootLoader sim;
    const TransferRun run = runTransfer(sim, firmwareJob(130));
    EXPECT_EQ(run.result.end, TransferEnd::Complete);
    EXPECT_EQ(sim.packetNumbers(), (QVector<int> {0, 1, 2, 3}));
    EXPECT_EQ(run.progress, (QVector<int> {0, 34, 67, 100}));

    const QVector<QByteArray> w = sim.writes();
    ASSERT_EQ(w.size(), 4);
    for (const QByteArray &r : w) EXPECT_EQ(r.size(), 64);
    // Header: start address and packet count, high bytes first.
    EXPECT_EQ(w[0].mid(0, 9).toHex(), "000000080040000003");
    const QByteArray data = pattern(130);
    const int lengths[] = {60, 60, 10};
    for (int n = 1; n <= 3; ++n) {
        // Byte 3 carries the data length of the packet, and the data starts at byte 4.
        EXPECT_EQ(static_cast<quint8>(w[n].at(3)), lengths[n - 1]);
        EXPECT_EQ(w[n].mid(4, lengths[n - 1]), data.mid((n - 1) * 60, lengths[n - 1]));
    }
    // The short last packet leaves the rest of the report as the packet before it had it.
    EXPECT_EQ(w[3].mid(14), w[2].mid(14));
}

// Each case scripts the replies to one arrival of one packet, and later arrivals get the
// simulator's usual answers. As the expectations show, codes 1 and 5 make the packet go again, 2
// waits without resending, 3 moves on and 6 starts again from the header. Codes 4 and 100 end the
// transfer, 7 ends it as complete, and replies with another packet number or an unknown code are
// passed over.
TEST(Transfer, DeviceSteersWithItsCodes)
{
    struct Case {
        const char *what;
        int number, arrival;
        QVector<Reply> replies;
        QVector<int> packets;
        TransferEnd end;
    };
    const Case cases[] = {
        {"repeat (1)", 2, 1, {{2, 1, {}}}, {0, 1, 2, 2, 3}, TransferEnd::Complete},
        {"repeat (5)", 1, 1, {{1, 5, {}}}, {0, 1, 1, 2, 3}, TransferEnd::Complete},
        {"wait", 1, 1, {{1, 2, {}}, {1, 2, {}}, {1, 3, {}}}, {0, 1, 2, 3}, TransferEnd::Complete},
        {"other number", 2, 1, {{7, 3, {}}, {2, 3, {}}}, {0, 1, 2, 3}, TransferEnd::Complete},
        {"unknown code", 2, 1, {{2, 55, {}}, {2, 3, {}}}, {0, 1, 2, 3}, TransferEnd::Complete},
        {"start over", 2, 1, {{2, 6, {}}}, {0, 1, 2, 0, 1, 2, 3}, TransferEnd::Complete},
        {"reset expected", 2, 1, {{2, 4, {}}}, {0, 1, 2}, TransferEnd::ResetExpected},
        {"FLASH error", 1, 1, {{1, 100, {}}}, {0, 1}, TransferEnd::FlashError},
        {"done early", 1, 1, {{1, 7, {}}}, {0, 1}, TransferEnd::Complete},
        {"0xFFFF outside a settings read", 1, 1, {{0xFFFF, 3, {}}, {1, 3, {}}}, {0, 1, 2, 3},
            TransferEnd::Complete},
        {"next for the last packet", 3, 1, {{3, 3, {}}, {3, 7, {}}}, {0, 1, 2, 3}, TransferEnd::Complete},
    };
    for (const Case &c : cases) {
        SimulatedBootLoader sim;
        sim.on(c.number, c.arrival, c.replies);
        const TransferRun run = runTransfer(sim, firmwareJob(130));
        EXPECT_EQ(run.result.end, c.end) << c.what;
        EXPECT_EQ(sim.packetNumbers(), c.packets) << c.what;
    }
}

TEST(Transfer, IdenticalRepliesEndInMovingOn)
{
    // The device answers "repeat" to packet 2 for ever: after the limit of identical
    // replies in a row the worker sends packet 3 anyway.
    SimulatedBootLoader sim;
    // Fifty scripted arrivals outlast the limit, so the device never lets packet 2 go. With
    // maxEvents 5, packet 2 is written six times in all before packet 3 follows.
    for (int k = 1; k <= 50; ++k) sim.on(2, k, {{2, 1, {}}});
    const TransferRun run = runTransfer(sim, firmwareJob(130, 5));
    EXPECT_EQ(run.result.end, TransferEnd::Complete);
    EXPECT_EQ(sim.packetNumbers(), (QVector<int> {0, 1, 2, 2, 2, 2, 2, 2, 3}));
}

TEST(Transfer, EmptyRepliesCountAsIdentical)
{
    SimulatedBootLoader sim;
    // Replies with number 0 and code 0; a plain "next" for packet 1 is scripted after them.
    QVector<Reply> zeros(3, Reply {0, 0, {}});
    zeros << Reply {1, 3, {}};
    sim.on(1, 1, zeros);
    const TransferRun run = runTransfer(sim, firmwareJob(130, 3));
    EXPECT_EQ(run.result.end, TransferEnd::Complete);
    // Three empty replies in a row reach the limit: the worker moves on from packet 1.
    EXPECT_EQ(sim.packetNumbers(), (QVector<int> {0, 1, 2, 3}));
}

TEST(Transfer, SilenceEndsAfterTheTimeOutLimitAndTheNextTransferCountsAfresh)
{
    SimulatedBootLoader sim;
    // With ioTimeoutMs 1 the 100 unanswered reads, the default maxEvents, take about 100 ms, and
    // the read count equals that limit.
    sim.silent = true;
    TransferJob job = firmwareJob(130);
    job.timing.ioTimeoutMs = 1;
    TransferRun run = runTransfer(sim, job);
    EXPECT_EQ(run.result.end, TransferEnd::TimeoutLimit);
    EXPECT_EQ(sim.reads(), 100);

    // The next transfer counts its time-outs from 0 again.
    sim.silent = false;
    run = runTransfer(sim, job);
    EXPECT_EQ(run.result.end, TransferEnd::Complete);
}

TEST(Transfer, WriteFailures)
{
    struct Case {
        int failAt;
        TransferEnd end;
    };
    // Failing the write with index 0 (the header) and index 2 (the second data packet) tells the
    // two failure ends apart. The write count shows that the failing write is recorded and that
    // none follows it.
    for (const Case &c : {Case {0, TransferEnd::FirstWriteFailed}, Case {2, TransferEnd::WriteFailed}}) {
        SimulatedBootLoader sim;
        sim.failWriteNumber = c.failAt;
        EXPECT_EQ(runTransfer(sim, firmwareJob(130)).result.end, c.end);
        EXPECT_EQ(sim.writes().size(), c.failAt + 1);
    }
}

TEST(Transfer, SettingsReadCollectsTheDescription)
{
    SimulatedBootLoader sim;
    sim.settingsDescription = desc::page("Связь") + desc::number(5, 0, 10) + desc::list({1, 2}, 2);
    sim.settingsChunk = 40;
    // A value other than the default 0x08001C00, so matching it shows the result takes the value
    // from the device's reply.
    sim.settingsValue = 0x0801F800;
    TransferJob job;
    job.kind = TransferKind::SettingsRead;
    job.timing.ioTimeoutMs = 20;
    const TransferRun run = runTransfer(sim, job);
    EXPECT_EQ(run.result.end, TransferEnd::SettingsRead);
    EXPECT_EQ(run.result.settings, sim.settingsDescription);
    EXPECT_EQ(run.result.settingsValue, 0x0801F800u);
    EXPECT_EQ(run.result.settingsPacketCount, 5);
    // Request 1 once, then request 2 for every data reply.
    const QVector<QByteArray> w = sim.writes();
    // One request 1, plus one request 2 for each of the five data packets.
    ASSERT_EQ(w.size(), 6);
    // Bytes 1–2 hold 0xFFFF in place of a packet number, and byte 3 holds the request kind.
    EXPECT_EQ(w[0].mid(0, 4).toHex(), "00ffff01");
    for (int i = 1; i < w.size(); ++i) EXPECT_EQ(w[i].mid(0, 4).toHex(), "00ffff02");
    EXPECT_EQ(run.progress.last(), 100);
}

TEST(Transfer, SettingsReadIsBounded)
{
    struct Case {
        int size;
        int announced;
        int expected;
        TransferEnd end;
    };
    // Both cases use -1, so the simulator announces as many packets as the description needs. 2000
    // bytes are cut to 1024, and an empty description ends the read with nothing collected.
    const Case cases[] = {
        {2000, -1, 1024, TransferEnd::SettingsRead},  // longer than the buffer: cut
        {0, -1, 0, TransferEnd::SettingsRead},        // nothing announced: done at once
    };
    for (const Case &c : cases) {
        SimulatedBootLoader sim;
        sim.settingsDescription = QByteArray(c.size, 'z');
        sim.settingsAnnouncedPackets = c.announced;
        TransferJob job;
        job.kind = TransferKind::SettingsRead;
        job.timing.ioTimeoutMs = 20;
        const TransferRun run = runTransfer(sim, job);
        EXPECT_EQ(run.result.end, c.end);
        EXPECT_EQ(run.result.settings.size(), c.expected);
    }
}

TEST(Transfer, SettingsReplyLongerThanTheReportIsCut)
{
    SimulatedBootLoader sim;
    sim.settingsDescription = QByteArray(10, 'q');
    // The device claims 200 data bytes in a 64-byte report.
    sim.on(0xFFFF, 2, {{1, 200, QByteArray(10, 'q')}});
    TransferJob job;
    job.kind = TransferKind::SettingsRead;
    job.timing.ioTimeoutMs = 20;
    const TransferRun run = runTransfer(sim, job);
    EXPECT_EQ(run.result.end, TransferEnd::SettingsRead);
    EXPECT_EQ(run.result.settings.size(), 60);
}

TEST(Transfer, StopEndsAtTheNextStep)
{
    SimulatedBootLoader sim;
    sim.silent = true;
    sim.open(sim.devices.first().path);
    // The flag is set before run, and the silent device could never move things on, so Stopped can
    // only come from the flag. The device is opened here because runTransfer is not used, and no
    // progress callback is given.
    std::atomic<bool> stop {true};
    Transfer t(sim, firmwareJob(130));
    EXPECT_EQ(t.run(stop, nullptr).end, TransferEnd::Stopped);
}
