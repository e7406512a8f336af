// The RTU and TCP reply assemblers on their own: every chunking of a reply, exception
// replies, foreign replies and stray bytes before ours, replies longer or shorter than asked.
#include "engine_fixture.h"
#include "modbus/rtu_reply_assembler.h"
#include "modbus/tcp_reply_assembler.h"

#include <vector>

namespace {
// One result of next(), with the frame copied out at that moment; the reason is filled in only for
// the TCP assembler.
struct Decision {
    AssemblyOutcome outcome;
    QByteArray frame;
    RefuseReason reason = RefuseReason::None;
    bool operator==(const Decision &o) const
    {
        return outcome == o.outcome && frame == o.frame && reason == o.reason;
    }
};

// Feeds `bytes` in chunks of the given sizes (the last size repeats) and collects decisions.
template<class Assembler>
std::vector<Decision> feed(Assembler &a, const QByteArray &bytes, const std::vector<int> &sizes)
{
    std::vector<Decision> out;
    int pos = 0;
    size_t k = 0;
    while (pos < bytes.size()) {
        // The chunk size index stops at the last entry, so {3, 1000} sends 3 bytes and then up to
        // 1000 at a time, capped by what remains.
        const int n = qMin(sizes[qMin(k, sizes.size() - 1)], static_cast<int>(bytes.size()) - pos);
        ++k;
        a.append(reinterpret_cast<const uint8_t *>(bytes.constData()) + pos, n);
        pos += n;
        // Drains every decision after each append, so one chunk holding two frames yields two
        // decisions in order.
        for (AssemblyOutcome o; (o = a.next()) != AssemblyOutcome::Incomplete;) {
            Decision d {o, QByteArray(reinterpret_cast<const char *>(a.frame()), a.frameLength())};
            // Only the TCP assembler is asked for a reason, so RTU decisions keep None.
            if constexpr (std::is_same_v<Assembler, TcpReplyAssembler>) d.reason = a.refuseReason();
            out.push_back(d);
        }
    }
    return out;
}

// Byte by byte, a split header, uneven chunks, a whole TCP header followed by single bytes, and
// everything at once.
const std::vector<std::vector<int>> kChunkings = {{1}, {3, 1000}, {2, 5}, {7, 1}, {1000}};

const QByteArray kRtuReply = withCrc("01 03 04 0009 00BB");
// Header length 7 counts unit, function, byte count and 4 data bytes.
const QByteArray kTcpReply = QByteArray::fromHex("0001 0000 0007 01 03 04 0009 00BB");
}  // namespace

TEST(RtuReplyAssembler, DecisionsInEveryChunking)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        std::vector<Decision> want;
    };
    const QByteArray exception = withCrc("01 83 02");
    QByteArray badCrc = kRtuReply;
    // Inverting every bit of the last CRC byte makes the check fail while the length stays right.
    badCrc[badCrc.size() - 1] = static_cast<char>(badCrc[badCrc.size() - 1] ^ 0xFF);
    const QByteArray foreign = withCrc("07 03 04 0009 00BB");
    const QByteArray longer = withCrc("01 03 06 0009 00BB 0001");
    const QByteArray write = withCrc("01 10 03E8 0001");
    const std::vector<Case> cases = {
        {"whole reply", kRtuReply, {{AssemblyOutcome::Complete, kRtuReply}}},
        {"exception", exception, {{AssemblyOutcome::Exception, exception}}},
        {"bad crc", badCrc, {{AssemblyOutcome::BadCrc, badCrc}}},
        {"other address", foreign, {{AssemblyOutcome::WrongAddress, foreign}}},
        {"stray bytes first", QByteArray::fromHex("55 AA 00") + kRtuReply,
            {{AssemblyOutcome::Complete, kRtuReply}}},
        {"late tail of an earlier reply first", kRtuReply.mid(3) + kRtuReply,
            {{AssemblyOutcome::Complete, kRtuReply}}},
        {"longer than asked: the frame of its own byte count", longer, {{AssemblyOutcome::Complete, longer}}},
        {"bytes after the reply are not part of it", kRtuReply + QByteArray::fromHex("0000"),
            {{AssemblyOutcome::Complete, kRtuReply}}},
        {"shorter than its byte count never completes", kRtuReply.left(kRtuReply.size() - 3), {}},
        {"another function", withCrc("01 10 03E8 0001"), {{AssemblyOutcome::BadFunction, write}}},
        {"another function of the expected length", withCrc("01 05 04 0009 00BB"),
            {{AssemblyOutcome::BadFunction, withCrc("01 05 04 0009 00BB")}}},
        {"exception of another function", withCrc("01 90 03"),
            {{AssemblyOutcome::Exception, withCrc("01 90 03")}}},
    };
    for (const Case &c : cases) {
        for (const auto &sizes : kChunkings) {
            RtuReplyAssembler a;
            a.start({1, 3, 0, 9});
            // A fresh assembler for each chunking, so leftover bytes from one run cannot affect
            // the next.
            EXPECT_EQ(feed(a, c.bytes, sizes), c.want) << c.name << ", first chunk " << sizes[0];
        }
    }
}

TEST(RtuReplyAssembler, WriteReplyAndNoiseBound)
{
    const QByteArray write = withCrc("01 10 03E8 0001");
    RtuReplyAssembler a;
    a.start({1, 16, 0});
    EXPECT_EQ(feed(a, write, {3, 1000}), (std::vector<Decision> {{AssemblyOutcome::Complete, write}}));

    // A device spewing bytes: everything dropped, the buffer stays bounded.
    a.start({1, 3, 0});
    const QByteArray noise(5000, '\x55');
    EXPECT_TRUE(feed(a, noise, {100}).empty());
    EXPECT_LE(a.held(), kMaxAssembledBytes);
    // Most of the 5000 noise bytes must be counted as dropped rather than held.
    EXPECT_GT(a.droppedBytes(), 4000);

    // Bytes pushed out by an overflow before any decision count as dropped too.
    a.start({1, 3, 0});
    for (int i = 0; i < 6; ++i) a.append(reinterpret_cast<const uint8_t *>(noise.constData()), 100);
    EXPECT_EQ(a.held(), kMaxAssembledBytes);
    EXPECT_EQ(a.next(), AssemblyOutcome::Incomplete);
    EXPECT_EQ(a.held(), 1);
    // Of 600 bytes, those pushed out by overflow and those discarded by next() add up to 599; one
    // byte stays held.
    EXPECT_EQ(a.droppedBytes(), 599);
}

TEST(TcpReplyAssembler, DecisionsInEveryChunking)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        std::vector<Decision> want;
    };
    const QByteArray exception = QByteArray::fromHex("0001 0000 0003 01 83 02");
    const QByteArray otherTransaction = QByteArray::fromHex("0002 0000 0007 01 03 04 0009 00BB");
    const QByteArray otherUnit = QByteArray::fromHex("0001 0000 0007 05 03 04 0009 00BB");
    const QByteArray otherProtocol = QByteArray::fromHex("0001 0001 0007 01 03 04 0009 00BB");
    // Header length 3 leaves no room for the 12 data bytes that byte count 0x0C promises.
    const QByteArray shorter = QByteArray::fromHex("0001 0000 0003 01 03 0C");
    const QByteArray longer = QByteArray::fromHex("0001 0000 0009 01 03 06 0009 00BB 0001");
    // The header covers 9 bytes after the length field, but the byte count 4 accounts for only 7
    // of them, so the two disagree.
    const QByteArray lengthPastBytes = QByteArray::fromHex("0001 0000 0009 01 03 04 0009 00BB 0000");
    const QByteArray otherFunction = QByteArray::fromHex("0001 0000 0006 01 10 03E8 0001");
    using O = AssemblyOutcome;
    const std::vector<Case> cases = {
        {"whole reply", kTcpReply, {{O::Complete, kTcpReply}}},
        {"exception", exception, {{O::Exception, exception}}},
        {"foreign transaction, then ours", otherTransaction + kTcpReply,
            {{O::Refused, otherTransaction, RefuseReason::Transaction}, {O::Complete, kTcpReply}}},
        {"foreign unit, then ours", otherUnit + kTcpReply,
            {{O::Refused, otherUnit, RefuseReason::Unit}, {O::Complete, kTcpReply}}},
        {"foreign protocol, then ours", otherProtocol + kTcpReply,
            {{O::Refused, otherProtocol, RefuseReason::Protocol}, {O::Complete, kTcpReply}}},
        {"stray bytes first", QByteArray::fromHex("55 AA") + kTcpReply,
            {{O::Refused, QByteArray::fromHex("55 AA"), RefuseReason::Header}, {O::Complete, kTcpReply}}},
        {"shorter than its byte count", shorter, {{O::BadLength, shorter}}},
        {"header length past the byte count", lengthPastBytes, {{O::BadLength, lengthPastBytes}}},
        {"longer than asked: whole by its header", longer, {{O::Complete, longer}}},
        {"another function", otherFunction, {{O::BadFunction, otherFunction}}},
    };
    for (const Case &c : cases) {
        for (const auto &sizes : kChunkings) {
            TcpReplyAssembler a;
            a.start({1, 3, 1});
            const auto got = feed(a, c.bytes, sizes);
            // Checking the count first keeps the indexing below within both vectors.
            ASSERT_EQ(got.size(), c.want.size()) << c.name << ", first chunk " << sizes[0];
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(got[i] == c.want[i]) << c.name << ", first chunk " << sizes[0] << ", decision "
                                                 << i << ": " << got[i].frame.toHex().toStdString();
        }
    }
}
